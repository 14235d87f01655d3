// The entries that fill, change and read a caller's parameter record and tell what a model offers.
#include "drivers/page-printer/control_block.h"
#include "drivers/page-printer/debug_log.h"
#include "drivers/page-printer/entries.h"

#include <cstring>

using namespace lumaris;
using namespace lumaris::printer;

namespace {

enum ParmId : u16 {
    kDefaults,
    kResolution,
    kTwo,
    kCompression,
    kScale,
    kSizeSelection,
    kSix,
    kSeven,
    kEight,
    kCopies
};
enum InfoId : u16 {
    kParmBytes,
    kNamesBytes,
    kInfoTwo,
    kCompressions,
    kResolutions,
    kInfoFive,
    kInfoSix,
    kPageSizeCount,
    kPageSizes,
    kInfoNine
};

constexpr u32 kParmQueryAnswer = 112;
constexpr u32 kInfoTwoAnswer = 1280;
constexpr u32 kInfoSixAnswer = 260;
constexpr u32 kMmrFlag = 0x01;
constexpr u32 kGroup4Flag = 0x10;
constexpr u16 kMostCopies = 254;
constexpr u32 kMillimetresTimesTen = 254;

template <typename T>
void put(void* target, T value)
{
    std::memcpy(target, &value, sizeof value);
}

template <typename T>
T take(const void* source)
{
    T value;
    std::memcpy(&value, source, sizeof value);
    return value;
}

bool smallModel(Model model)
{
    return model <= Model::Zel6120H01;
}

PageSize pageSize(Extent area)
{
    return {{area.width, kPelsPerInch}, {area.height, kPelsPerInch}};
}

struct Outcome {
    PrintCode code;
    Message message = Message::None;
};

Outcome setResolution(PrintParm& parm, const ResolutionRecord& record)
{
    const Ratio& across = record.rRes[0];
    const Ratio& down = record.rRes[1];
    (void)log::value16("uom          ", record.uom);
    (void)log::value32("rRes[0].ulNum", across.ulNum);
    if (record.uom > 1 || across.ulNum == 0 || across.ulDen == 0 || down.ulNum == 0 || down.ulDen == 0 ||
        across.ulNum / across.ulDen != down.ulNum / down.ulDen)
        return {PrintCode::BadArgument};
    const u64 perInch = record.uom == 0 ? across.ulNum / across.ulDen
                                        : u64{across.ulNum} * kMillimetresTimesTen / across.ulDen / 100;
    if ((perInch + 1) / 10 * 10 != kPelsPerInch)
        return {PrintCode::NotSettable};
    parm.usResolution = kPelsPerInch;
    return {PrintCode::Ok};
}

Outcome setCompression(PrintParm& parm, Model model, u32 flags)
{
    (void)log::value32("Compression", flags);
    const u32 allowed = model <= Model::Zel6120G01 ? kMmrFlag : kMmrFlag | kGroup4Flag;
    if ((flags & ~allowed) != 0)
        return {PrintCode::BadArgument};
    parm.usCompression = (flags & kGroup4Flag) != 0 ? value::kGroup4
                         : (flags & kMmrFlag) != 0  ? value::kMmr
                                                    : value::kNoCompression;
    return {PrintCode::Ok};
}

Outcome setSizeSelection(PrintParm& parm, Model model, u16 n)
{
    (void)log::value16("Size sel", n);
    if (smallModel(model))
        return {n == 1 ? PrintCode::Ok : PrintCode::BadArgument};
    const PrintParm& current = self().settings;
    std::optional<size_t> tray;
    if (choosesBestFit(current, model)) {
        tray = flaggedTray(current, model, n);
        if (!tray)
            return {PrintCode::BadArgument};
    } else {
        if (n != 1)
            return {PrintCode::BadArgument};
        tray = trayIndex(parm, model);
        if (!tray)
            return {PrintCode::BadArgument, Message::BadRecord};
    }
    PrintParm changed = parm;
    changed.usSizeSel = n;
    changed.usPaperSize = parm.usPaperSizeLst[*tray];
    const auto area = printArea(changed, model);
    if (!area)
        return {PrintCode::BadArgument, Message::BadRecord};
    changed.usPrintAreaWidth = area->width;
    changed.usPrintAreaHeight = area->height;
    parm = changed;
    return {PrintCode::Ok};
}

Outcome setOne(PrintParm& parm, Model model, u16 id, const void* pParm)
{
    switch (id) {
    case kResolution:
        return setResolution(parm, take<ResolutionRecord>(pParm));
    case kCompression:
        return setCompression(parm, model, take<u32>(pParm));
    case kScale: {
        const u16 scale = take<u16>(pParm);
        (void)log::value16("Scale", scale);
        if (scale > 1)
            return {PrintCode::BadArgument};
        parm.usPageFitting = scale == 1 ? value::kFitPage : value::kNoFit;
        return {PrintCode::Ok};
    }
    case kSizeSelection:
        return setSizeSelection(parm, model, take<u16>(pParm));
    case kCopies: {
        const u16 copies = take<u16>(pParm);
        (void)log::value16("Copies", copies);
        if (copies > kMostCopies)
            return {PrintCode::BadArgument};
        parm.usCopy = copies;
        return {PrintCode::Ok};
    }
    case kTwo:
    case kSix:
    case kSeven:
    case kEight:
        return {PrintCode::NotSettable};
    default:
        return {PrintCode::UnknownId};
    }
}

Outcome queryOne(const PrintParm& parm, u16 id, void* pParm)
{
    switch (id) {
    case kDefaults:
        put<u32>(pParm, kParmQueryAnswer);
        return {PrintCode::Ok};
    case kResolution:
        if (parm.usResolution != kPelsPerInch)
            return {PrintCode::BadArgument};
        put(pParm, ResolutionRecord{{{kPelsPerInch, 1}, {kPelsPerInch, 1}}, 0});
        return {PrintCode::Ok};
    case kTwo:
        put<u16>(pParm, 1);
        return {PrintCode::Ok};
    case kCompression: {
        const u16 stored = parm.usCompression;
        if (stored != value::kNoCompression && stored != value::kMmr && stored != value::kGroup4)
            return {PrintCode::BadArgument};
        put<u32>(pParm, stored == value::kGroup4 ? kGroup4Flag : stored == value::kMmr ? kMmrFlag : 0);
        return {PrintCode::Ok};
    }
    case kScale:
        if (parm.usPageFitting != value::kFitPage && parm.usPageFitting != value::kNoFit)
            return {PrintCode::BadArgument};
        put<u16>(pParm, parm.usPageFitting == value::kFitPage ? 1 : 0);
        return {PrintCode::Ok};
    case kSizeSelection:
        put<u16>(pParm, parm.usSizeSel);
        return {PrintCode::Ok};
    case kSix:
    case kSeven:
    case kEight:
        put<u16>(pParm, 0);
        return {PrintCode::Ok};
    case kCopies:
        put<u16>(pParm, parm.usCopy);
        return {PrintCode::Ok};
    default:
        return {PrintCode::UnknownId};
    }
}

Outcome pageSizes(const PrintParm& parm, Model model, u16 id, void* pParm)
{
    if (choosesBestFit(parm, model)) {
        const size_t count = flaggedCount(parm, model);
        if (id == kPageSizeCount) {
            put<u16>(pParm, static_cast<u16>(count));
            return {PrintCode::Ok};
        }
        auto* sizes = static_cast<u8*>(pParm);
        for (u16 n = 1; n <= count; ++n) {
            const size_t tray = *flaggedTray(parm, model, n);
            auto area = paperEntry(model, parm.usPaperSizeLst[tray]);
            if (!area)
                return {PrintCode::BadArgument, Message::BadRecord};
            if (parm.usRotation == value::kTurned)
                std::swap(area->width, area->height);
            put(sizes + (n - 1) * sizeof(PageSize), pageSize(*area));
        }
        return {PrintCode::Ok};
    }
    if (id == kPageSizeCount) {
        put<u16>(pParm, 1);
        return {PrintCode::Ok};
    }
    const auto area = printArea(parm, model);
    if (!area)
        return {PrintCode::BadArgument, Message::BadRecord};
    put(pParm, pageSize(*area));
    (void)log::value32("ratWidth.ulNum ", area->width);
    return {PrintCode::Ok};
}

} // namespace

u32 PrintSetParm(const char* pszDevNm, u8* pPrintPrm, u16 usParmID, void* pParm)
{
    if (!log::banner("PrintSetParm") || !log::date() ||
        !log::text("Input-*pszDvNm", pszDevNm ? pszDevNm : "") || !log::value16("Input-usParmID", usParmID))
        return logFailed();
    if (self().block == nullptr)
        return finish(PrintCode::NotStarted, Message::None);
    const auto model = modelOf(pszDevNm);
    if (!model)
        return finish(PrintCode::UnknownDevice, Message::None);
    if (pPrintPrm == nullptr)
        return finish(PrintCode::BadArgument, Message::NullRecordOrLength);
    PrintParm parm;
    if (usParmID == kDefaults) {
        parm = defaultParm(*model);
    } else {
        if (usParmID > kCopies)
            return finish(PrintCode::UnknownId, Message::None);
        if (pParm == nullptr)
            return finish(PrintCode::BadArgument, Message::NullValue);
        parm = parmFromBytes(pPrintPrm);
        if (!passesCheck(parm))
            return finish(PrintCode::BadArgument, Message::BadRecord);
        if (const Outcome outcome = setOne(parm, *model, usParmID, pParm); outcome.code != PrintCode::Ok)
            return finish(outcome.code, outcome.message);
    }
    toBytes(parm, pPrintPrm);
    if (!log::parm("Output-", parm))
        return logFailed();
    return finish(PrintCode::Ok, Message::None);
}

u32 PrintQueryParm(u8* pPrintPrm, u16 usParm, void* pParm)
{
    if (!log::banner("PrintQueryParm") || !log::date() || !log::value16("Input-usParm", usParm))
        return logFailed();
    if (self().block == nullptr)
        return finish(PrintCode::NotStarted, Message::None);
    if (pPrintPrm == nullptr)
        return finish(PrintCode::BadArgument, Message::BadRecord);
    const PrintParm parm = parmFromBytes(pPrintPrm);
    if (!passesCheck(parm))
        return finish(PrintCode::BadArgument, Message::BadRecord);
    if (pParm == nullptr)
        return finish(PrintCode::BadArgument, Message::NullHandlePointer);
    const Outcome outcome = queryOne(parm, usParm, pParm);
    return finish(outcome.code, outcome.message);
}

u32 PrintQueryInfo(const char* pszDevNm, u8* pPrintPrm, u16 usParm, void* pParm)
{
    if (!log::banner("PrintQueryInfo") || !log::date() ||
        !log::text("Input-*pszDvNm", pszDevNm ? pszDevNm : "") || !log::value16("Input-usParm", usParm))
        return logFailed();
    if (self().block == nullptr)
        return finish(PrintCode::NotStarted, Message::None);
    const auto model = modelOf(pszDevNm);
    if (usParm != kNamesBytes && !model)
        return finish(PrintCode::UnknownDevice, Message::None);
    if (usParm > kInfoNine)
        return finish(PrintCode::UnknownId, Message::None);
    if (pParm == nullptr)
        return finish(PrintCode::BadArgument, Message::NullValue);
    switch (usParm) {
    case kParmBytes:
        put<u16>(pParm, kParmSize);
        break;
    case kNamesBytes:
        put<u16>(pParm, kDeviceNamesSize);
        break;
    case kInfoTwo:
        put<u32>(pParm, kInfoTwoAnswer);
        break;
    case kCompressions:
        put<u32>(pParm, *model <= Model::Zel6120G01 ? kMmrFlag : kMmrFlag | kGroup4Flag);
        break;
    case kResolutions:
        put(pParm, ResolutionList{kPelsPerInch, 0, 1, kPelsPerInch, 0, 1, 0, 1});
        break;
    case kInfoFive:
        put<u16>(pParm, 1);
        break;
    case kInfoSix:
        put<u32>(pParm, kInfoSixAnswer);
        break;
    case kPageSizeCount:
    case kPageSizes: {
        if (pPrintPrm == nullptr)
            return finish(PrintCode::BadArgument, Message::NullRecordOrLength);
        const PrintParm parm = parmFromBytes(pPrintPrm);
        if (!passesCheck(parm))
            return finish(PrintCode::BadArgument, Message::BadRecord);
        const Outcome outcome = pageSizes(parm, *model, usParm, pParm);
        return finish(outcome.code, outcome.message);
    }
    default:
        put<u16>(pParm, 0);
        break;
    }
    return finish(PrintCode::Ok, Message::None);
}

#include "drivers/page-printer/parameters.h"

#include "platform/kernel/bytes.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace lumaris::printer {
namespace {

constexpr std::string_view kProfileDescription = "ZEL 6120 Printer Parameters";

constexpr size_t index(Model model)
{
    return static_cast<size_t>(model);
}

bool isSmall(Model model)
{
    return model <= Model::Zel6120H01;
}

constexpr Extent kNone{0, 0};
using Row = std::array<Extent, 8>;
/// The printable areas, upright, in pels at 240 per inch. The first three models know them by the
/// size buttons 1031 to 1038.
constexpr Row kSmallSizes{{{2712, 3875},
                           {1890, 2712},
                           {1304, 1890},
                           {898, 1304},
                           {2334, 3345},
                           {1626, 2334},
                           {1115, 1626},
                           {1946, 2646}}};
constexpr Row k6118Sizes{
    {{1890, 2712}, {1304, 1890}, {2334, 3345}, {1626, 2334}, {1946, 2646}, kNone, kNone, kNone}};
constexpr Row k6122Sizes{
    {{2712, 3875}, {1890, 2712}, {1304, 1890}, {2334, 3345}, {1626, 2334}, {1946, 2646}, kNone, kNone}};

const Row& sizesOf(Model model)
{
    if (model == Model::Zel6118H01)
        return k6118Sizes;
    if (model == Model::Zel6122H01)
        return k6122Sizes;
    return kSmallSizes;
}

/// The first tray value of the model and its best-fit value (0 where it has none).
struct Trays {
    u16 first;
    u16 last;
    u16 bestFit;
};

Trays traysOf(Model model)
{
    if (model == Model::Zel6118H01)
        return {value::kTray1Of18, value::kBestFit18, value::kBestFit18};
    if (model == Model::Zel6122H01)
        return {value::kTray1Of22, value::kBestFit22, value::kBestFit22};
    return {value::kTray1, value::kTray2, 0};
}

void copyText(char* target, size_t width, std::string_view text)
{
    std::memset(target, 0, width);
    std::memcpy(target, text.data(), std::min(text.size(), width - 1));
}

bool sameName(std::string_view a, std::string_view b)
{
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return upper(x) == upper(y); });
}

/// The paper-source byte that each best-fit tray feeds from.
constexpr u8 kTraySource[] = {1, 0, 2};

} // namespace

std::optional<Model> modelOf(const char* name)
{
    if (name == nullptr)
        return std::nullopt;
    const char* entry = kDeviceNames;
    for (size_t model = 0; model < kModels; ++model) {
        if (sameName(entry, name))
            return static_cast<Model>(model);
        entry += std::strlen(entry) + 1;
    }
    return std::nullopt;
}

std::string_view modelName(Model model)
{
    const char* entry = kDeviceNames;
    for (size_t skip = index(model); skip > 0; --skip)
        entry += std::strlen(entry) + 1;
    return entry;
}

PrintParm parmFromBytes(const u8* bytes)
{
    ByteReader reader{{bytes, kParmSize}};
    PrintParm parm;
    parm.length = reader.readU16();
    std::memcpy(parm.Profile_Desc, reader.readBytes(sizeof parm.Profile_Desc).data(),
                sizeof parm.Profile_Desc);
    std::memcpy(parm.szEyeCatcher, reader.readBytes(sizeof parm.szEyeCatcher).data(),
                sizeof parm.szEyeCatcher);
    for (u16* field : {&parm.usResolution, &parm.usCompression, &parm.usPaperSize, &parm.usPrintAreaHeight,
                       &parm.usPrintAreaWidth, &parm.usCopy, &parm.usRotation, &parm.usPageFitting,
                       &parm.usPaperTray, &parm.usSizeSel})
        *field = reader.readU16();
    for (u16& entry : parm.usPaperSizeLst)
        entry = reader.readU16();
    for (u16& flag : parm.fBestFitTrays)
        flag = reader.readU16();
    for (u16& word : parm.usReserved)
        word = reader.readU16();
    return parm;
}

void toBytes(const PrintParm& parm, u8* bytes)
{
    ByteWriter writer{{bytes, kParmSize}};
    writer.writeU16(parm.length);
    writer.writeBytes(asBytes(std::string_view{parm.Profile_Desc, sizeof parm.Profile_Desc}));
    writer.writeBytes(asBytes(std::string_view{parm.szEyeCatcher, sizeof parm.szEyeCatcher}));
    for (const u16 field : {parm.usResolution, parm.usCompression, parm.usPaperSize, parm.usPrintAreaHeight,
                            parm.usPrintAreaWidth, parm.usCopy, parm.usRotation, parm.usPageFitting,
                            parm.usPaperTray, parm.usSizeSel})
        writer.writeU16(field);
    for (const u16 entry : parm.usPaperSizeLst)
        writer.writeU16(entry);
    for (const u16 flag : parm.fBestFitTrays)
        writer.writeU16(flag);
    for (const u16 word : parm.usReserved)
        writer.writeU16(word);
}

PrintParm defaultParm(Model model)
{
    PrintParm parm;
    parm.length = kParmSize;
    copyText(parm.Profile_Desc, sizeof parm.Profile_Desc, kProfileDescription);
    copyText(parm.szEyeCatcher, sizeof parm.szEyeCatcher, kEyeCatcher);
    parm.usResolution = kPelsPerInch;
    parm.usCompression = value::kMmr;
    parm.usPrintAreaHeight = 2712;
    parm.usPrintAreaWidth = 1890;
    parm.usCopy = 1;
    parm.usRotation = value::kUpright;
    parm.usPageFitting = value::kFitPage;
    switch (model) {
    case Model::Zel6118H01:
        parm.usPaperTray = value::kTray1Of18;
        parm.fBestFitTrays[0] = parm.fBestFitTrays[1] = 1;
        parm.usReserved[0] = 1;
        break;
    case Model::Zel6122H01:
        parm.usPaperSize = 1;
        parm.usPaperTray = value::kTray1Of22;
        parm.usPaperSizeLst[0] = parm.usPaperSizeLst[1] = parm.usPaperSizeLst[2] = 1;
        parm.fBestFitTrays[0] = parm.fBestFitTrays[1] = 1;
        break;
    default:
        parm.usPaperSize = 1032;
        parm.usPaperTray = value::kTray2;
        parm.usSizeSel = 1;
        break;
    }
    return parm;
}

bool passesCheck(const PrintParm& parm)
{
    constexpr size_t kFreeFrom = 12;
    constexpr size_t kFreeCount = 3;
    const std::string_view eye{parm.szEyeCatcher, strnlen(parm.szEyeCatcher, sizeof parm.szEyeCatcher)};
    if (parm.length != kParmSize || eye.size() != kEyeCatcher.size())
        return false;
    return eye.substr(0, kFreeFrom) == kEyeCatcher.substr(0, kFreeFrom) &&
           eye.substr(kFreeFrom + kFreeCount) == kEyeCatcher.substr(kFreeFrom + kFreeCount);
}

std::optional<Extent> paperEntry(Model model, u16 entry)
{
    const Row& row = sizesOf(model);
    if (entry >= row.size() || row[entry].width == 0)
        return std::nullopt;
    return row[entry];
}

std::optional<Extent> printArea(const PrintParm& parm, Model model)
{
    if (isSmall(model) && parm.usPaperSize < value::kFirstSizeButton)
        return std::nullopt;
    const u16 entry =
        isSmall(model) ? static_cast<u16>(parm.usPaperSize - value::kFirstSizeButton) : parm.usPaperSize;
    auto area = paperEntry(model, entry);
    if (area && parm.usRotation == value::kTurned)
        std::swap(area->width, area->height);
    return area;
}

bool choosesBestFit(const PrintParm& parm, Model model)
{
    const u16 bestFit = traysOf(model).bestFit;
    return bestFit != 0 && parm.usPaperTray == bestFit;
}

size_t bestFitTrays(Model model)
{
    if (model == Model::Zel6118H01)
        return 3;
    if (model == Model::Zel6122H01)
        return 2;
    return 0;
}

std::optional<size_t> flaggedTray(const PrintParm& parm, Model model, u16 n)
{
    for (size_t tray = 0; tray < bestFitTrays(model) && n > 0; ++tray)
        if (parm.fBestFitTrays[tray] != 0 && --n == 0)
            return tray;
    return std::nullopt;
}

size_t flaggedCount(const PrintParm& parm, Model model)
{
    const size_t trays = bestFitTrays(model);
    return static_cast<size_t>(
        std::count_if(parm.fBestFitTrays, parm.fBestFitTrays + trays, [](u16 flag) { return flag != 0; }));
}

std::optional<size_t> trayIndex(const PrintParm& parm, Model model)
{
    const size_t trays = bestFitTrays(model);
    const u16 first = traysOf(model).first;
    if (trays == 0 || parm.usPaperTray < first || parm.usPaperTray - first >= static_cast<int>(trays))
        return std::nullopt;
    return parm.usPaperTray - first;
}

u8 paperSource(const PrintParm& parm, Model model)
{
    if (isSmall(model))
        return parm.usPaperTray == value::kTray1 ? 1 : 0;
    if (choosesBestFit(parm, model)) {
        const auto tray = flaggedTray(parm, model, parm.usSizeSel);
        return tray ? kTraySource[*tray] : 1;
    }
    const u16 tray = parm.usPaperTray - traysOf(model).first;
    if (model == Model::Zel6118H01)
        return tray <= 1 ? kTraySource[tray] : 2;
    return tray == 0 ? 1 : 0;
}

AdjustFault adjust(PrintParm& parm, Model model)
{
    const PrintParm defaults = defaultParm(model);
    if (parm.usResolution != kPelsPerInch)
        return AdjustFault::Resolution;
    const bool group4 = parm.usCompression == value::kGroup4 && model >= Model::Zel6120H01;
    if (parm.usCompression != value::kNoCompression && parm.usCompression != value::kMmr && !group4)
        return AdjustFault::Compression;
    parm.usCopy = std::clamp<u16>(parm.usCopy, 1, 255);
    if (parm.usRotation != value::kTurned && parm.usRotation != value::kUpright)
        parm.usRotation = defaults.usRotation;
    if (parm.usPageFitting != value::kFitPage && parm.usPageFitting != value::kNoFit)
        parm.usPageFitting = defaults.usPageFitting;
    const Trays trays = traysOf(model);
    if (parm.usPaperTray < trays.first || parm.usPaperTray > trays.last)
        parm.usPaperTray = defaults.usPaperTray;
    if (!isSmall(model) && flaggedCount(parm, model) == 0)
        parm.fBestFitTrays[0] = 1;
    for (size_t tray = 0; tray < bestFitTrays(model); ++tray)
        if (!paperEntry(model, parm.usPaperSizeLst[tray]))
            parm.usPaperSizeLst[tray] = defaults.usPaperSizeLst[tray];
    // A size that the model's table lacks would be looked up in the table later on.
    if (!printArea(parm, model))
        parm.usPaperSize = defaults.usPaperSize;
    return AdjustFault::None;
}

} // namespace lumaris::printer

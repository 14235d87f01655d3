// The Print* entries of the page printer. Each writes its banner and arguments to the debug log, does its
// work, and ends through finish(), which records its result for PrintLastError.
#include "drivers/page-printer/entries.h"

#include "drivers/page-printer/debug_log.h"
#include "drivers/page-printer/stream.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/module.h"
#include "platform/kernel/profile.h"
#include "platform/window/queue.h"
#include "platform/window/window.h"

#include <algorithm>
#include <cstring>

namespace lumaris::printer {
namespace {

constexpr std::string_view kLibrary = "QORN120P";
constexpr std::string_view kResourceModule = "QORN120Q";
constexpr u16 kBlockLimit = 1024;
constexpr kernel::Milliseconds kLineGuard = 5'000;
constexpr kernel::Milliseconds kPoll = 250;
constexpr i32 kNoLimit = 0x0000FFFF;
constexpr size_t kLargestChunk = 32'763;
constexpr size_t kPiece = 65'536;
constexpr u16 kInfiniteRetryCategory = 5;
constexpr u16 kQueryRetry = 0x64;
constexpr u16 kSetRetry = 0x44;
constexpr u8 kCancel = 0x18;
constexpr u8 kFormFeed = 0x0C;
constexpr u8 kBlankPage = 0x20;
constexpr u8 kSourceAfterCloseSmall = 0x00;
constexpr u8 kSourceAfterCloseLarge = 0xFE;

static_assert(sizeof(ControlBlock) <= kBlockLimit);

/// Resets what PrintInit leaves for the printer's transfers.
void resetTransfer(ControlBlock& block)
{
    block.sPrtModelOpened = 0;
    block.hDevHdl = kClosed;
    block.hPrintHdl = 0;
    block.usIOCtlFunction = block.usIOCtlCategory = block.IOCtlRC = 0;
    block.usImageWidth = block.usImageHeight = block.usPrintAreaXOrg = block.usPrintAreaYOrg = 0;
    block.ulImageDataSize = block.ulXmittedDataSize = 0;
    block.fPrintDataAvail = block.fPrinting = block.fParmsModified = block.fSpoolerActive = 0;
}

void setPaperSize(ControlBlock& block, const PrintParm& settings, Model model)
{
    const auto area = printArea(settings, model);
    block.usPaperWidth = area ? area->width : settings.usPrintAreaWidth;
    block.usPaperHeight = area ? area->height : settings.usPrintAreaHeight;
}

void fillBlock(ControlBlock& block)
{
    std::memcpy(block.szDevNames, kDeviceNames, kDeviceNamesSize);
    resetTransfer(block);
    fillTemplates(block.deviceStatus);
    setPaperSize(block, defaultParm(Model::Zel6120), Model::Zel6120);
}

bool holdsPrinter(const ControlBlock& block)
{
    return self().holdsLock && block.hDevHdl != kClosed && block.pidPID == kernel::currentProcessId();
}

/// The state dump that follows every entry in the log.
bool dumpState()
{
    const ProcessState& me = self();
    const ControlBlock* block = me.block;
    bool whole = log::mark("------") &&
                 log::value16("mrErrorCode           ", static_cast<u16>(me.mrErrorCode)) &&
                 log::value16("usErrorMsgNbr         ", me.usErrorMsgNbr);
    if (block == nullptr)
        return whole && log::parm("------", me.settings);
    const bool ownsSystem = block->semSystem.isOwnedByCaller();
    whole = whole && log::value16("Ctl-pidPID            ", block->pidPID) &&
            log::value16("Ctl-tidTID            ", block->tidTID) &&
            log::value32("Ctl-semLock           ", me.holdsLock ? 1 : 0) &&
            log::value16("Ctl-semSystem.pid     ", ownsSystem ? kernel::currentProcessId() : 0) &&
            log::value16("Ctl-semSystem.tid     ", ownsSystem ? kernel::currentThreadId() : 0) &&
            log::value32("Ctl-semSystem.sem     ", ownsSystem ? 1 : 0) &&
            log::text("Ctl-szDevNames        ", block->szDevNames) &&
            log::value16("Ctl-sPrtModelOpened   ", static_cast<u16>(block->sPrtModelOpened)) &&
            log::value32("pszHelpFiles          ", me.pszHelpFiles == nullptr ? 0 : 1) &&
            log::value16("usKeysHelpID          ", me.usKeysHelpID) &&
            log::value16("usSaveAs              ", me.usSaveAs) &&
            log::value32("habHAB                ", me.habHAB) &&
            log::value32("hwndHWnd              ", me.hwndHWnd) &&
            log::value16("Ctl-hDevHdl           ", static_cast<u16>(block->hDevHdl)) &&
            log::value32("Ctl-hPrintHdl         ", block->hPrintHdl);
    const std::pair<std::string_view, u16> fields[] = {
        {"Ctl-usIOCtlFunction   ", block->usIOCtlFunction},
        {"Ctl-usIOCtlCategory   ", block->usIOCtlCategory},
        {"Ctl-IOCtlRC           ", block->IOCtlRC},
        {"Ctl-usNbrPagesPrinted ", block->usNbrPagesPrinted},
        {"Ctl-usPaperWidth      ", block->usPaperWidth},
        {"Ctl-usPaperHeight     ", block->usPaperHeight},
        {"Ctl-usImageWidth      ", block->usImageWidth},
        {"Ctl-usImageHeight     ", block->usImageHeight},
        {"Ctl-usPrintAreaXOrg   ", block->usPrintAreaXOrg},
        {"Ctl-usPrintAreaYOrg   ", block->usPrintAreaYOrg},
    };
    for (const auto& [label, value] : fields)
        whole = whole && log::value16(label, value);
    whole = whole && log::value32("Ctl-ulImageDataSize   ", block->ulImageDataSize) &&
            log::value32("Ctl-ulXmittedDataSize ", block->ulXmittedDataSize);
    const std::pair<std::string_view, u16> flags[] = {
        {"Ctl-fPrinterPowerOn   ", block->fPrinterPowerOn}, {"Ctl-fPrinterError     ", block->fPrinterError},
        {"Ctl-fPrintDataAvail   ", block->fPrintDataAvail}, {"Ctl-fPrinting         ", block->fPrinting},
        {"Ctl-fParmsModified    ", block->fParmsModified},  {"Ctl-fSpoolerActive    ", block->fSpoolerActive},
    };
    for (const auto& [label, value] : flags)
        whole = whole && log::value16(label, value);
    return whole && log::parm("------", me.settings);
}

bool logDevice(const char* pszDevNm)
{
    return log::value32("Input-pszDevNm", pszDevNm == nullptr ? 0 : 1) &&
           log::text("Input-*pszDvNm", pszDevNm == nullptr ? "" : pszDevNm);
}

/// Banner, date and the arguments; false when the log failed, which stops the entry.
template <typename Arguments>
bool begin(std::string_view entry, Arguments arguments, bool withDate = true)
{
    return log::banner(entry) && (!withDate || log::date()) && arguments();
}

bool noArguments()
{
    return true;
}

/// The handle check of every entry that takes one.
std::optional<PrintCode> verifyHandle(u32 handle)
{
    const ControlBlock* block = self().block;
    if (block == nullptr)
        return PrintCode::NotStarted;
    if (block->hDevHdl == kClosed || handle != block->hPrintHdl ||
        block->pidPID != kernel::currentProcessId())
        return PrintCode::BadHandle;
    return std::nullopt;
}

// ---- the waiting line --------------------------------------------------------------------------------

/// The lock of the line, taken for at most five seconds.
class LineLock {
public:
    LineLock() : lock_(self().block->semSystem, kLineGuard) {}
    explicit operator bool() const { return static_cast<bool>(lock_); }

private:
    kernel::SemaphoreLock lock_;
};

void dropFromLine(ControlBlock& block, kernel::ProcessId process)
{
    auto* end = std::remove(block.waitingLine, block.waitingLine + kLinePlaces, process);
    std::fill(end, block.waitingLine + kLinePlaces, 0);
}

/// Processes that ended while they waited leave the line, so that the next in it is served.
void dropEnded(ControlBlock& block)
{
    for (const kernel::ProcessId waiter : block.waitingLine)
        if (waiter != 0 && !kernel::isProcessAlive(waiter))
            dropFromLine(block, waiter);
}

struct LineOutcome {
    PrintCode code;
    Message message;
};

/// Takes semLock when this process comes first in the line. An ended holder's lock counts as given.
LineOutcome waitInLine(i32 timeout)
{
    ProcessState& me = self();
    ControlBlock& block = *me.block;
    const kernel::ProcessId process = kernel::currentProcessId();
    {
        const LineLock line;
        if (!line)
            return {PrintCode::SystemFailure, Message::SemaphoreFailed};
        dropEnded(block);
        auto* place = std::find(block.waitingLine, block.waitingLine + kLinePlaces, kernel::ProcessId{0});
        if (place == block.waitingLine + kLinePlaces)
            return {PrintCode::LineFull, Message::None};
        *place = process;
    }
    const auto leave = [&](LineOutcome outcome) {
        const LineLock line;
        dropFromLine(block, process);
        return outcome;
    };
    const bool forever = timeout == kNoLimit || timeout < 0;
    i64 noted = kernel::ticks();
    for (;;) {
        const kernel::Error got = block.semLock.request(forever ? kernel::kForever : timeout);
        if (got == kernel::Error::OwnerEnded) {
            // The holder died inside: nothing of its printer stays open.
            resetTransfer(block);
        } else if (kernel::failed(got)) {
            return leave({PrintCode::SystemFailure,
                          got == kernel::Error::TimedOut ? Message::LineTimedOut : Message::SemaphoreFailed});
        }
        bool first = false;
        {
            const LineLock line;
            if (!line) {
                (void)block.semLock.release();
                return leave({PrintCode::SystemFailure, Message::SemaphoreFailed});
            }
            dropEnded(block);
            first = block.waitingLine[0] == process;
            if (first) {
                dropFromLine(block, process);
                block.pidPID = process;
                block.tidTID = kernel::currentThreadId();
            }
        }
        if (first) {
            me.holdsLock = true;
            return {PrintCode::Ok, Message::None};
        }
        (void)block.semLock.release();
        kernel::sleep(kPoll);
        if (!forever) {
            const i64 now = kernel::ticks();
            timeout = static_cast<i32>(std::max<i64>(0, timeout - (now - noted)));
            noted = now;
        }
        if (!forever && timeout == 0)
            return leave({PrintCode::SystemFailure, Message::LineTimedOut});
    }
}

/// Gives semLock up on the way out of a failed open.
void releasePrinter()
{
    ProcessState& me = self();
    me.prn.reset();
    me.block->hDevHdl = kClosed;
    me.block->pidPID = 0;
    if (me.holdsLock) {
        me.holdsLock = false;
        (void)me.block->semLock.release();
    }
}

bool spoolerOn()
{
    const std::string value = kernel::Profile::system().readText("SH_SPOOLER", "SPOOL", "-1");
    return value == "1";
}

// ---- pages -----------------------------------------------------------------------------------------

Message startPage()
{
    ProcessState& me = self();
    ControlBlock& block = *me.block;
    const Model model = openedModel();
    block.deviceStatus[status::kPpmSource] = paperSource(me.settings, model);
    if (const Message failure = writeRecord(Record::Ppm); failure != Message::None)
        return failure;
    block.deviceStatus[status::kSncCount] = static_cast<u8>(me.settings.usCopy);
    if (const Message failure = writeRecord(Record::Snc); failure != Message::None)
        return failure;
    if (block.ulImageDataSize == 0)
        return Message::None;
    constexpr u16 kPerUnit = 6; // 1/1440 inch from pels at 240 per inch
    if (me.settings.usRotation == value::kTurned) {
        putBig16(status::kWic2Orientation, 0x8700);
        putBig16(status::kWic2XOrigin, static_cast<u16>(block.usPrintAreaYOrg * kPerUnit));
        putBig16(status::kWic2YOrigin,
                 static_cast<u16>((block.usPaperWidth - block.usPrintAreaXOrg) * kPerUnit));
    } else {
        putBig16(status::kWic2Orientation, 0x0000);
        putBig16(status::kWic2XOrigin, static_cast<u16>(block.usPrintAreaXOrg * kPerUnit));
        putBig16(status::kWic2YOrigin, static_cast<u16>(block.usPrintAreaYOrg * kPerUnit));
    }
    putBig16(status::kWic2XSize, block.usImageWidth);
    putBig16(status::kWic2YSize, block.usImageHeight);
    if (const Message failure = writeRecord(Record::Wic2); failure != Message::None)
        return failure;
    putBig16(status::kWi2XSize, block.usImageWidth);
    putBig16(status::kWi2YSize, block.usImageHeight);
    const u16 compression = me.settings.usCompression;
    block.deviceStatus[status::kWi2Compression] = compression == value::kGroup4 ? 0x82
                                                  : compression == value::kMmr  ? 0x01
                                                                                : 0x03;
    return writeRecord(Record::Wi2);
}

Message sendImage(const u8* data, u32 length)
{
    ControlBlock& block = *self().block;
    if (block.ulImageDataSize == 0)
        return Message::None;
    for (size_t at = 0; at < length;) {
        // Pieces of 64 KB count from the start of the caller's buffer.
        const size_t pieceLeft = kPiece - at % kPiece;
        const size_t chunk = std::min({kLargestChunk, pieceLeft, size_t{length} - at});
        putBig16(status::kWi2DataRecordLength, static_cast<u16>(chunk + 4));
        putBig16(status::kWi2DataChunkLength, static_cast<u16>(chunk));
        if (const Message failure = writeRecord(Record::Wi2Data); failure != Message::None)
            return failure;
        if (const Message failure = writeBytes({data + at, chunk}); failure != Message::None) {
            (void)log::value16("DosWrite(ImgData)", static_cast<u16>(failure));
            (void)log::value16("usByteCount", static_cast<u16>(chunk));
            return failure;
        }
        block.ulXmittedDataSize += static_cast<u32>(chunk);
        at += chunk;
    }
    return Message::None;
}

Message writeByte(u8 value)
{
    return writeBytes({&value, 1});
}

Message closeStream()
{
    ProcessState& me = self();
    ControlBlock& block = *me.block;
    (void)writeRecord(Record::OpenClose);
    block.deviceStatus[status::kPpmSource] =
        openedModel() <= Model::Zel6120G01 ? kSourceAfterCloseSmall : kSourceAfterCloseLarge;
    (void)writeRecord(Record::Ppm);
    if (block.fSpoolerActive == 0)
        (void)issueControl(kInfiniteRetryCategory, kSetRetry, {}, {block.deviceStatus + status::kRetry, 1});
    const kernel::Error closed = me.prn ? me.prn->close() : kernel::Error::None;
    me.prn.reset();
    block.hDevHdl = kClosed;
    block.hPrintHdl = kHandleAfterClose;
    if (kernel::failed(closed)) {
        releasePrinter();
        return Message::CloseFailed;
    }
    block.pidPID = 0;
    me.holdsLock = false;
    if (kernel::failed(block.semLock.release()))
        return Message::SemaphoreFailed;
    return Message::None;
}

} // namespace

ProcessState& self()
{
    static ProcessState process;
    return process;
}

ControlBlock* sharedBlock()
{
    static ControlBlock* block = static_cast<ControlBlock*>(kernel::librarySharedBlock(
        kLibrary, kBlockLimit, [](void* memory) { fillBlock(*static_cast<ControlBlock*>(memory)); }));
    return block;
}

Model openedModel()
{
    const i16 model = self().block->sPrtModelOpened;
    return model >= 0 && model < static_cast<i16>(kModels) ? static_cast<Model>(model) : Model::Zel6120;
}

u32 finish(PrintCode code, Message message)
{
    ProcessState& me = self();
    me.mrErrorCode = toNumber(code);
    me.usErrorMsgNbr = toNumber(message);
    if (log::isOn() && !(log::date() && dumpState())) {
        me.mrErrorCode = toNumber(PrintCode::SystemFailure);
        me.usErrorMsgNbr = toNumber(Message::LogWriteFailed);
    }
    return me.mrErrorCode;
}

u32 logFailed()
{
    return finish(PrintCode::SystemFailure, Message::LogWriteFailed);
}

u32 setStateOf(const u8* pPrintPrm);

} // namespace lumaris::printer

using namespace lumaris;
using namespace lumaris::printer;

u32 PrintInit()
{
    ProcessState& me = self();
    if (!begin("PrintInit", noArguments))
        return logFailed();
    if (me.block != nullptr)
        return finish(PrintCode::AlreadyStarted, Message::None);
    ControlBlock* block = sharedBlock();
    if (block == nullptr)
        return finish(PrintCode::NoSharedSegment, Message::None);
    me.block = block;
    me.mrErrorCode = 0;
    me.usErrorMsgNbr = 0;
    me.settings = defaultParm(Model::Zel6120);
    me.pszHelpFiles = nullptr;
    me.usKeysHelpID = 0xFFFF;
    me.usSaveAs = 0;
    me.habHAB = me.hwndHWnd = 0;
    if (!log::switchOn())
        return finish(PrintCode::SystemFailure, Message::LogWriteFailed);
    if (!log::banner("PrintInit") || !log::text("Version", kEyeCatcher))
        return logFailed();
    return finish(PrintCode::Ok, Message::None);
}

u32 PrintOpen(const char* pszDevNm, i32 lTimeout, u32* phPrintHdl)
{
    ProcessState& me = self();
    if (!begin("PrintOpen", [&] {
            return logDevice(pszDevNm) && log::value32("Input-lTimeout", static_cast<u32>(lTimeout));
        }))
        return logFailed();
    if (me.block == nullptr)
        return finish(PrintCode::NotStarted, Message::None);
    ControlBlock& block = *me.block;
    if (pszDevNm == nullptr)
        return finish(PrintCode::BadArgument, Message::NullName);
    const auto model = modelOf(pszDevNm);
    if (!model)
        return finish(PrintCode::UnknownDevice, Message::None);
    if (phPrintHdl == nullptr)
        return finish(PrintCode::BadArgument, Message::NullHandlePointer);
    me.habHAB = win::anchorBlockOf(win::Window{win::kDesktop}.activeChild());
    if (me.habHAB == 0)
        return finish(PrintCode::NoAnchorOrSavedAs, Message::None);
    if (holdsPrinter(block))
        return finish(PrintCode::Busy, Message::None);
    if (const LineOutcome line = waitInLine(lTimeout); line.code != PrintCode::Ok)
        return finish(line.code, line.message);
    if (block.hDevHdl != kClosed) {
        // The printer's state is another holder's: give the lock back and leave the state alone.
        me.holdsLock = false;
        (void)block.semLock.release();
        return finish(PrintCode::Busy, Message::None);
    }
    auto prn = kernel::Device::open("prn", {.access = kernel::Access::Write, .deny = kernel::Deny::All});
    if (!prn) {
        releasePrinter();
        return finish(PrintCode::SystemFailure, Message::OpenFailed);
    }
    me.prn = std::move(*prn);
    block.hDevHdl = static_cast<i16>(me.prn->handle());
    block.hPrintHdl = static_cast<u16>(block.hDevHdl);
    block.sPrtModelOpened = static_cast<i16>(*model);
    block.fPrintDataAvail = block.fPrinting = 0;
    me.settings = defaultParm(*model);
    block.fSpoolerActive = spoolerOn() ? 1 : 0;
    const auto giveUp = [&](PrintCode code, Message message) {
        releasePrinter();
        return finish(code, message);
    };
    if (const Message failure = checkStatus(); failure != Message::None)
        return giveUp(PrintCode::SystemFailure, failure);
    if (block.fSpoolerActive == 0) {
        (void)issueControl(kInfiniteRetryCategory, kQueryRetry, {}, {block.deviceStatus + status::kRetry, 1});
        u8 on = 1;
        (void)issueControl(kInfiniteRetryCategory, kSetRetry, {}, {&on, 1});
    }
    if (const Message failure = writeRecord(Record::OpenClose); failure != Message::None)
        return giveUp(PrintCode::SystemFailure, failure);
    u8 current[kParmSize];
    toBytes(me.settings, current);
    if (setStateOf(current) != 0)
        return giveUp(PrintCode::SystemFailure, static_cast<Message>(me.usErrorMsgNbr));
    *phPrintHdl = block.hPrintHdl;
    return finish(PrintCode::Ok, Message::None);
}

namespace lumaris::printer {

u32 setStateOf(const u8* pPrintPrm)
{
    ProcessState& me = self();
    ControlBlock& block = *me.block;
    PrintParm parm = parmFromBytes(pPrintPrm);
    if (!passesCheck(parm))
        return finish(PrintCode::BadArgument, Message::BadRecord);
    if (block.fPrintDataAvail != 0)
        return finish(PrintCode::PageInProgress, Message::None);
    if (const Message failure = checkStatus(); failure != Message::None)
        return finish(PrintCode::SystemFailure, failure);
    block.fParmsModified = 1;
    (void)log::value16("AdjustPrintParms: usResolution", parm.usResolution);
    (void)log::value16("AdjustPrintParms: usCompression", parm.usCompression);
    const AdjustFault fault = adjust(parm, openedModel());
    if (fault != AdjustFault::None) {
        (void)log::mark(fault == AdjustFault::Resolution ? "---Resolution error"
                                                         : "---Compression alog error");
        return finish(PrintCode::SystemFailure, Message::BadRecord);
    }
    me.settings = parm;
    setPaperSize(block, parm, openedModel());
    block.fParmsModified = 0;
    return finish(PrintCode::Ok, Message::None);
}

} // namespace lumaris::printer

u32 PrintSetState(u32 hPrintHdl, u8* pPrintPrm)
{
    if (!begin("PrintSetState", [&] { return log::value32("Input-hPrintHdl", hPrintHdl); }))
        return logFailed();
    if (const auto refused = verifyHandle(hPrintHdl))
        return finish(*refused, Message::None);
    if (pPrintPrm == nullptr)
        return finish(PrintCode::BadArgument, Message::BadRecord);
    if (!log::parm("Input-", parmFromBytes(pPrintPrm)))
        return logFailed();
    return setStateOf(pPrintPrm);
}

u32 PrintImageData(u32 hPrintHdl, u32 ulLength, const PrintArea* pSrcArea, const PrintArea* pDstArea,
                   const u8* pData, u16 usWidth, u16 usHeight)
{
    (void)pSrcArea;
    ProcessState& me = self();
    if (!begin(
            "PrintImageData",
            [&] {
                return log::value32("Input-hPrintHdl", hPrintHdl) &&
                       log::value32("Input-ulLength", ulLength) &&
                       (pDstArea == nullptr ||
                        (log::value16("Input-usOrigins[0]", pDstArea->usOrigins[0]) &&
                         log::value16("Input-usOrigins[1]", pDstArea->usOrigins[1]))) &&
                       log::value16("Input-usWidth", usWidth) && log::value16("Input-usHeight", usHeight);
            },
            false))
        return logFailed();
    if (me.block == nullptr)
        return finish(PrintCode::NotStarted, Message::None);
    if (hPrintHdl == 0)
        return finish(PrintCode::BadHandle, Message::None);
    if (const auto refused = verifyHandle(hPrintHdl))
        return finish(*refused, Message::None);
    ControlBlock& block = *me.block;
    if (ulLength == 0 || pData == nullptr)
        return finish(PrintCode::BadArgument, Message::NoImageData);
    // A width so large that it rounds past 16 bits would describe an empty image.
    constexpr u16 kWidest = 65'528;
    if (usWidth == 0 || usWidth > kWidest)
        return finish(PrintCode::BadArgument, Message::NoWidth);
    if (usHeight == 0)
        return finish(PrintCode::BadArgument, Message::NoHeight);
    const auto failed = [&](Message failure) {
        if (failure == Message::PageCancelledAtPrinter) {
            block.fPrintDataAvail = 0;
            return finish(PrintCode::PageCancelled, failure);
        }
        return finish(PrintCode::SystemFailure, failure);
    };
    if (block.fPrintDataAvail == 0) {
        if (pDstArea == nullptr)
            return finish(PrintCode::BadArgument, Message::NoImageData);
        block.usPrintAreaXOrg = pDstArea->usOrigins[0];
        block.usPrintAreaYOrg = pDstArea->usOrigins[1];
        block.usImageWidth = static_cast<u16>((usWidth + 7) / 8 * 8);
        block.usImageHeight = usHeight;
        block.ulImageDataSize = u32{block.usImageWidth} / 8 * usHeight;
        block.ulXmittedDataSize = 0;
        if (const Message failure = checkStatus(); failure != Message::None)
            return failed(failure);
        if (const Message failure = startPage(); failure != Message::None)
            return failed(failure);
        block.fPrintDataAvail = 1;
    }
    if (const Message failure = sendImage(pData, ulLength); failure != Message::None)
        return failed(failure);
    return finish(PrintCode::Ok, Message::None);
}

u32 PrintEject(u32 hPrintHdl)
{
    ProcessState& me = self();
    if (!begin("PrintEject", [&] { return log::value32("Input-hPrintHdl", hPrintHdl); }))
        return logFailed();
    if (const auto refused = verifyHandle(hPrintHdl))
        return finish(*refused, Message::None);
    ControlBlock& block = *me.block;
    if (block.fPrintDataAvail == 0) {
        block.deviceStatus[status::kPpmSource] = paperSource(me.settings, openedModel());
        Message failure = writeRecord(Record::Ppm);
        block.deviceStatus[status::kSncCount] = 1;
        if (failure == Message::None)
            failure = writeRecord(Record::Snc);
        if (failure == Message::None)
            failure = writeByte(kBlankPage);
        if (failure != Message::None)
            return finish(PrintCode::SystemFailure, failure);
    } else {
        if (me.settings.usCompression == value::kNoCompression &&
            block.ulXmittedDataSize != block.ulImageDataSize) {
            (void)writeByte(kCancel);
            block.fPrintDataAvail = 0;
            return finish(PrintCode::SystemFailure, Message::ImageSizeMismatch);
        }
        if (const Message failure = writeRecord(Record::Wi2Es); failure != Message::None)
            return finish(PrintCode::SystemFailure, failure);
    }
    const Message fed = writeByte(kFormFeed);
    block.fPrintDataAvail = 0;
    if (fed != Message::None)
        return finish(PrintCode::SystemFailure, fed);
    return finish(PrintCode::Ok, Message::None);
}

u32 PrintReset(u32 hPrintHdl)
{
    ProcessState& me = self();
    if (!begin("PrintReset", [&] { return log::value32("Input-hPrintHdl", hPrintHdl); }))
        return logFailed();
    if (const auto refused = verifyHandle(hPrintHdl))
        return finish(*refused, Message::None);
    ControlBlock& block = *me.block;
    if (block.fPrintDataAvail != 0) {
        block.fPrintDataAvail = 0;
        if (const Message failure = writeByte(kCancel); failure != Message::None)
            return finish(PrintCode::SystemFailure, failure);
    }
    me.settings = defaultParm(openedModel());
    if (const Message failure = writeRecord(Record::OpenClose); failure != Message::None)
        return finish(PrintCode::SystemFailure, failure);
    u8 current[kParmSize];
    toBytes(me.settings, current);
    return setStateOf(current);
}

u32 PrintClose(u32 hPrintHdl)
{
    ProcessState& me = self();
    if (!begin("PrintClose", [&] { return log::value32("Input-hPrintHdl", hPrintHdl); }))
        return logFailed();
    if (me.block == nullptr)
        return finish(PrintCode::NotStarted, Message::None);
    if (me.block->hDevHdl == kClosed)
        return finish(PrintCode::BadHandle, Message::None);
    if (const auto refused = verifyHandle(hPrintHdl))
        return finish(*refused, Message::None);
    if (const Message failure = closeStream(); failure != Message::None)
        return finish(PrintCode::SystemFailure, failure);
    return finish(PrintCode::Ok, Message::None);
}

u32 PrintFree()
{
    ProcessState& me = self();
    if (!begin("PrintFree", noArguments))
        return logFailed();
    if (me.block == nullptr)
        return finish(PrintCode::NotStarted, Message::None);
    if (me.block->hDevHdl != kClosed)
        (void)PrintClose(me.block->hPrintHdl);
    const u32 result = finish(PrintCode::Ok, Message::None);
    me.block = nullptr;
    if (!log::switchOff())
        return finish(PrintCode::SystemFailure, Message::LogWriteFailed);
    return result;
}

u32 PrintQueryDevNames(char* pDevNams, u16 usLength)
{
    if (!begin("PrintQueryDevNames", [&] { return log::value16("Input-usLength", usLength); }))
        return logFailed();
    if (self().block == nullptr)
        return finish(PrintCode::NotStarted, Message::None);
    if (pDevNams == nullptr)
        return finish(PrintCode::BadArgument, Message::NullRecordOrLength);
    if (usLength < kDeviceNamesSize)
        return finish(PrintCode::NamesBufferTooShort, Message::None);
    std::memcpy(pDevNams, self().block->szDevNames, kDeviceNamesSize);
    return finish(PrintCode::Ok, Message::None);
}

u32 PrintLastError(char* pszBuff, u16 usBufLen)
{
    ProcessState& me = self();
    if (!begin("PrintLastError", [&] { return log::value16("Input-usBufLen", usBufLen); }))
        return logFailed();
    const Message kept = static_cast<Message>(me.usErrorMsgNbr);
    const u32 keptCode = me.mrErrorCode;
    const auto answer = [&](PrintCode code, Message message) {
        const u32 result = finish(code, message);
        // The failure that was asked about stays the last one, so that it can be asked again.
        if (result == toNumber(code) && code != PrintCode::NotStarted) {
            me.mrErrorCode = keptCode;
            me.usErrorMsgNbr = toNumber(kept);
        }
        return result;
    };
    if (me.block == nullptr)
        return finish(PrintCode::NotStarted, Message::None);
    if (pszBuff == nullptr)
        return answer(PrintCode::BadArgument, Message::NullName);
    if (usBufLen == 0)
        return answer(PrintCode::BadArgument, Message::NullRecordOrLength);
    if (kept == Message::None)
        return answer(PrintCode::NoLastError, Message::None);
    const auto module = kernel::Module::load(kResourceModule);
    if (!module)
        return answer(PrintCode::SystemFailure, Message::DialogFailed);
    const auto text = module->text(toNumber(kept));
    if (!text || text->empty())
        return answer(PrintCode::NoMessageText, Message::None);
    const size_t count = std::min<size_t>(text->size(), usBufLen - 1u);
    std::memcpy(pszBuff, text->data(), count);
    pszBuff[count] = '\0';
    (void)log::text("Error msg", {pszBuff, count});
    return answer(text->size() + 1 >= usBufLen ? PrintCode::TextCut : PrintCode::Ok, Message::None);
}

u32 PrintSetEnv(const char* pszDevNm, u16 usParmID, void* pParm)
{
    ProcessState& me = self();
    if (!begin("PrintSetEnv",
               [&] { return logDevice(pszDevNm) && log::value16("Input-usParmID", usParmID); }))
        return logFailed();
    if (me.block == nullptr)
        return finish(PrintCode::NotStarted, Message::None);
    if (!modelOf(pszDevNm))
        return finish(PrintCode::UnknownDevice, Message::None);
    if (pParm == nullptr)
        return finish(PrintCode::BadArgument, Message::NullValue);
    enum : u16 { kHelpFiles, kKeysHelpId, kSaveAs, kHab, kHwnd };
    switch (usParmID) {
    case kHelpFiles:
    case kKeysHelpId:
    case kHwnd:
        break;
    case kSaveAs: {
        const u16 saveAs = *static_cast<const u16*>(pParm);
        if (saveAs > 1)
            return finish(PrintCode::BadArgument, Message::None);
        me.usSaveAs = saveAs;
        break;
    }
    case kHab:
        me.habHAB = *static_cast<const u32*>(pParm);
        break;
    default:
        return finish(PrintCode::UnknownId, Message::None);
    }
    return finish(PrintCode::Ok, Message::None);
}

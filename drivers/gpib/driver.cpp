// qornjx45 and QORNHOTK: the Scan* entries for a colour flatbed scanner on the GPIB bus, driven by ASCII
// commands written to the device "DEV7". One source serves both builds; the second (GPIB_SECOND_BUILD)
// adds ScanSetEnv and a save-as answer to its dialog.
//
// Per process: whether the driver is started, the device opened here, the last error and the code of the
// last bus call. Shared by the processes of one build: the common segment with the wait line, what
// ScanSetState derived and the line buffer of the page in progress.
#include "drivers/common/scan_frame.h"
#include "drivers/common/trace.h"
#include "drivers/common/wait_queue.h"
#include "drivers/gpib/dialog.h"
#include "drivers/gpib/dialog_ids.h"
#include "drivers/gpib/messages.h"
#include "drivers/gpib/record.h"
#include "platform/kernel/bytes.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/device.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/module.h"
#include "platform/kernel/text.h"
#include "platform/window/dialog.h"
#include "platform/window/queue.h"
#include "platform/window/window.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>

namespace lumaris::drivers::gpib {
namespace {

using kernel::Error;

#ifdef GPIB_SECOND_BUILD
constexpr bool kSecondBuild = true;
constexpr std::string_view kLibrary = "QORNHOTK";
constexpr std::string_view kTraceName = "howtek";
constexpr std::string_view kResources = "QORNHORE";
constexpr std::string_view kDeviceName = "HOWTEK";
constexpr std::string_view kHelpTitle = "HOWTEK Scanmaster";
constexpr std::string_view kHelpFiles = "QORNHORE.HLP RQPAHLP.HLP";
#else
constexpr bool kSecondBuild = false;
constexpr std::string_view kLibrary = "qornjx45";
constexpr std::string_view kTraceName = "sharp";
constexpr std::string_view kResources = "QORNJXRE";
constexpr std::string_view kDeviceName = "SHARP";
constexpr std::string_view kHelpTitle = "Sharp JX-450";
constexpr std::string_view kHelpFiles = "QORNJXRE.HLP RQPAHLP.HLP";
#endif
constexpr std::string_view kDevice = "DEV7";
constexpr u16 kCommonLimit = 12'800;
constexpr u16 kCommonRequest = 10'716;
constexpr u32 kNeverOpened = 9'999'999;
// Comes to 7 for "SHARP" and 8 for "HOWTEK"; kInfo hands it out as its second value.
constexpr u16 kNamesLength = static_cast<u16>(kDeviceName.size() + 2);
constexpr u16 kInfoConstant = 8;
// Both the size of a header that ScanAreaEject allocates and the least length it accepts from a
// caller.
constexpr u16 kHeaderSize = 246;
// Holds the longest line of the largest area: 293 units of 1/25 inch at 300 dpi are 3516 pels, and
// in colour 3516 * 3 = 10548 bytes.
constexpr size_t kLineBufferSize = 10'548;
constexpr size_t kLongestText = 100;

constexpr u16 kBusCategory = 0x81;
constexpr u16 kWaitFunction = 0x76;
constexpr u16 kClearFunction = 0x92;
constexpr u16 kWaitMask = 1;
// How long ScanAreaEject sleeps between the wait and the read of the page size.
constexpr kernel::Milliseconds kSizePause = 3'000;

/// A standard paper, in hundredths of an inch; the y offset is 0.4 inch for all.
struct Paper {
    u32 left;
    u32 width;
    u32 height;
};
// Indexed by the record's paper code less one. Left plus half the width comes to 598 or 600 in
// each row, so the papers share nearly the same centre line.
constexpr std::array<Paper, 7> kPapers{{{12, 1172, 1656},
                                        {184, 828, 1172},
                                        {92, 1012, 1436},
                                        {240, 720, 1012},
                                        {172, 852, 1100},
                                        {172, 852, 1400},
                                        {48, 1100, 1700}}};
constexpr u32 kPaperTop = 40;

/// Event numbers of the trace, in the order of the entries' names.
enum Event : u16 {
    kEvArea = 1,
    kEvAreaEject,
    kEvClose,
    kEvEndPage,
    kEvFlush,
    kEvFree,
    kEvGetData,
    kEvInit,
    kEvLastError,
    kEvOpen,
    kEvParmsDlg,
    kEvPause,
    kEvQueryClt,
    kEvQueryDevNames,
    kEvQueryInfo,
    kEvQueryParm,
    kEvReset,
    kEvRestart,
    kEvSetParm,
    kEvSetSeqNum,
    kEvSetState,
    kEvSetEnv,
    kEvDevError = 100,
};
// The page size is traced under the same number as the ScanAreaEject entry; the text "get_size"
// tells the two events apart.
constexpr u16 kEvPageSize = kEvAreaEject;

/// What ScanSetState derived and the page in progress; shared, as the scanner is.
struct Common {
    DriverCommon queue;
    u16 unit;
    u32 xResolution;
    u32 yResolution;
    u32 areaLeft;
    u32 areaTop;
    u32 pels;
    u32 lines;
    u8 pixelType;
    u8 bits;
    u32 lineBytes;
    u16 compression;
    u32 bytesLeft;
    std::array<u8, kLineBufferSize> line;
    u32 waiting; ///< bytes of `line` not yet delivered
    u32 sequence;
};
// The line buffer takes up most of this structure, so a larger buffer is the change most likely to
// trip the limit.
static_assert(sizeof(Common) <= kCommonLimit);

// Called back by the common code through kSetup, so it takes the finished error and does not
// record one itself.
void traceFailure(const LastError& error)
{
    QOTrace(kEvDevError,
            {traceText("DevError"), traceText("msg,line,type,rc"), traceNumber(error.message),
             traceNumber(error.location), traceNumber(static_cast<u8>(error.type)), traceNumber(error.code)});
}

/// " HOW", the location and the message in decimal, and for all types but internal the code.
std::string wordError(const LastError& error, std::string_view message)
{
    // The prefix is the same in both builds. A location of 12 gives " HOW12 " followed by the
    // message text, of which at most 100 characters are kept; the code added below is outside that
    // cut.
    std::string text =
        " HOW" + std::to_string(error.location) + " " + std::string{message.substr(0, kLongestText)};
    if (error.type != ErrorType::Internal)
        text += " " + std::to_string(error.code);
    return text;
}

constexpr std::array<u16, 3> kInfo{kParmSize, kNamesLength, kInfoConstant};

// Tells the common code what differs in this driver: names, sizes, callbacks and, for each failure
// it can meet, which message and location to record. noSegment and openedAlready also carry a
// ScanCode of their own.
constexpr ScanSetup kSetup{
    .library = kLibrary,
    .resources = kResources,
    .deviceName = kDeviceName,
    .device = kDevice,
    .commonRequest = kCommonRequest,
    .commonLimit = kCommonLimit,
    .neverOpened = kNeverOpened,
    .namesLength = kNamesLength,
    .info = kInfo,
    .sites =
        {
            .noSegment = {ScanCode::NoMemory, siteOf(Message::NoCommonSegment, Location::InitCommon)},
            .initLock = siteOf(Message::LockFailed, Location::InitLock),
            .initResources = siteOf(Message::None, Location::InitResources),
            .handle = siteOf(Message::NullPointer, Location::Handle),
            .names = siteOf(Message::NullPointer, Location::Names),
            .infoId = siteOf(Message::BadParameter, Location::Info),
            .infoArgument = siteOf(Message::NullPointer, Location::Info),
            .infoDevice = siteOf(Message::UnknownDevice, Location::Info),
            .openArgument = siteOf(Message::NullPointer, Location::Open),
            .openDevice = siteOf(Message::UnknownDevice, Location::Open),
            .openedAlready = {ScanCode::QueueFull, siteOf(Message::AlreadyOpen, Location::Open)},
            .busy = siteOf(Message::Busy, Location::Open),
            .queueFull = siteOf(Message::QueueFull, Location::Open),
            .lockFailed = siteOf(Message::LockFailed, Location::Open),
            .waitFailed = siteOf(Message::WaitFailed, Location::Open),
            .openFailed = siteOf(Message::OpenFailed, Location::Open),
            .closeFailed = siteOf(Message::CloseFailed, Location::Close),
            .noErrorRecorded = siteOf(Message::NoErrorRecorded, Location::LastError),
            .textCut = siteOf(Message::TextCut, Location::LastError),
        },
    .traceFailure = traceFailure,
    .traceQueue = nullptr,
    .wordError = wordError,
    // The text is given once.
    .errorGivenOnce = true,
};

struct Instance : ScanFrame {
    Instance() : ScanFrame(kSetup) {}
    u16 busCode = 0; ///< of the last bus call
};

// Built on the first call and kept for the life of the process, so each entry works on the same
// instance.
Instance& self()
{
    static Instance instance;
    return instance;
}

// The segment pointer is used unchecked. Call this only once openScanner has succeeded or
// refusedHandle has let the handle through, as the entries below do.
Common& shared()
{
    return *static_cast<Common*>(self().segment);
}

/// The entry's event: its name and its arguments.
void traceEntry(Event event, std::string_view name, std::initializer_list<TraceItem> arguments)
{
    // Leaves before the list is built, so an entry costs no allocation while tracing is off.
    if (!isTracing())
        return;
    std::vector<TraceItem> items{traceText(name)};
    items.insert(items.end(), arguments.begin(), arguments.end());
    QOTrace(event, items);
}

/// Every failure is recorded here, with a "DevError" event.
u32 fail(ScanCode code, Message message, Location location, ErrorType type = ErrorType::Internal,
         u32 extended = 0)
{
    // The qualified name picks the common function; a bare fail would mean this one.
    return drivers::fail(self(), code, siteOf(message, location), type, extended);
}

// For failures of the bus: the type is Device and the bus code goes along as the extended value.
u32 failDevice(u16 code, Message message, Location location)
{
    return fail(ScanCode::SystemFailure, message, location, ErrorType::Device, code);
}

// The bus.

u16 keep(u16 code)
{
    self().busCode = code;
    return code;
}

// Success is code 0. The write's result is reduced to its 16-bit code and the number of bytes
// written is not looked at.
u16 ibwrt(std::string_view text)
{
    const auto written = self().device.write({reinterpret_cast<const u8*>(text.data()), text.size()});
    return keep(static_cast<u16>(lumaris::toNumber(written.error)));
}

/// The count read, or the failure's code.
u16 ibrd(MutableBytes buffer, size_t& count)
{
    // A short read can still come with code 0, so callers must compare the count with what they
    // asked for.
    const auto read = self().device.read(buffer);
    count = read.count;
    return keep(static_cast<u16>(lumaris::toNumber(read.error)));
}

u16 ibwait()
{
    // The mask is passed as two bytes, low byte first, so the value 1 becomes 1, 0.
    std::array<u8, 2> mask{static_cast<u8>(kWaitMask), 0};
    std::array<u8, 4> semaphore{1, 0, 0, 0};
    return keep(self().device.control(kBusCategory, kWaitFunction, mask, semaphore));
}

u16 ibclear()
{
    return keep(self().device.control(kBusCategory, kClearFunction));
}

/// One command line, then the wait: 1 when the write fails, else the wait's code.
u16 command(std::string text)
{
    text += "\r\n";
    if (ibwrt(text) != 0)
        return 1;
    return ibwait();
}

// The record.

void fillDefaults(u8* record)
{
    write16(record, kParmLengthOffset, kParmSize);
    write16(record, field::kXResolution, 100);
    write16(record, field::kYResolution, 100);
    write32(record, field::kLeft, 3);
    write32(record, field::kTop, 10);
    write32(record, field::kWidth, 293);
    write32(record, field::kHeight, 425);
    record[field::kPixelType] = kColour;
    record[field::kBits] = 24;
    record[field::kSharpness] = 1;
    record[field::kPolarity] = 1;
    record[field::kPaper] = 7;
    record[field::kAreaMode] = kStandardPaper;
    write16(record, field::kUnit, 0);
}

// Takes 32 bits so that ScanSetParm can test its quotient before narrowing it; 65836 cut to 16
// bits would pass as 300.
bool isResolution(u32 dpi)
{
    return std::find(kResolutions.begin(), kResolutions.end(), dpi) != kResolutions.end();
}

/// The first test that the record fails, in the order of the checks.
std::optional<Message> verify(const u8* record)
{
    const u32 left = read32(record, field::kLeft);
    const u32 top = read32(record, field::kTop);
    const u32 width = read32(record, field::kWidth);
    const u32 height = read32(record, field::kHeight);
    // Keeps the sums below from wrapping: left 10 with width 4294967292 would add up to 6 and pass
    // the range test. It also ensures that commandsOf loses nothing when it reads these fields as
    // 16 bits.
    const auto small = [](u32 value) { return value <= UINT16_MAX; };
    const u8 type = record[field::kPixelType];
    const u8 bits = record[field::kBits];
    // All the tests are computed when the table is built; its order decides only which message is
    // given when several fail. Width and height are judged by the far edge, that is, together with
    // left and top.
    const std::pair<bool, Message> tests[] = {
        {read16(record, kParmLengthOffset) == kParmSize, Message::BadRecord},
        {read16(record, field::kXResolution) == read16(record, field::kYResolution),
         Message::UnequalResolutions},
        {isResolution(read16(record, field::kXResolution)), Message::BadResolution},
        {small(left) && left >= 3 && left <= 294, Message::BadLeft},
        {small(top) && top >= 10 && top <= 433, Message::BadTop},
        {small(width) && left + width >= 5 && left + width <= 296, Message::BadWidth},
        {small(height) && top + height >= 12 && top + height <= 435, Message::BadHeight},
        {type == kColour || type == kGrey || type == kBilevel, Message::BadPixelType},
        {bits == 1 || bits == 8 || bits == 24, Message::BadBits},
        {record[field::kPaper] >= 1 && record[field::kPaper] <= 7, Message::BadPaper},
        {record[field::kPolarity] == 1 || record[field::kPolarity] == 2, Message::BadPolarity},
        {record[field::kSharpness] >= 1 && record[field::kSharpness] <= 4, Message::BadSharpness},
        {record[field::kAreaMode] == kStandardPaper || record[field::kAreaMode] == kUserArea,
         Message::BadAreaMode},
        {read16(record, field::kUnit) <= 1, Message::BadUnit},
    };
    for (const auto& [passed, message] : tests)
        if (!passed)
            return message;
    return std::nullopt;
}

bool isOurDevice(const char* name)
{
    return drivers::isOurDevice(self(), name);
}

std::optional<u32> refusedUnstarted()
{
    return drivers::refusedUnstarted(self());
}

std::optional<u32> refusedHandle(u32 handle)
{
    return drivers::refusedHandle(self(), handle);
}

/// The commands of ScanSetState in their order, as the record asks.
std::array<std::string, 9> commandsOf(const u8* record)
{
    // The record must have passed verify. A resolution missing from the table would give an index
    // one past its end and so a command number that stands for no entry.
    const u16 dpi = read16(record, field::kXResolution);
    const auto level = std::find(kResolutions.begin(), kResolutions.end(), dpi) - kResolutions.begin();
    // The default values as a user area give "A0;3,10,293,425;", in 1/25 inch; standard paper 7
    // gives just "A7;".
    std::string range;
    if (record[field::kAreaMode] == kUserArea)
        range = "A0;" + std::to_string(read16(record, field::kLeft)) + "," +
                std::to_string(read16(record, field::kTop)) + "," +
                std::to_string(read16(record, field::kWidth)) + "," +
                std::to_string(read16(record, field::kHeight)) + ";";
    else
        range = "A" + std::to_string(record[field::kPaper]) + ";";
    // Under B2 a bilevel 1 is white.
    const bool whiteOnes = record[field::kPolarity] == 1 && record[field::kPixelType] == kBilevel;
    // ScanSetState adds an entry's index to Message::ResolutionCommand to name the command that
    // failed. Adding, removing or moving an entry therefore needs the same change in the messages.
    return {"D" + std::to_string(level + 1) + ";",
            "T1;",
            range,
            "C" + std::to_string(record[field::kPixelType]) + ";",
            "G2;",
            "E" + std::to_string(record[field::kSharpness]) + ";",
            "F7;",
            std::string{"B0;128/128/128/128;"} + (whiteOnes ? "B2" : "B1"),
            "Z1;"};
}

// Bilevel lines are rounded up to whole bytes: 1201 pels need (1201 + 7) / 8 = 151. An unknown
// type gives 0, which makes the page empty.
u32 lineBytesOf(u8 type, u32 pels)
{
    switch (type) {
    case kColour:
        return pels * 3;
    case kGrey:
        return pels;
    case kBilevel:
        return (pels + 7) / 8;
    default:
        return 0;
    }
}

// Reads the shared page state, so the size, the line length and the sequence number must be set
// before the call. The first two bytes are skipped, and the caller has seen to the length already.
void fillHeader(u8* header)
{
    const Common& common = shared();
    std::span<u8> bytes{header, header::kSize};
    ByteWriter writer{bytes.subspan(2)};
    writer.fill(8);
    // Each resolution is written as a ratio over 1, the same form that ScanQueryParm uses.
    writer.writeU32(common.xResolution);
    writer.writeU32(1);
    writer.writeU32(common.yResolution);
    writer.writeU32(1);
    writer.writeU16(0);
    writer.writeU16(static_cast<u16>(common.lines));
    // The narrowing loses nothing: ScanAreaEject has already refused lines above 10548 bytes, and
    // the line count came from two bytes.
    writer.writeU16(static_cast<u16>(common.lineBytes));
    writer.writeU16(common.bits);
    writer.writeU16(common.compression);
    writer.writeU8(0);
    writer.writeU32(common.sequence);
    bytes[header::kDriverMark] = 1;
}

/// Delivers exactly `count` bytes of the page, line by line through the line buffer.
bool getImage(u32 count, u8* buffer)
{
    Common& common = shared();
    u32 delivered = 0;
    while (delivered < count && common.bytesLeft > 0) {
        // A new line is read only when the last one is used up. With lines of 1000 bytes, a
        // request for 1500 reads two and leaves 500 waiting, and the next call starts with those.
        if (common.waiting == 0) {
            size_t got = 0;
            const u16 code = ibrd({common.line.data(), common.lineBytes}, got);
            // After a failed read the wait is skipped, so busCode holds the code of the call that
            // failed.
            if (code != 0 || ibwait() != 0) {
                failDevice(self().busCode, Message::LineFailed, Location::Line);
                return false;
            }
            // Old bytes of the buffer are no image.
            if (got != common.lineBytes) {
                fail(ScanCode::SystemFailure, Message::LineFailed, Location::Line, ErrorType::Device,
                     static_cast<u32>(got));
                return false;
            }
            // Set only after the read, the wait and the count have all succeeded; a failed line
            // leaves nothing waiting and bytesLeft unreduced.
            common.waiting = common.lineBytes;
        }
        const u32 take = std::min(common.waiting, count - delivered);
        // The waiting bytes are at the end of the line: with 1000 bytes to the line and 500
        // waiting, copying resumes at offset 500.
        std::memcpy(buffer + delivered, common.line.data() + (common.lineBytes - common.waiting), take);
        common.waiting -= take;
        common.bytesLeft -= take;
        delivered += take;
    }
    return true;
}

/// The device's close: a clear first, whose failure is recorded but closes all the same.
Error closeDevice()
{
    if (const u16 code = ibclear(); code != 0)
        fail(ScanCode::SystemFailure, Message::ResetFailed, Location::Close, ErrorType::Device, code);
    return self().device.close();
}

/// trunc(units x 0.04 x resolution), in exact integers.
u16 pelsOfUnits(u32 units, u32 dpi)
{
    return static_cast<u16>(u64{units} * dpi / kUnitsPerInch);
}

} // namespace
} // namespace lumaris::drivers::gpib

using namespace lumaris;
using namespace lumaris::drivers;
using namespace lumaris::drivers::gpib;

// A second call returns before the trace is set up again. On the first call the trace must be
// initialised before the entry's own event, or that event would come too early.
extern "C" u32 ScanInit()
{
    Instance& instance = self();
    if (instance.started)
        return answer(ScanCode::AlreadyStarted);
    QOTraceInit(kTraceName);
    traceEntry(kEvInit, "ScanInit", {});
    return startScanner<Common>(instance);
}

// Only the trace is done here; the common code checks the arguments and records failures at the
// sites that kSetup names.
extern "C" u32 ScanQueryDevNames(char* buffer, u16 length)
{
    traceEntry(kEvQueryDevNames, "ScanQueryDevNames", {tracePointer(buffer), traceNumber(length)});
    return queryDeviceNames(self(), buffer, length);
}

// The values it can give are those of kInfo, which kSetup hands to the common code.
extern "C" u32 ScanQueryInfo(const char* device, u16 id, u16* value)
{
    traceEntry(kEvQueryInfo, "ScanQueryInfo", {tracePointer(device), traceNumber(id), tracePointer(value)});
    return queryInformation(self(), device, id, value);
}

#ifdef GPIB_SECOND_BUILD
extern "C" u32 ScanSetEnv(const char* device, u16 id, u16* value)
{
    constexpr u16 kLastId = 4;
    constexpr u16 kSaveAsId = 2;
    traceEntry(kEvSetEnv, "ScanSetEnv", {tracePointer(device), traceNumber(id), tracePointer(value)});
    if (const auto refused = refusedUnstarted())
        return *refused;
    // The null tests stand before the name comparison and before the value is read further down.
    if (id > kLastId || device == nullptr || value == nullptr || !isOurDevice(device))
        return fail(ScanCode::BadArgument, Message::BadParameter, Location::SetEnv);
    // Ids 0 to 4 are accepted, but only this one has an effect. A value of 1 turns save-as on and
    // any other turns it off; the setting lasts in this process for the following ScanParmsDlg
    // calls.
    if (id == kSaveAsId)
        self().saveAs = *value == 1;
    return answer(ScanCode::Ok);
}
#endif

/// The dialog runs without help, and the record says why.
void recordNoHelp(u32 code)
{
    fail(ScanCode::SystemFailure, Message::NoHelp, Location::Help, ErrorType::Window, code);
}

extern "C" u32 ScanParmsDlg(const char* device, u8* parm)
{
    traceEntry(kEvParmsDlg, "ScanParmsDlg", {tracePointer(device), tracePointer(parm)});
    if (const auto refused = refusedUnstarted())
        return *refused;
    if (device == nullptr || parm == nullptr)
        return fail(ScanCode::BadArgument, Message::NullPointer, Location::Dialog);
    if (!isOurDevice(device))
        return fail(ScanCode::UnknownDevice, Message::UnknownDevice, Location::Dialog);
    // A length of 0 marks a record not yet filled in. The defaults go straight into the caller's
    // record, so they stay there even if the user then cancels.
    if (read16(parm, kParmLengthOffset) == 0)
        fillDefaults(parm);
    // Any other length means a record of a different layout, whose fields would be read and
    // written at the wrong places.
    if (read16(parm, kParmLengthOffset) != kParmSize)
        return fail(ScanCode::BadArgument, Message::BadRecord, Location::Dialog);
    using ResourcesEntry = const win::Resources*();
    const auto entry = self().resources.entry<ResourcesEntry>(dialog::kResourcesEntry);
    // Both a missing entry and an entry that returns null end up as kDialogFailed below, without a
    // dialog being started.
    const win::Resources* resources = entry ? (*entry)() : nullptr;
    const int chosen = resources == nullptr
                           ? win::kDialogFailed
                           : runSettingsDialog(*resources, win::kDesktop.activeChild(), parm, kHelpTitle,
                                               kHelpFiles, kSecondBuild && self().saveAs, recordNoHelp);
    switch (chosen) {
    case dialog::kOk:
        return answer(ScanCode::Ok);
    case dialog::kSaveAs:
        return answer(ScanCode::SavedAs);
    case dialog::kCancel:
        return answer(ScanCode::DialogCancelled);
    case win::kDialogFailed:
        // The first build answers a dialog that cannot be shown as cancelled.
        return fail(kSecondBuild ? ScanCode::SystemFailure : ScanCode::DialogCancelled, Message::DialogFailed,
                    Location::Dialog, ErrorType::Window, lumaris::toNumber(win::lastError()));
    // Reached with dialog::kFailed, when the dialog started but gave up while filling itself.
    // Unlike kDialogFailed, this answers SystemFailure in both builds.
    default:
        break;
    }
    return fail(ScanCode::SystemFailure, Message::DialogFailed, Location::Dialog, ErrorType::Window,
                lumaris::toNumber(win::lastError()));
}

// Changes one setting in the caller's record and does not talk to the scanner; the record reaches
// the device through ScanSetState. An id that matches no case leaves the switch and is refused at
// the end.
extern "C" u32 ScanSetParm(const char* device, u8* parm, u16 id, void* value)
{
    traceEntry(kEvSetParm, "ScanSetParm",
               {tracePointer(device), tracePointer(parm), traceNumber(id), tracePointer(value)});
    if (const auto refused = refusedUnstarted())
        return *refused;
    if (!isOurDevice(device))
        return fail(ScanCode::BadArgument, Message::UnknownDevice, Location::SetParm);
    if (parm == nullptr)
        return fail(ScanCode::BadArgument, Message::NullPointer, Location::SetParm);
    const auto bad = [](Message message) { return fail(ScanCode::BadArgument, message, Location::SetParm); };
    switch (static_cast<ParmId>(id)) {
    case ParmId::Defaults:
        if (value != nullptr)
            return bad(Message::BadParameter);
        fillDefaults(parm);
        return answer(ScanCode::Ok);
    case ParmId::Resolution: {
        if (value == nullptr)
            return bad(Message::NullPointer);
        // The value is two ratios of 32-bit numbers followed by a 16-bit unit at offset 16. It is
        // copied out with memcpy, so the caller's pointer need not be aligned.
        u32 ratio[4];
        std::memcpy(ratio, value, sizeof ratio);
        u16 unit = 0;
        std::memcpy(&unit, static_cast<const u8*>(value) + sizeof ratio, 2);
        // A zero denominator is no resolution.
        if (ratio[1] == 0 || ratio[3] == 0)
            return bad(Message::BadResolution);
        // The division drops the remainder, so 600/2 gives 300 and 2009/10 counts as 200. Both
        // axes are compared after that cut.
        const u32 x = ratio[0] / ratio[1];
        if (x != ratio[2] / ratio[3])
            return bad(Message::UnequalResolutions);
        if (!isResolution(x))
            return bad(Message::BadResolution);
        write16(parm, field::kXResolution, static_cast<u16>(x));
        write16(parm, field::kYResolution, static_cast<u16>(x));
        if (unit != 0)
            return bad(Message::UnitNotZero);
        return answer(ScanCode::Ok);
    }
    case ParmId::Bits: {
        if (value == nullptr)
            return bad(Message::NullPointer);
        u16 bits = 0;
        std::memcpy(&bits, value, 2);
        // The depth determines the pixel type, and both fields are written together so that they
        // cannot disagree.
        constexpr std::array<std::pair<u16, PixelType>, 3> kTypes{{{1, kBilevel}, {8, kGrey}, {24, kColour}}};
        for (const auto& [offered, type] : kTypes)
            if (bits == offered) {
                parm[field::kBits] = static_cast<u8>(bits);
                parm[field::kPixelType] = type;
                return answer(ScanCode::Ok);
            }
        return bad(Message::BadBits);
    }
    case ParmId::Area: {
        if (value == nullptr)
            return bad(Message::NullPointer);
        // With standard paper the area follows from the paper code, so there is nothing to set.
        if (parm[field::kAreaMode] != kUserArea)
            return fail(ScanCode::NotSettable, Message::NotUserArea, Location::SetParm);
        // The pels are converted with the resolution now in the record, so the resolution has to
        // be set before the area. A zero would divide by zero below.
        const u32 x = read16(parm, field::kXResolution);
        const u32 y = read16(parm, field::kYResolution);
        if (x == 0 || y == 0)
            return bad(Message::BadResolution);
        u16 pels[4];
        std::memcpy(pels, value, sizeof pels);
        const std::array<std::pair<size_t, u32>, 4> kFields{
            {{field::kLeft, x}, {field::kTop, y}, {field::kWidth, x}, {field::kHeight, y}}};
        // Converts pels to 1/25 inch, rounding down: 3516 pels at 300 dpi give 293 units, but 100
        // pels give 8, which ScanQueryParm reads back as 96. The limits of the bed are not tested
        // here; verify does that in ScanSetState.
        for (size_t i = 0; i < kFields.size(); ++i)
            write32(parm, kFields[i].first,
                    static_cast<u32>(u64{pels[i]} * kUnitsPerInch / kFields[i].second));
        return answer(ScanCode::Ok);
    }
    case ParmId::Compression:
    case ParmId::Feeder:
        return fail(ScanCode::NotSettable, Message::NotSettable, Location::SetParm);
    }
    return bad(Message::BadParameter);
}

// Answers from the record alone, without the scanner. The size of what is written depends on the
// id, from 2 bytes to the 18 of a resolution, and the caller's buffer must have room for it.
extern "C" u32 ScanQueryParm(u8* parm, u16 id, void* value)
{
    traceEntry(kEvQueryParm, "ScanQueryParm", {tracePointer(parm), traceNumber(id), tracePointer(value)});
    if (const auto refused = refusedUnstarted())
        return *refused;
    if (parm == nullptr || value == nullptr)
        return fail(ScanCode::BadArgument, Message::NullPointer, Location::QueryParm);
    auto* out = static_cast<u8*>(value);
    const u16 x = read16(parm, field::kXResolution);
    const u16 y = read16(parm, field::kYResolution);
    switch (static_cast<ParmId>(id)) {
    case ParmId::Defaults:
        write32(out, 0, 1);
        return answer(ScanCode::Ok);
    case ParmId::Resolution:
        // The layout is the one that ScanSetParm reads for the same id, so the answer can be
        // passed back to it unchanged.
        write32(out, 0, x);
        write32(out, 4, 1);
        write32(out, 8, y);
        write32(out, 12, 1);
        write16(out, 16, 0);
        return answer(ScanCode::Ok);
    case ParmId::Bits:
        write16(out, 0, parm[field::kBits]);
        return answer(ScanCode::Ok);
    case ParmId::Area:
        if (parm[field::kAreaMode] == kUserArea) {
            write16(out, 0, pelsOfUnits(read32(parm, field::kLeft), x));
            write16(out, 2, pelsOfUnits(read32(parm, field::kTop), y));
            write16(out, 4, pelsOfUnits(read32(parm, field::kWidth), x));
            write16(out, 6, pelsOfUnits(read32(parm, field::kHeight), y));
        } else {
            const u8 code = parm[field::kPaper];
            // The record has not been through verify, so the code is checked before it indexes the
            // table.
            if (code < 1 || code > kPapers.size())
                return fail(ScanCode::BadArgument, Message::BadPaper, Location::QueryParm);
            const Paper& paper = kPapers[code - 1];
            // Hundredths of an inch times dpi over 100: paper 1 at 300 dpi is 1172 * 300 / 100 =
            // 3516 pels wide. Rounded down, as for a user area.
            write16(out, 0, static_cast<u16>(paper.left * x / 100));
            write16(out, 2, static_cast<u16>(kPaperTop * y / 100));
            write16(out, 4, static_cast<u16>(paper.width * x / 100));
            write16(out, 6, static_cast<u16>(paper.height * y / 100));
        }
        return answer(ScanCode::Ok);
    case ParmId::Compression:
        write16(out, 0, static_cast<u16>(ScanCompression::None));
        return answer(ScanCode::Ok);
    case ParmId::Feeder:
        // Stored in 16 bits, -1 becomes 65535.
        write16(out, 0, static_cast<u16>(-1));
        return answer(ScanCode::Ok);
    }
    return fail(ScanCode::BadArgument, Message::BadParameter, Location::QueryParm);
}

// Writes three equal bytes for each entry: 256 entries or 768 bytes for grey, two entries or 6
// bytes for bilevel. The caller must supply that much room. Colour has no table and is refused.
extern "C" u32 ScanQueryCLT(u8* parm, u8* table)
{
    traceEntry(kEvQueryClt, "ScanQueryCLT", {tracePointer(parm), tracePointer(table)});
    if (const auto refused = refusedUnstarted())
        return *refused;
    if (parm == nullptr || table == nullptr)
        return fail(ScanCode::BadArgument, Message::NullPointer, Location::QueryClt);
    const u8 type = parm[field::kPixelType];
    if (type == kGrey) {
        for (u32 i = 0; i < 256; ++i)
            std::memset(table + i * 3, static_cast<int>(i), 3);
        return answer(ScanCode::Ok);
    }
    if (type == kBilevel) {
        std::memset(table, 0, 3);
        std::memset(table + 3, 255, 3);
        return answer(ScanCode::Ok);
    }
    return fail(ScanCode::BadArgument, Message::BadParameter, Location::QueryClt);
}

extern "C" u32 ScanOpen(const char* device, u32 timeout, u32* handle)
{
    // The device name as far as it goes, at most the 7 bytes that the event keeps.
    const size_t nameBytes = device == nullptr ? 0 : strnlen(device, 7);
    traceEntry(kEvOpen, "ScanOpen",
               {tracePointer(device), traceNumber(timeout), tracePointer(handle),
                traceBytes(device, static_cast<u16>(nameBytes))});
    if (const auto refused = openScanner(self(), device, timeout, handle))
        return *refused;
    // The segment may still hold part of an earlier page. Clearing it makes ScanGetData answer
    // NoDataPending until ScanAreaEject has started a new one.
    shared().waiting = 0;
    shared().bytesLeft = 0;
    // ScanAreaEject counts up before it fills the header, so the first page is number 1.
    shared().sequence = 0;
    return answer(ScanCode::Ok);
}

// Checks the whole record before the first command, so a bad one never reaches the bus. What is
// kept in the shared segment serves later calls, which get no record: ScanAreaEject needs the
// pixel type for the line length, and the header needs the resolutions and bits.
extern "C" u32 ScanSetState(u32 handle, u8* parm)
{
    traceEntry(kEvSetState, "ScanSetState", {traceNumber(handle), tracePointer(parm)});
    if (const auto refused = refusedHandle(handle))
        return *refused;
    if (parm == nullptr)
        return fail(ScanCode::BadArgument, Message::NullPointer, Location::Verify);
    if (const auto refused = verify(parm))
        return fail(ScanCode::BadArgument, *refused, Location::Verify);
    const auto commands = commandsOf(parm);
    // Stops at the first command that fails; those before it have already been sent, while the
    // shared values still describe the previous state. The index picks the message: a failure of
    // the third command gives ResolutionCommand + 2.
    for (size_t i = 0; i < commands.size(); ++i)
        if (const u16 code = command(commands[i]); code != 0)
            return failDevice(code, static_cast<Message>(static_cast<u16>(Message::ResolutionCommand) + i),
                              Location::SetState);
    Common& common = shared();
    common.unit = read16(parm, field::kUnit);
    common.xResolution = read16(parm, field::kXResolution);
    common.yResolution = read16(parm, field::kYResolution);
    common.areaLeft = read32(parm, field::kLeft);
    common.areaTop = read32(parm, field::kTop);
    common.pixelType = parm[field::kPixelType];
    common.bits = parm[field::kBits];
    common.compression = static_cast<u16>(ScanCompression::None);
    return answer(ScanCode::Ok);
}

// The next page gets the number after this one: setting 4 makes the next header say 5.
extern "C" u32 ScanSetSeqNum(u32 handle, u32 number)
{
    traceEntry(kEvSetSeqNum, "ScanSetSeqNum", {traceNumber(handle), traceNumber(number)});
    if (const auto refused = refusedHandle(handle))
        return *refused;
    shared().sequence = number;
    return answer(ScanCode::Ok);
}

// Starts a scan, learns the page size from the scanner, fills the header and delivers as much of
// the image as the caller has room for. ScanSetState should have run before, since the line length
// depends on the pixel type it stored. Whatever is not taken stays pending for ScanGetData.
extern "C" u32 ScanAreaEject(u32 handle, u8** header, void* buffer, u32* count)
{
    traceEntry(kEvAreaEject, "ScanAreaEject",
               {traceNumber(handle), tracePointer(header), tracePointer(buffer), tracePointer(count)});
    if (const auto refused = refusedHandle(handle))
        return *refused;
    if (header == nullptr || count == nullptr)
        return fail(ScanCode::BadArgument, Message::NullPointer, Location::Eject);
    if (*header == nullptr) {
        // The new segment is handed to the caller through the header pointer. It stays there when
        // a later step fails, as nothing in this function releases it.
        auto made = kernel::allocateSegment(kHeaderSize);
        if (!made)
            return fail(ScanCode::NoMemory, Message::NoHeader, Location::EjectHeader, ErrorType::System,
                        lumaris::toNumber(made.error()));
        *header = static_cast<u8*>(*made);
        write16(*header, header::kLength, kHeaderSize);
    } else if (read16(*header, header::kLength) < kHeaderSize) {
        return fail(ScanCode::HeaderTooShort, Message::HeaderTooShort, Location::EjectHeader);
    }
    if (const u16 code = command("S;"); code != 0)
        return failDevice(code, Message::StartFailed, Location::EjectStart);
    std::array<u8, 4> size{};
    size_t got = 0;
    // One code runs through the wait, the pause with the read, and the second wait; once it is not
    // 0, the remaining steps are skipped.
    u16 code = ibwait();
    if (code == 0) {
        kernel::sleep(kSizePause);
        code = ibrd(size, got);
    }
    if (code == 0)
        code = ibwait();
    // A reply of fewer than four bytes is refused even with code 0, because the rest of the array
    // would still be zero and pass for a size.
    if (code != 0 || got != size.size())
        return failDevice(code, Message::SizeFailed, Location::EjectSize);
    Common& common = shared();
    // Two 16-bit numbers, low byte first: the bytes 188 and 13 make 188 + 13 * 256 = 3516 pels.
    common.pels = static_cast<u32>(size[0] | size[1] << 8);
    common.lines = static_cast<u32>(size[2] | size[3] << 8);
    QOTrace(kEvPageSize,
            {traceText("get_size"), traceNumber(common.pels), traceNumber(common.lines), traceNumber(code)});
    common.lineBytes = lineBytesOf(common.pixelType, common.pels);
    // A line that the buffer cannot hold would run past the common segment.
    if (common.lineBytes > kLineBufferSize) {
        // Leaves nothing pending, so that ScanGetData cannot read lines of this length into the
        // buffer.
        common.bytesLeft = 0;
        return fail(ScanCode::SystemFailure, Message::SizeFailed, Location::EjectSize, ErrorType::Device,
                    common.lineBytes);
    }
    // Drops what was left of the previous page's line; otherwise the new image would begin with
    // old bytes.
    common.waiting = 0;
    ++common.sequence;
    fillHeader(*header);
    // Fits in 32 bits: 10548 bytes times 65535 lines is about 691 million.
    const u32 total = common.lineBytes * common.lines;
    common.bytesLeft = total;
    // Without a buffer the call only reports the size of the whole page; the image is then fetched
    // with ScanGetData.
    if (buffer == nullptr) {
        *count = total;
        return fail(ScanCode::MoreData, Message::MoreData, Location::Eject);
    }
    *count = std::min(*count, total);
    // getImage has already recorded the failure, so the code is answered without a second record.
    if (!getImage(*count, static_cast<u8*>(buffer)))
        return answer(ScanCode::SystemFailure);
    // The whole page went into the buffer. Otherwise MoreData follows, which passes through fail
    // and so is recorded like a failure.
    if (*count == total)
        return answer(ScanCode::Ok);
    return fail(ScanCode::MoreData, Message::MoreData, Location::Eject);
}

// Continues the page that ScanAreaEject began. The piece that completes it still answers Ok, and
// the call after that answers NoDataPending, which ends a caller's loop. The header is only
// traced, not filled.
extern "C" u32 ScanGetData(u32 handle, void* buffer, u32* count, u8* header)
{
    traceEntry(kEvGetData, "ScanGetData",
               {traceNumber(handle), tracePointer(buffer), tracePointer(count), tracePointer(header)});
    if (const auto refused = refusedHandle(handle))
        return *refused;
    if (buffer == nullptr || count == nullptr)
        return fail(ScanCode::BadArgument, Message::NullPointer, Location::GetData);
    Common& common = shared();
    if (common.bytesLeft == 0) {
        // The count tells how many came: none.
        *count = 0;
        return fail(ScanCode::NoDataPending, Message::NoDataPending, Location::GetData);
    }
    *count = std::min(*count, common.bytesLeft);
    if (!getImage(*count, static_cast<u8*>(buffer)))
        return answer(ScanCode::SystemFailure);
    return answer(ScanCode::Ok);
}

// Does nothing with its arguments: it answers NotSupported, or the refusal when the driver is not
// started. The four entries that follow work the same way.
extern "C" u32 ScanArea(u32, u8**, void*, u32*)
{
    return refusedUnstarted().value_or(answer(ScanCode::NotSupported));
}

extern "C" u32 ScanEndPage(u32)
{
    return refusedUnstarted().value_or(answer(ScanCode::NotSupported));
}

extern "C" u32 ScanFlush(u32)
{
    return refusedUnstarted().value_or(answer(ScanCode::NotSupported));
}

extern "C" u32 ScanPause(u32)
{
    return refusedUnstarted().value_or(answer(ScanCode::NotSupported));
}

extern "C" u32 ScanRestart(u32, u32)
{
    return refusedUnstarted().value_or(answer(ScanCode::NotSupported));
}

extern "C" u32 ScanReset(u32 handle)
{
    traceEntry(kEvReset, "ScanReset", {traceNumber(handle)});
    if (const auto refused = refusedHandle(handle))
        return *refused;
    // If the clear fails, the pending page is kept and can still be asked for.
    if (const u16 code = ibclear(); code != 0)
        return failDevice(code, Message::ResetFailed, Location::Reset);
    // Forgets the page in progress but keeps the sequence number and the settings from
    // ScanSetState.
    shared().bytesLeft = 0;
    shared().waiting = 0;
    return answer(ScanCode::Ok);
}

extern "C" u32 ScanClose(u32 handle)
{
    traceEntry(kEvClose, "ScanClose", {traceNumber(handle)});
    if (const auto refused = refusedHandle(handle))
        return *refused;
    // The common code gets closeDevice as a callback, so the bus is cleared before the device is
    // closed.
    return closeScanner(self(), closeDevice);
}

// The text is composed by wordError through kSetup and, as errorGivenOnce says, is given out once.
extern "C" u32 ScanLastError(char* buffer, u16 length)
{
    traceEntry(kEvLastError, "ScanLastError", {tracePointer(buffer), traceNumber(length)});
    return giveLastError(self(), buffer, length);
}

// Takes no handle and makes no check of its own; freeScanner gets closeDevice so that it can close
// the device in the same way as ScanClose.
extern "C" u32 ScanFree()
{
    traceEntry(kEvFree, "ScanFree", {});
    return freeScanner(self(), closeDevice);
}

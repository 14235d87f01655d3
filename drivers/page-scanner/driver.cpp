// QORN74: the Scan* entries for the page scanner with its document feeder, reached as the device
// "RICOH$" through generic controls of category 128. Image data goes from the device straight into the
// caller's buffer through lists of buffer descriptors.
//
// Per process: whether the driver is started, the device opened here and the last error. Shared by all
// processes: the common segment with the wait line and what ScanSetState derived for the pages.
#include "drivers/common/scan_frame.h"
#include "drivers/common/trace.h"
#include "drivers/common/wait_queue.h"
#include "drivers/page-scanner/dialog.h"
#include "drivers/page-scanner/dialog_ids.h"
#include "drivers/page-scanner/messages.h"
#include "drivers/page-scanner/settings.h"
#include "platform/kernel/bytes.h"
#include "platform/kernel/device.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/module.h"
#include "platform/kernel/text.h"
#include "platform/window/queue.h"
#include "platform/window/window.h"

#include <array>
#include <cstring>
#include <optional>

namespace lumaris::drivers::page {
namespace {

using kernel::Error;

constexpr std::string_view kTraceName = "zel7402";
// Upper bound in bytes for the segment that all processes share; kSetup passes it on as
// commonLimit, and the assertion below Common holds the struct to it.
constexpr u16 kCommonLimit = 2'000;
constexpr u16 kNamesLength = 11;

constexpr u16 kCategory = 128;
// Function numbers within category 128. Read takes its descriptor list in the parameter block and
// gives its byte count back in the data block; the other functions that carry bytes use the data
// block alone, and Reset, Start and TestReady carry none.
enum class Function : u16 {
    SetWindow = 1,
    SetFeeder = 2,
    Read = 3,
    ErrorInfo = 4,
    Reset = 5,
    FeederStatus = 6,
    Start = 7,
    Lines = 8,
    TestReady = 9,
};
constexpr size_t kErrorInfoSize = 32;
// Offset in the error block at which processDevError reads the 16-bit device code, so bytes 4 and
// 5.
constexpr size_t kErrorInfoCode = 4;

// Low part of a device answer, combined with kStatusBase by OR. Codes below that base are system
// errors instead, which is why processDevError tests for them first.
enum class Status : u8 { Warning = 1, NoPaper = 3, PageFailed = 4, HoldsInformation = 0x80 };
constexpr u16 kStatusBase = kernel::kDeviceStatus;

// Five tests with a pause between two of them make at most four pauses, so testReady waits about
// four seconds before it gives up.
constexpr int kReadyRounds = 5;
constexpr kernel::Milliseconds kReadyPause = 1'000;
constexpr kernel::Milliseconds kResetPause = 6'000;

constexpr size_t kPieceSize = 0x10000;
// One read can ask for at most 12 pieces of 64 KB, 786,432 bytes; getImage goes round again for a
// larger buffer.
constexpr size_t kMostDescriptors = 12;

/// Event numbers of the trace.
enum Event : u16 {
    kEvArea = 256,
    kEvAreaEject = 512,
    kEvClose = 768,
    kEvFree = 1'024,
    kEvGetData = 1'280,
    kEvInit = 1'536,
    kEvLastError = 1'792,
    kEvOpen = 2'048,
    kEvParmsDlg = 2'304,
    kEvPause = 2'560,
    kEvQueryClt = 2'816,
    kEvQueryDevNames = 3'072,
    kEvQueryInfo = 3'328,
    kEvQueryParm = 3'584,
    kEvReset = 3'840,
    kEvRestart = 4'096,
    kEvSetParm = 4'352,
    // Shares its number with kEvSetParm, so in a trace the entry name given to Traced tells the
    // two apart.
    kEvSetEnv = 4'352,
    kEvSetState = 4'608,
    kEvSetSeqNum = 4'864,
    kEvFlush = 5'120,
    kEvEndPage = 5'376,
    kEvInternal = 5'632,
};
constexpr size_t kTracedWindowBytes = 75;

/// What ScanSetState derived, for the pages that follow; shared, as the device is.
struct Common {
    // The wait line of the common driver code. The fields after it are written by ScanSetState and
    // read by the page entries and ScanQueryCLT.
    DriverCommon queue;
    // Pels per inch. fillHeader gives this one value for both axes, which fits because
    // setResolution accepts only equal ones.
    u16 xResolution;
    u16 bits;
    // A ScanCompression number as callers know it, not the compression byte of the device's
    // window.
    u16 compression;
    // Bytes in one uncompressed row, also when the data itself travels compressed.
    u16 lineBytes;
    u16 feederMode;
};
static_assert(sizeof(Common) <= kCommonLimit);

/// A buffer descriptor of the read function: native, for the device reads in this process's memory.
struct BufferDescriptor {
    // Links the pieces of one read; null in the last one ends the chain.
    BufferDescriptor* next;
    void* piece;
    u32 length;
    u32 unused;
};

constexpr std::array<u16, 4> kInfo{kParmSize, kNamesLength, 24, header::kSize};

constexpr ScanSetup kSetup{
    .library = "QORN74",
    .resources = "QORN74RE",
    .deviceName = "ZEL7402-1",
    .device = "RICOH$",
    .commonRequest = 132,
    .commonLimit = kCommonLimit,
    .neverOpened = 0x12345678,
    .namesLength = kNamesLength,
    .info = kInfo,
    .sites = standardSites<Message, Location>({ScanCode::Busy, siteOf(Message::InUse, Location::OpenBusy)}),
    .traceFailure = traceFailureUnder<kEvInternal>,
    .traceQueue = traceQueueUnder<kEvInternal>,
    .wordError = lastErrorText,
    .errorGivenOnce = false,
};

struct Instance : ScanFrame {
    Instance() : ScanFrame(kSetup) {}
};

// The one instance of this process, built on the first call. The helpers below reach the device,
// the segment and the last error through it, so none of them takes the instance as an argument.
Instance& self()
{
    static Instance instance;
    return instance;
}

Common& shared()
{
    // The segment pointer is used without a check, so entries come here only after
    // refusedUnstarted or refusedHandle has let them pass.
    return *static_cast<Common*>(self().segment);
}

/// Writes the entry's event and, on leaving, its "Exit".
class Traced : public TracedEntry {
public:
    // Entries keep the object in a named local until they return. A temporary would be destroyed
    // at once and write its "Exit" before the work began.
    Traced(Event event, std::string_view name, std::initializer_list<TraceItem> arguments)
        : TracedEntry(event, kEvInternal, name, arguments)
    {}
};

u32 fail(ScanCode code, Message message, Location location, ErrorType type = ErrorType::Internal,
         u32 extended = 0)
{
    return drivers::fail(self(), code, siteOf(message, location), type, extended);
}

u32 failSystem(Error error, Message message, Location location)
{
    return drivers::failSystem(self(), error, siteOf(message, location));
}

// The single way to the device's functions. The result is 0 for success, a system error below
// kStatusBase, or a Status on top of that base; callers must tell the three apart.
u16 control(Function function, MutableBytes parameters = {}, MutableBytes data = {})
{
    return self().device.control(kCategory, static_cast<u16>(function), parameters, data);
}

bool isStatus(u16 code, Status status)
{
    // The whole code has to match. HoldsInformation is compared as a value and not tested as a
    // flag, so a code with further bits set is not taken for it.
    return code == (kStatusBase | static_cast<u16>(status));
}

/// Records what a device's answer says, where it says anything.
void processDevError(u16 code, Location location)
{
    Instance& instance = self();
    // The system's own error is kept as the extended code. Callers come here with a code other
    // than 0, since 0 would be recorded as a system failure too.
    if (code < kStatusBase) {
        instance.lastError = {true, static_cast<u16>(Message::SystemFailure), static_cast<u16>(location),
                              ErrorType::System, code};
        return;
    }
    if (isStatus(code, Status::Warning)) {
        instance.lastError = {true, static_cast<u16>(Message::DeviceWarning), static_cast<u16>(location)};
        return;
    }
    // Both conditions give the same message, so the location is what separates them in the
    // last-error text.
    if (isStatus(code, Status::NoPaper) || isStatus(code, Status::PageFailed)) {
        instance.lastError = {true, static_cast<u16>(Message::PageFailed), static_cast<u16>(location)};
        return;
    }
    if (isStatus(code, Status::HoldsInformation)) {
        // The status itself only says that details are waiting, and a second request fetches them.
        // The block starts as zeros, so if that request delivers nothing the recorded device code
        // is 0.
        std::array<u8, kErrorInfoSize> information{};
        control(Function::ErrorInfo, {}, information);
        QOTrace(kEvInternal, {traceText("ErrorInfo"), traceBytes(information.data(), kErrorInfoSize)});
        ByteReader reader{information};
        reader.skip(kErrorInfoCode);
        instance.lastError = {true, static_cast<u16>(Message::DeviceError), static_cast<u16>(location),
                              ErrorType::Device, reader.readU16()};
    }
}

/// 0 when ready, else the device's last answer.
u16 testReady()
{
    u16 code = 0;
    for (int round = 1; round <= kReadyRounds; ++round) {
        code = control(Function::TestReady);
        QOTrace(kEvInternal, {traceText("Test Ready Loop"), traceNumber(code)});
        // A warning counts as ready, so that it does not keep ScanOpen or ScanReset from
        // succeeding.
        if (code == 0 || isStatus(code, Status::Warning))
            return 0;
        // Only HoldsInformation is worth another round; a different answer goes back at once. The
        // last round returns here as well, so no pause follows the final test.
        if (!isStatus(code, Status::HoldsInformation) || round == kReadyRounds)
            return code;
        kernel::sleep(kReadyPause);
    }
    return code;
}

bool isOurDevice(const char* name)
{
    return drivers::isOurDevice(self(), name);
}

/// The caller's record, once its length is right.
std::optional<Record> recordOf(u8* parm)
{
    if (parm == nullptr || readLittle(ConstRecord{parm, kParmSize}, kParmLengthOffset) != kParmSize)
        return std::nullopt;
    // A view of the caller's own memory, not a copy: what is written through it changes the
    // caller's record.
    return Record{parm, kParmSize};
}

void fillHeader(u8* header)
{
    const Common& common = shared();
    std::span<u8> bytes{header, header::kSize};
    // Writing starts at byte 2 because the first two bytes hold the header's length, which the
    // caller or ScanAreaEject has already set.
    ByteWriter writer{bytes.subspan(2)};
    writer.fill(8);
    // Resolutions are fractions with denominator 1, so 200 dpi goes out as 200 over 1 for each
    // axis. The number of lines cannot be given yet; getImage adds it at header::kLines when the
    // page ends.
    writer.writeU32(common.xResolution);
    writer.writeU32(1);
    writer.writeU32(common.xResolution);
    writer.writeU32(1);
    writer.writeU16(0);
    writer.writeU16(0);
    writer.writeU16(common.lineBytes);
    writer.writeU16(common.bits);
    writer.writeU16(common.compression);
    writer.writeU8(0);
    bytes[header::kDriverMark] = 0;
}

// How one getImage call ended. The two callers translate it differently: for ScanAreaEject a
// finished page is Ok and a full buffer MoreData, while for ScanGetData a full buffer is Ok and a
// finished page NoDataPending.
enum class ImageOutcome : u8 { PageDone, BufferFull, PageFailed, Failed };

/// Reads into the caller's buffer until it is full or the page ends, which a short count tells.
ImageOutcome getImage(u32& count, void* buffer, u8* header)
{
    Common& common = shared();
    u8* const start = static_cast<u8*>(buffer);
    // The count comes in as the buffer's size and goes out as the bytes delivered. The size is
    // saved before the count is cleared, and because the count then grows round by round, it is
    // also right when a later round fails. A size of 0 skips the loop and gives BufferFull.
    const size_t total = count;
    count = 0;
    size_t offset = 0;
    while (offset < total) {
        // Built anew for each round. The descriptors point at one another inside this array, so it
        // has to stay in place until the read returns.
        std::array<BufferDescriptor, kMostDescriptors> list{};
        size_t pieces = 0;
        size_t asked = 0;
        for (; pieces < kMostDescriptors && offset + asked < total; ++pieces) {
            // Pieces end where the caller's 64 KB segments would, counted from the buffer's start.
            const size_t at = offset + asked;
            // For a buffer of 150,000 bytes the pieces are 65,536, 65,536 and 18,928 bytes long.
            const size_t length = std::min(total - at, kPieceSize - at % kPieceSize);
            list[pieces] = {nullptr, start + at, static_cast<u32>(length), 0};
            if (pieces > 0)
                list[pieces - 1].next = &list[pieces];
            asked += length;
        }
        std::array<u8, 4> moved{};
        // Only the descriptors in use are passed, so the length of the parameter block tells how
        // many there are.
        const u16 code = control(
            Function::Read,
            MutableBytes{reinterpret_cast<u8*>(list.data()), pieces * sizeof(BufferDescriptor)}, moved);
        if (isStatus(code, Status::PageFailed))
            return ImageOutcome::PageFailed;
        if (code != 0) {
            processDevError(code, Location::Read);
            return ImageOutcome::Failed;
        }
        // The device's count is capped at what was asked, so offset cannot run past total and the
        // next subtraction cannot wrap round.
        const u32 transferred = std::min<u32>(ByteReader{moved}.readU32(), static_cast<u32>(asked));
        count += transferred;
        offset += transferred;
        // A full transfer does not show whether the page is over. If a page of 65,536 bytes meets
        // a buffer of the same size, this call ends with BufferFull, and a following one that
        // receives 0 bytes finds the end of the page.
        if (transferred == asked)
            continue;

        std::array<u8, 2> lines{};
        // The line count is known only now. A failure here is recorded but does not spoil the
        // page, whose data has already arrived. Callers of ScanGetData may pass no header, and
        // then the count is dropped.
        if (const u16 linesCode = control(Function::Lines, {}, lines); linesCode != 0)
            processDevError(linesCode, Location::Lines);
        else if (header != nullptr)
            std::memcpy(header + header::kLines, lines.data(), lines.size());
        // With a feeder in use, its state after the page decides whether the page counts as done,
        // even though all of its data has been read.
        if (common.feederMode != static_cast<u16>(FeederMode::None)) {
            std::array<u8, 2> word{0, 0};
            const u16 feeder = control(Function::FeederStatus, {}, word);
            if (isStatus(feeder, Status::PageFailed))
                return ImageOutcome::PageFailed;
            if (feeder != 0) {
                processDevError(feeder, Location::FeederAfter);
                return ImageOutcome::Failed;
            }
        }
        return ImageOutcome::PageDone;
    }
    return ImageOutcome::BufferFull;
}

// An empty result means go on; otherwise the value is the finished answer, which the entry returns
// unchanged.
std::optional<u32> refusedUnstarted()
{
    return drivers::refusedUnstarted(self());
}

// Works like refusedUnstarted, for the entries that need an open device and its handle.
std::optional<u32> refusedHandle(u32 handle)
{
    return drivers::refusedHandle(self(), handle);
}

} // namespace
} // namespace lumaris::drivers::page

using namespace lumaris;
using namespace lumaris::drivers;
using namespace lumaris::drivers::page;

extern "C" u32 ScanInit()
{
    Instance& instance = self();
    // Tested before the trace is set up, so a repeated call neither starts the trace again nor
    // writes an event.
    if (instance.started)
        return answer(ScanCode::AlreadyStarted);
    // Has to come before the Traced object, which writes its first event on construction.
    QOTraceInit(kTraceName);
    const Traced traced{kEvInit, "ScanInit", {}};
    return startScanner<Common>(instance);
}

extern "C" u32 ScanQueryDevNames(char* buffer, u16 length)
{
    const Traced traced{kEvQueryDevNames, "ScanQueryDevNames", {tracePointer(buffer), traceNumber(length)}};
    return queryDeviceNames(self(), buffer, length);
}

extern "C" u32 ScanQueryInfo(const char* device, u16 id, u16* value)
{
    const Traced traced{
        kEvQueryInfo, "ScanQueryInfo", {tracePointer(device), traceNumber(id), tracePointer(value)}};
    return queryInformation(self(), device, id, value);
}

extern "C" u32 ScanSetEnv(const char* device, u16 id, u16* value)
{
    const Traced traced{
        kEvSetEnv, "ScanSetEnv", {tracePointer(device), traceNumber(id), tracePointer(value)}};
    return setEnvironment(self(), device, id, value);
}

/// The dialog runs without help, and the record says why.
void recordNoHelp(u32 code)
{
    // The answer that fail returns is dropped on purpose: the dialog carries on, and only the
    // record is wanted.
    fail(ScanCode::SystemFailure, Message::WindowFailed, Location::Help, ErrorType::Window, code);
}

extern "C" u32 ScanParmsDlg(const char* device, u8* parm)
{
    const Traced traced{kEvParmsDlg, "ScanParmsDlg", {tracePointer(device), tracePointer(parm)}};
    if (const auto refused = refusedUnstarted())
        return *refused;
    if (device == nullptr || parm == nullptr)
        return fail(ScanCode::BadArgument, Message::BadArgument, Location::Dialog);
    if (!isOurDevice(device))
        return fail(ScanCode::UnknownDevice, Message::UnknownDevice, Location::Dialog);
    // A length of 0 marks a record that was never filled. It gets the defaults, including the
    // right length, and must get them before the check below, which would otherwise refuse it.
    if (readLittle(ConstRecord{parm, kParmSize}, kParmLengthOffset) == 0)
        fillDefaults(Record{parm, kParmSize});
    if (!recordOf(parm))
        return fail(ScanCode::BadArgument, Message::BadRecord, Location::Dialog);
    using ResourcesEntry = const win::Resources*();
    // The dialogs live in the resource module and are reached through its exported entry. A
    // missing entry and one that returns null are handled alike.
    const auto entry = self().resources.entry<ResourcesEntry>(dialog::kResourcesEntry);
    const win::Resources* resources = entry ? (*entry)() : nullptr;
    if (resources == nullptr)
        return fail(ScanCode::SystemFailure, Message::WindowFailed, Location::Dialog, ErrorType::Window);
    // Runs modal, so the call returns only when the user has ended the dialog. The record is the
    // caller's own memory, and OK or save-as writes straight into it.
    const int chosen = runSettingsDialog(*resources, win::kDesktop.activeChild(), Record{parm, kParmSize},
                                         self().saveAs, recordNoHelp);
    if (chosen == dialog::kOk)
        return answer(ScanCode::Ok);
    if (chosen == dialog::kSaveAs)
        return answer(ScanCode::SavedAs);
    if (chosen == dialog::kCancel)
        return answer(ScanCode::DialogCancelled);
    // Both kFailed and win::kDialogFailed end here, with the window system's last error as the
    // extended code.
    return fail(ScanCode::SystemFailure, Message::WindowFailed, Location::Dialog, ErrorType::Window,
                lumaris::toNumber(win::lastError()));
}

extern "C" u32 ScanSetParm(const char* device, u8* parm, u16 id, void* value)
{
    const Traced traced{kEvSetParm,
                        "ScanSetParm",
                        {tracePointer(device), tracePointer(parm), traceNumber(id), tracePointer(value)}};
    if (const auto refused = refusedUnstarted())
        return *refused;
    // Only Defaults does without a value; the other ids read through the pointer.
    if (parm == nullptr || (value == nullptr && id != static_cast<u16>(ParmId::Defaults)))
        return fail(ScanCode::BadArgument, Message::BadArgument, Location::SetParm);
    if (!isOurDevice(device))
        return fail(ScanCode::UnknownDevice, Message::UnknownDevice, Location::SetParm);
    // Defaults is let through with a record of whatever length, since it is the call that makes a
    // raw block into a valid record.
    if (id != static_cast<u16>(ParmId::Defaults) && !recordOf(parm))
        return fail(ScanCode::BadArgument, Message::BadRecord, Location::SetParm);
    // The caller's number may lie outside ParmId; setParameter then finds no case for it and
    // answers UnknownId.
    switch (setParameter(Record{parm, kParmSize}, static_cast<ParmId>(id), value)) {
    case SetOutcome::Ok:
        return answer(ScanCode::Ok);
    case SetOutcome::BadValue:
        return fail(ScanCode::BadArgument, Message::BadArgument, Location::SetParm);
    case SetOutcome::UnknownId:
        break;
    }
    return fail(ScanCode::UnknownInfoId, Message::UnknownParameter, Location::SetParm);
}

extern "C" u32 ScanQueryParm(u8* parm, u16 id, void* value)
{
    const Traced traced{
        kEvQueryParm, "ScanQueryParm", {tracePointer(parm), traceNumber(id), tracePointer(value)}};
    if (const auto refused = refusedUnstarted())
        return *refused;
    const auto record = recordOf(parm);
    if (!record)
        return fail(ScanCode::BadArgument, Message::BadRecord, Location::QueryParm);
    // A null value and an unknown id give the same BadArgument here, whereas ScanSetParm answers
    // an unknown id with UnknownInfoId.
    if (value == nullptr || !queryParameter(*record, static_cast<ParmId>(id), value))
        return fail(ScanCode::BadArgument, Message::BadArgument, Location::QueryParm);
    return answer(ScanCode::Ok);
}

extern "C" u32 ScanQueryCLT(u8* parm, u8* table)
{
    const Traced traced{kEvQueryClt, "ScanQueryCLT", {tracePointer(parm), tracePointer(table)}};
    if (const auto refused = refusedUnstarted())
        return *refused;
    // The depth is the one ScanSetState last stored, not the one in parm, which is only tested for
    // null. The table needs three bytes per entry: 6, 48 or 768 bytes for 1, 4 or 8 bits.
    const u16 bits = shared().bits;
    if (parm == nullptr || table == nullptr || (bits != 1 && bits != 4 && bits != 8))
        return fail(ScanCode::BadArgument, Message::BadArgument, Location::QueryClt);
    // The step spreads the greys so that the last entry is 255 at each depth: 1 × 255, 15 × 17 and
    // 255 × 1. At 4 bits, entry 3 becomes 51, 51, 51.
    const u32 step = bits == 1 ? 255 : bits == 4 ? 17 : 1;
    for (u32 i = 0; i < (1U << bits); ++i)
        std::memset(table + i * 3, static_cast<int>(i * step), 3);
    return answer(ScanCode::Ok);
}

extern "C" u32 ScanOpen(const char* device, u32 timeout, u32* handle)
{
    const Traced traced{
        kEvOpen, "ScanOpen", {tracePointer(device), traceNumber(timeout), tracePointer(handle)}};
    // An empty result means the device is open and the handle given; otherwise it is the answer to
    // pass on.
    if (const auto refused = openScanner(self(), device, timeout, handle))
        return *refused;
    // A scanner that does not become ready stays owned: the caller closes it.
    if (const u16 code = testReady(); code != 0) {
        processDevError(code, Location::OpenReady);
        return answer(ScanCode::SystemFailure);
    }
    return answer(ScanCode::Ok);
}

extern "C" u32 ScanSetState(u32 handle, u8* parm)
{
    const Traced traced{kEvSetState, "ScanSetState", {traceNumber(handle), tracePointer(parm)}};
    if (const auto refused = refusedHandle(handle))
        return *refused;
    const auto record = recordOf(parm);
    if (!record)
        return fail(ScanCode::BadArgument, Message::BadRecord, Location::SetState);
    Record bytes = *record;
    QOTrace(kEvSetState, {traceText("WinData"), traceBytes(parm + kWindowStart, kTracedWindowBytes)});
    const u8 bits = bytes[field::kBits];
    // The compression sent depends on the depth: bilevel takes the remembered choice, grey goes
    // uncompressed. The choice itself stays in kBilevelCompression, so it outlives a change to
    // grey and back. This writes into the caller's record and must precede the copy of the window
    // further down.
    bytes[field::kCompression] = bits == 1 ? bytes[field::kBilevelCompression] : u8{0};

    constexpr std::array<ScanCompression, 4> kHeaderCompression{
        ScanCompression::None, ScanCompression::Group3OneDimensional, ScanCompression::Group3TwoDimensional,
        ScanCompression::Group4};
    Common& common = shared();
    const u32 width = readBig(bytes, field::kWidth, 4);
    common.xResolution = static_cast<u16>(readBig(bytes, field::kXResolution, 2));
    common.bits = bits;
    // The window's compression byte is the index into the table, and the mask keeps it within the
    // four entries.
    common.compression = toNumber16(kHeaderCompression[bytes[field::kCompression] & 3]);
    // A width of 1,696 pels gives 212 bytes at 1 bit, 848 at 4 bits and 1,696 at 8 bits.
    common.lineBytes = static_cast<u16>(bits == 1 ? width / 8 : bits == 4 ? width / 2 : width);
    common.feederMode = bytes[field::kFeederMode];

    // The device learns only whether the feeder is used. Modes 1 and 2 both send 1; their
    // difference matters in ScanAreaEject, where it selects the answer for an empty feeder.
    std::array<u8, 2> feeder{static_cast<u8>(common.feederMode != 0 ? 1 : 0), 0};
    if (const u16 code = control(Function::SetFeeder, {}, feeder); code != 0) {
        processDevError(code, Location::SetStateFeeder);
        return answer(ScanCode::SystemFailure);
    }
    std::array<u8, kWindowSize> window{};
    // Taken from the record after the compression byte was settled above, so the device sees the
    // derived value.
    std::memcpy(window.data(), parm + kWindowStart, kWindowSize);
    if (const u16 code = control(Function::SetWindow, {}, window); code != 0) {
        processDevError(code, Location::SetStateWindow);
        return answer(ScanCode::SystemFailure);
    }
    return answer(ScanCode::Ok);
}

// Accepted for a valid handle, but the number goes only into the trace and nothing is sent to the
// device.
extern "C" u32 ScanSetSeqNum(u32 handle, u32 number)
{
    const Traced traced{kEvSetSeqNum, "ScanSetSeqNum", {traceNumber(handle), traceNumber(number)}};
    if (const auto refused = refusedHandle(handle))
        return *refused;
    return answer(ScanCode::Ok);
}

// Begins a page: prepares the header, checks the feeder, starts the device and reads the first
// part. What does not fit in the buffer is fetched with ScanGetData.
extern "C" u32 ScanAreaEject(u32 handle, u8** header, void* buffer, u32* count)
{
    const Traced traced{
        kEvAreaEject,
        "ScanAreaEject",
        {traceNumber(handle), tracePointer(header), tracePointer(buffer), tracePointer(count)}};
    if (const auto refused = refusedHandle(handle))
        return *refused;
    if (header == nullptr || count == nullptr)
        return fail(ScanCode::BadArgument, Message::BadArgument, Location::Eject);
    // Without a header from the caller one is allocated and handed back through the pointer, also
    // when a later step fails. Its first two bytes receive its length, low byte first, as a
    // caller's own header must have them.
    if (*header == nullptr) {
        auto made = kernel::allocateSegment(header::kSize);
        if (!made)
            return made.error() == Error::NoMemory
                       ? fail(ScanCode::NoMemory, Message::SystemFailure, Location::EjectHeader,
                              ErrorType::System, lumaris::toNumber(made.error()))
                       : failSystem(made.error(), Message::SystemFailure, Location::EjectHeader);
        *header = static_cast<u8*>(*made);
        (*header)[0] = static_cast<u8>(header::kSize);
        (*header)[1] = 0;
    } else if (((*header)[0] | (*header)[1] << 8) < static_cast<int>(header::kSize)) {
        // A header longer than kSize is accepted, but a shorter one would be overrun by
        // fillHeader.
        return fail(ScanCode::HeaderTooShort, Message::HeaderTooShort, Location::EjectHeader);
    }
    fillHeader(*header);

    const Common& common = shared();
    if (common.feederMode != static_cast<u16>(FeederMode::None)) {
        // The first byte is 1 before the page and 0 in getImage's check after it.
        std::array<u8, 2> word{1, 0};
        const u16 code = control(Function::FeederStatus, {}, word);
        // An empty feeder is not a fault of the device: the scan code depends on the mode, so the
        // caller can tell the two modes apart.
        if (isStatus(code, Status::NoPaper))
            return fail(common.feederMode == static_cast<u16>(FeederMode::ModeTwo)
                            ? ScanCode::FeederEmpty
                            : ScanCode::FeederEmptyModeOne,
                        Message::NoPaper, Location::EjectFeeder);
        if (isStatus(code, Status::PageFailed))
            return fail(ScanCode::PageFailed, Message::PageFailed, Location::EjectFeeder);
        if (code != 0)
            return fail(ScanCode::SystemFailure, Message::FeederFailed, Location::EjectFeeder,
                        ErrorType::System, code);
    }
    // Comes after the feeder check, so that no page is started when the feeder has no paper or
    // reports a failure.
    if (const u16 code = control(Function::Start); code != 0) {
        if (isStatus(code, Status::PageFailed))
            return answer(ScanCode::PageFailed);
        processDevError(code, Location::EjectStart);
        return answer(ScanCode::SystemFailure);
    }
    // The page has been started all the same; the caller can collect its data from the first byte
    // on with ScanGetData.
    if (buffer == nullptr) {
        *count = 0;
        return answer(ScanCode::Ok);
    }
    switch (getImage(*count, buffer, *header)) {
    case ImageOutcome::PageDone:
        return answer(ScanCode::Ok);
    case ImageOutcome::BufferFull:
        return answer(ScanCode::MoreData);
    case ImageOutcome::PageFailed:
        return answer(ScanCode::PageFailed);
    case ImageOutcome::Failed:
        break;
    }
    return answer(ScanCode::SystemFailure);
}

extern "C" u32 ScanGetData(u32 handle, void* buffer, u32* count, u8* header)
{
    const Traced traced{
        kEvGetData,
        "ScanGetData",
        {traceNumber(handle), tracePointer(buffer), tracePointer(count), tracePointer(header)}};
    if (const auto refused = refusedHandle(handle))
        return *refused;
    if (buffer == nullptr || count == nullptr)
        return fail(ScanCode::BadArgument, Message::BadArgument, Location::GetData);
    switch (getImage(*count, buffer, header)) {
    case ImageOutcome::PageDone:
        // This answer can come with data: the count holds the last bytes of the page, which the
        // caller must take before stopping.
        return answer(ScanCode::NoDataPending);
    case ImageOutcome::BufferFull:
        return answer(ScanCode::Ok);
    case ImageOutcome::PageFailed:
        return answer(ScanCode::PageFailed);
    case ImageOutcome::Failed:
        break;
    }
    return answer(ScanCode::SystemFailure);
}

// Refused outright, like the two entries below, without a look at the handle and without a trace
// event.
extern "C" u32 ScanArea(u32, u8**, void*, u32*)
{
    return answer(ScanCode::NotSupported);
}

extern "C" u32 ScanEndPage(u32)
{
    return answer(ScanCode::NotSupported);
}

extern "C" u32 ScanRestart(u32, u32)
{
    return answer(ScanCode::NotSupported);
}

// Only the handle is checked; no request goes to the device. ScanPause does the same.
extern "C" u32 ScanFlush(u32 handle)
{
    const Traced traced{kEvFlush, "ScanFlush", {traceNumber(handle)}};
    return refusedHandle(handle).value_or(answer(ScanCode::Ok));
}

extern "C" u32 ScanPause(u32 handle)
{
    const Traced traced{kEvPause, "ScanPause", {traceNumber(handle)}};
    return refusedHandle(handle).value_or(answer(ScanCode::Ok));
}

extern "C" u32 ScanReset(u32 handle)
{
    const Traced traced{kEvReset, "ScanReset", {traceNumber(handle)}};
    if (const auto refused = refusedHandle(handle))
        return *refused;
    // The values in Common are not touched by a reset and stay as ScanSetState left them.
    if (const u16 code = control(Function::Reset); code != 0) {
        processDevError(code, Location::Reset);
        return answer(ScanCode::SystemFailure);
    }
    // Blocks the calling thread for six seconds before the first test. With the pauses in
    // testReady the entry can take about ten seconds.
    kernel::sleep(kResetPause);
    if (const u16 code = testReady(); code != 0) {
        processDevError(code, Location::ResetReady);
        return answer(ScanCode::SystemFailure);
    }
    return answer(ScanCode::Ok);
}

extern "C" u32 ScanClose(u32 handle)
{
    const Traced traced{kEvClose, "ScanClose", {traceNumber(handle)}};
    if (const auto refused = refusedHandle(handle))
        return *refused;
    return closeScanner(self());
}

extern "C" u32 ScanLastError(char* buffer, u16 length)
{
    const Traced traced{kEvLastError, "ScanLastError", {tracePointer(buffer), traceNumber(length)}};
    return giveLastError(self(), buffer, length);
}

extern "C" u32 ScanFree()
{
    const Traced traced{kEvFree, "ScanFree", {}};
    // Closing the device is passed as a callback. It needs no capture because self() finds the
    // instance.
    return freeScanner(self(), [] { return self().device.close(); });
}

// QORNPS: the Scan* entries for the photo scanner, whose area is at most 4 by 6 inches, reached as the
// device "POLRD$" through generic controls of category 128. It scans 8-bit grey or 24-bit colour at 125,
// 250 or 500 dots per inch. Every line comes from the device three times as wide as the pels; a grey page
// keeps the first third. Lines come in pairs, so a request that ends inside a pair keeps the rest of it
// in the common segment for the next call.
//
// Per process: whether the driver is started, the device opened here, the last error and whether the
// last device error was one the page can recover from. Shared by all processes: the common segment with
// the wait line, what ScanSetState derived and the page in progress.
#include "drivers/common/scan_frame.h"
#include "drivers/common/trace.h"
#include "drivers/photo-scanner/dialog.h"
#include "drivers/photo-scanner/dialog_ids.h"
#include "drivers/photo-scanner/messages.h"
#include "drivers/photo-scanner/record.h"
#include "platform/kernel/bytes.h"
#include "platform/kernel/device.h"
#include "platform/kernel/memory.h"
#include "platform/window/dialog.h"
#include "platform/window/queue.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

namespace lumaris::drivers::photo {
namespace {

using kernel::Error;

constexpr std::string_view kTraceName = "ps";
constexpr u16 kCommonLimit = 12'800;
constexpr u16 kNamesLength = 12;

constexpr u16 kCategory = 128;
enum class Function : u16 { SetWindow = 1, Read = 2, ErrorInfo = 4, Status = 5, Reset = 6 };
// Codes below this are the system's own errors; from here on the device has reported something,
// and issueCommand asks it for details.
constexpr u16 kDeviceBase = kernel::kDeviceStatus;
constexpr u8 kStatusSuccess = 1;
constexpr size_t kErrorInfoSize = 32;
constexpr size_t kStatusSize = 32;
constexpr size_t kStatusByte = 13;
constexpr u8 kImageReady = 0x01;

constexpr size_t kCommandSize = 14;
constexpr u8 kMoreFollows = 0x40;
constexpr size_t kPieceSize = 0x10000;
constexpr size_t kMostDescriptors = 12;
// The most that one read can describe: 12 pieces of 65,536 bytes, or 786,432. readImage sizes its
// batches by it, which keeps readLines within its descriptor list.
constexpr size_t kBatchBytes = kPieceSize * kMostDescriptors;
/// Two device lines of the widest page, 2,000 pels of three bytes.
constexpr size_t kCarrySize = 12'000;
/// What a failed read answers when the page can recover from it.
constexpr u32 kRecoverable = 15;
constexpr u32 kFailed = 1;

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
    kEvQueryClt = 2'816,
    kEvQueryDevNames = 3'072,
    kEvQueryInfo = 3'328,
    kEvQueryParm = 3'584,
    kEvReset = 3'840,
    kEvSetParm = 4'352,
    kEvSetEnv = 4'352,
    kEvSetState = 4'608,
    kEvInternal = 5'632,
};

/// What ScanSetState derived and the page in progress; shared, as the device is.
struct Common {
    DriverCommon queue;
    u16 carried; ///< bytes of `carry` that the next request gets first
    std::array<u8, kCarrySize> carry;
    u32 resolution;
    u32 bits;
    u32 pels;
    u32 lines;
    // Bytes of the page, as the caller receives them, that are still to be delivered. Those
    // waiting in `carry` are included. At 0, ScanGetData has nothing to give.
    u32 bytesLeft;
    u32 linesRead; ///< device lines of the page read so far
};
// `carry` alone takes 12,000 of the 12,800 bytes, so all the other fields have to share the
// remaining 800.
static_assert(sizeof(Common) <= kCommonLimit);

/// A buffer descriptor of the read function: native, for the device reads in this process's memory.
struct BufferDescriptor {
    // The next piece of the same read; null ends the chain.
    BufferDescriptor* next;
    void* piece;
    u32 length;
    u32 unused;
};

constexpr std::array<u16, 4> kInfo{kParmSize, kNamesLength, 8, header::kSize};

constexpr ScanSetup kSetup{
    .library = "QORNPS",
    .resources = "QORNPSRE",
    .deviceName = "POLAROID-1",
    .device = "POLRD$",
    .commonRequest = 12'136,
    .commonLimit = kCommonLimit,
    .neverOpened = 0x12345678,
    .namesLength = kNamesLength,
    .info = kInfo,
    .sites = standardSites<Message, Location>({}),
    .traceFailure = traceFailureUnder<kEvInternal>,
    .traceQueue = traceQueueUnder<kEvInternal>,
    .wordError = lastErrorText,
    .errorGivenOnce = false,
    .anchorTries = 10,
    // The scanner queues a process behind itself.
    .refusesSecondOpen = false,
    .freeKeepsResources = true,
};

struct Instance : ScanFrame {
    Instance() : ScanFrame(kSetup) {}
    /// Whether the last device error leaves the page lost.
    bool unrecoverable = false;
};

// The one Instance of this process, built on the first call.
Instance& self()
{
    static Instance instance;
    return instance;
}

// Needs the common segment to be attached. The entries that come here call refusedHandle first.
Common& shared()
{
    return *static_cast<Common*>(self().segment);
}

/// Writes the entry's event and, on leaving, its "Exit".
class Traced : public TracedEntry {
public:
    // Has to be a named local in the entry, so that it lives until the return; a temporary would
    // write the exit at once.
    Traced(Event event, std::string_view name, std::initializer_list<TraceItem> arguments)
        : TracedEntry(event, kEvInternal, name, arguments)
    {}
};

// Records the error and gives back the entry's answer, so a caller can refuse in a single return
// statement. `extended` carries the system or device code behind the failure and stays 0 for
// errors that the driver finds itself.
u32 fail(ScanCode code, Message message, Location location, ErrorType type = ErrorType::Internal,
         u32 extended = 0)
{
    return drivers::fail(self(), code, siteOf(message, location), type, extended);
}

std::optional<u32> refusedUnstarted()
{
    return drivers::refusedUnstarted(self());
}

std::optional<u32> refusedHandle(u32 handle)
{
    return drivers::refusedHandle(self(), handle);
}

/// Reads what the device says of its last error: the page survives only some of them.
void processDevError(Location location)
{
    // Starts as zeros, and the result of the control call is not consulted: if nothing is filled
    // in, `kind` is 0 and the page counts as lost.
    std::array<u8, kErrorInfoSize> information{};
    self().device.control(kCategory, static_cast<u16>(Function::ErrorInfo), {}, information);
    QOTrace(kEvInternal, {traceText("ErrorInfo"), traceBytes(information.data(), kErrorInfoSize)});
    const u16 kind = static_cast<u16>(information[0] | information[1] << 8);
    const char reason = static_cast<char>(information[7]);
    // Only kind 3 with one of these four reasons leaves the page recoverable. Bytes 3 and 0 at the
    // start with '7' at offset 7, for example, clear the flag, and a failed read then answers
    // kRecoverable.
    self().unrecoverable = !(kind == 3 && (reason == '1' || reason == '7' || reason == '8' || reason == '9'));
    fail(ScanCode::SystemFailure, Message::DeviceError, location, ErrorType::Device,
         static_cast<u16>(information[4] | information[5] << 8));
}

/// 0, or 1 after a failure that is recorded.
u32 issueCommand(Function function, Location location, MutableBytes parameters = {}, MutableBytes data = {})
{
    // The result is sorted three ways: 0 is success, a code below kDeviceBase is a refusal by the
    // system, and the rest sends processDevError to the device for the cause. When 1 is returned,
    // fail has already been called, so callers need only answer with a code.
    const u16 code = self().device.control(kCategory, static_cast<u16>(function), parameters, data);
    if (code == 0)
        return 0;
    if (code < kDeviceBase) {
        // The system's refusal is no page that the scanner could not read.
        self().unrecoverable = true;
        fail(ScanCode::SystemFailure, Message::SystemFailure, location, ErrorType::System, code);
        return kFailed;
    }
    processDevError(location);
    // The low byte of a device code can still say success. processDevError may have marked the
    // page as lost by then, so the flag is cleared before 0 is returned.
    if ((code & 0xFF) == kStatusSuccess) {
        self().unrecoverable = false;
        return 0;
    }
    return kFailed;
}

bool isOurDevice(const char* name)
{
    return drivers::isOurDevice(self(), name);
}

/// Whether the record is one of this scanner's.
bool verified(const u8* parm)
{
    // The extents have the same limits as the dialog's bars. The resolution test is what lets
    // resolutionOf index kResolutions, so a record has to pass here before its values are
    // converted.
    const u16 width = read16(parm, field::kWidth);
    const u16 height = read16(parm, field::kHeight);
    return read16(parm, kParmLengthOffset) == kParmSize && parm[field::kResolution] < kResolutions.size() &&
           width >= 2 && width <= 40 && height >= 2 && height <= 60 && read16(parm, field::kUnit) <= 1 &&
           parm[field::kColour] <= 1;
}

std::optional<u32> refusedRecord(const u8* parm, Location location)
{
    if (verified(parm))
        return std::nullopt;
    return fail(ScanCode::BadArgument, Message::BadRecord, location);
}

void fillDefaults(u8* parm)
{
    // Clears from the left edge to the end of the record, then sets what is not zero: an area of 4
    // by 4 inches, code 2 for 125 dpi, and colour. Clearing later would wipe those values again.
    std::memset(parm + field::kLeft, 0, kParmSize - field::kLeft);
    write16(parm, kParmLengthOffset, kParmSize);
    write16(parm, field::kCallersFirstWord, 0);
    write16(parm, field::kWidth, 40);
    write16(parm, field::kHeight, 40);
    parm[field::kResolution] = 2;
    parm[field::kColour] = 1;
}

u32 resolutionOf(const u8* parm)
{
    return kResolutions[parm[field::kResolution]];
}

/// Tenths of an inch in pels, at least 1.
u32 pelsOf(u16 tenths, u32 dpi)
{
    // Multiplying first keeps the fraction until the end: 13 tenths at 125 dpi are 1,625 / 10 =
    // 162 pels, while 125 / 10 first would give 156.
    return std::max<u32>(tenths * dpi / 10, 1);
}

/// An offset down the page in pels: odd, at least 1.
u32 oddPelsOf(u16 tenths, u32 dpi)
{
    // At 250 dpi, 10 tenths give 250, which becomes 249. Zero must skip the decrement, where it
    // would wrap around, and is raised to 1 at the end.
    u32 pels = tenths * dpi / 10;
    if (pels % 2 == 0 && pels > 0)
        --pels;
    return std::max<u32>(pels, 1);
}

/// The width in pels: whole bytes of pels, at least 8.
u32 widthOf(u16 tenths, u32 dpi)
{
    // 40 tenths at 125 dpi are 500 pels, cut to 496. ScanSetState relies on the multiple of 8 when
    // it divides the line by 8.
    return std::max<u32>(tenths * dpi / 10 / 8 * 8, 8);
}

/// The height in lines: an even number, at least 2.
u32 heightOf(u16 tenths, u32 dpi)
{
    // Lines arrive in pairs, so an odd one is dropped: 2 tenths at 125 dpi are 25 lines, of which
    // 24 count. readImage depends on this, since it reads whole pairs up to the end of the page.
    return std::max<u32>(tenths * dpi / 10 / 2 * 2, 2);
}

// Stores the value as 16 bits in two's complement, low byte first whatever the host's order: -13
// becomes F3 FF.
void writeWord(std::span<u8, kCommandSize> block, size_t at, i32 value)
{
    const auto word = static_cast<u16>(static_cast<i16>(value));
    block[at] = static_cast<u8>(word);
    block[at + 1] = static_cast<u8>(word >> 8);
}

u32 deviceLineBytes()
{
    return shared().pels * 3;
}

// What the caller gets per line: 496 pels make 496 bytes in grey and 1,488 in colour. In colour
// this equals deviceLineBytes, and copyLines tells the two modes apart by that.
u32 lineBytes()
{
    return shared().pels * shared().bits / 8;
}

/// Reads `lines` device lines into `into` with function 2; 0, kRecoverable or kFailed.
u32 readLines(u8* into, u32 lines, bool first)
{
    Common& common = shared();
    std::array<u8, kCommandSize> block{};
    // Minus the number of line pairs: 2 lines give -1, 10 lines give -5. `lines` has to be even
    // and at least 2.
    writeWord(block, 6, -(((static_cast<i32>(lines) - 2) >> 1) + 1));
    writeWord(block, 8, first ? 1 : 0);
    // Computed before linesRead advances. In a page of 500 lines with 400 read, a batch of 100 is
    // the last and leaves the bit clear; a batch of 50 sets it.
    block[10] = common.linesRead + lines < common.lines ? kMoreFollows : u8{0};
    const size_t total = size_t{lines} * deviceLineBytes();
    std::array<BufferDescriptor, kMostDescriptors> list{};
    size_t pieces = 0;
    // Cuts the target into pieces and chains them: 150,000 bytes give two of 65,536 and one of
    // 18,928. The links point into `list` itself, so the array must stay in place until the
    // command returns.
    for (size_t at = 0; at < total; at += kPieceSize, ++pieces) {
        list[pieces] = {nullptr, into + at, static_cast<u32>(std::min(kPieceSize, total - at)), 0};
        if (pieces > 0)
            list[pieces - 1].next = &list[pieces];
    }
    const u32 issued = issueCommand(
        Function::Read, Location::Read,
        MutableBytes{reinterpret_cast<u8*>(list.data()), pieces * sizeof(BufferDescriptor)}, block);
    // The flag comes from the command just issued, so it is read before another one can change it.
    if (issued != 0)
        return self().unrecoverable ? kFailed : kRecoverable;
    // Advances after a success only, so a failed read does not move the position in the page.
    common.linesRead += lines;
    return 0;
}

/// Copies the output of `lines` device lines: grey keeps the first third of each.
void copyLines(const u8* from, u32 lines, u8* to)
{
    const u32 out = lineBytes();
    if (out == deviceLineBytes()) {
        std::memcpy(to, from, size_t{lines} * out);
        return;
    }
    for (u32 line = 0; line < lines; ++line)
        std::memcpy(to + size_t{line} * out, from + size_t{line} * deviceLineBytes(), out);
}

/// Delivers `count` bytes of the page into `buffer`; 0, kRecoverable or kFailed.
u32 readImage(u32 count, u8* buffer)
{
    // The buffer is filled in three stages: bytes carried over, whole pairs in batches, then part
    // of one more pair. Callers limit `count` to the bytes left first, which keeps the reads
    // inside the page.
    Common& common = shared();
    // What the last request left of its pair of lines comes first.
    const u32 carried = std::min<u32>(common.carried, count);
    std::memcpy(buffer, common.carry.data(), carried);
    // The remainder moves to the front, where the next request begins. Source and target can
    // overlap, hence memmove.
    std::memmove(common.carry.data(), common.carry.data() + carried, common.carried - carried);
    common.carried = static_cast<u16>(common.carried - carried);
    common.bytesLeft -= carried;
    u32 delivered = carried;

    const u32 out = lineBytes();
    const u32 device = deviceLineBytes();
    // Even, so that a batch does not split a pair. Device lines of 1,488 bytes give 528 per batch;
    // lines of 6,000 give 131, cut to 130.
    const u32 batchLines = static_cast<u32>(kBatchBytes / device) / 2 * 2;
    // Leaves less than one pair for the last stage: 5,000 bytes at 496 per line are 10 lines with
    // 40 bytes over.
    u32 wholeLines = (count - delivered) / out / 2 * 2;
    // Belongs to this request, not to the page: a later ScanGetData starts with true again and
    // asks for no status before its first batch.
    bool first = true;
    while (wholeLines > 0) {
        const u32 lines = std::min(wholeLines, batchLines);
        // A device that has no image ready gives none: the page is not made of black lines.
        if (!first) {
            std::array<u8, kStatusSize> status{};
            if (issueCommand(Function::Status, Location::Status, {}, status) != 0)
                return kFailed;
            // A clear bit is no error to issueCommand, so it is recorded here, with the status
            // byte as the extended code.
            if ((status[kStatusByte] & kImageReady) == 0) {
                fail(ScanCode::SystemFailure, Message::DeviceError, Location::Status, ErrorType::Device,
                     status[kStatusByte]);
                return kFailed;
            }
        }
        // Device lines need a buffer of their own, since grey ones arrive three times as long as
        // the room they have in `buffer`.
        std::vector<u8> batch(size_t{lines} * device);
        if (const u32 read = readLines(batch.data(), lines, first); read != 0)
            return read;
        first = false;
        copyLines(batch.data(), lines, buffer + delivered);
        delivered += lines * out;
        common.bytesLeft -= lines * out;
        wholeLines -= lines;
    }
    if (delivered == count)
        return 0;
    // The rest of the request ends inside a pair of lines: the pair's remainder waits for the next call.
    std::array<u8, kCarrySize> pair{};
    if (const u32 read = readLines(pair.data(), 2, false); read != 0)
        return read;
    copyLines(pair.data(), 2, common.carry.data());
    const u32 take = count - delivered;
    std::memcpy(buffer + delivered, common.carry.data(), take);
    // With 5,000 bytes asked for and 496 per line, 40 are taken from a pair of 992 and 952 are
    // carried. `take` lies between 1 and 2 * out - 1 here, so something is left over.
    common.carried = static_cast<u16>(2 * out - take);
    std::memmove(common.carry.data(), common.carry.data() + take, common.carried);
    // The carried bytes stay in bytesLeft, so ScanGetData still sees them as pending.
    common.bytesLeft -= take;
    return 0;
}

// The cause has been recorded by now; this only picks the code that tells the caller whether the
// page can be recovered.
u32 readAnswer(u32 read)
{
    if (read == 0)
        return answer(ScanCode::Ok);
    return answer(read == kRecoverable ? ScanCode::PageFailed : ScanCode::SystemFailure);
}

void fillHeader(u8* header)
{
    const Common& common = shared();
    std::span<u8> bytes{header, header::kSize};
    // Writing starts behind the first two bytes, and the order of the calls is the layout: one
    // added, dropped or moved shifts the fields after it.
    ByteWriter writer{bytes.subspan(2)};
    writer.fill(8);
    writer.writeU32(common.resolution);
    writer.writeU32(1);
    writer.writeU32(common.resolution);
    writer.writeU32(1);
    writer.writeU16(0);
    // The casts lose nothing: 60 tenths at 500 dpi make 3,000 lines, and 40 tenths make 2,000 pels
    // or at most 6,000 bytes.
    writer.writeU16(static_cast<u16>(common.lines));
    writer.writeU16(static_cast<u16>(lineBytes()));
    writer.writeU16(static_cast<u16>(common.bits));
    writer.writeU16(static_cast<u16>(ScanCompression::None));
    writer.writeU8(0);
    bytes[header::kDriverMark] = 0;
}

} // namespace
} // namespace lumaris::drivers::photo

using namespace lumaris;
using namespace lumaris::drivers;
using namespace lumaris::drivers::photo;

extern "C" u32 ScanInit()
{
    Instance& instance = self();
    // Tested before the trace and `unrecoverable` are set up, so a second start does not
    // initialise them again.
    if (instance.started)
        return answer(ScanCode::AlreadyStarted);
    // Has to precede the Traced object, which writes to the trace as soon as it is built.
    QOTraceInit(kTraceName);
    const Traced traced{kEvInit, "ScanInit", {}};
    instance.unrecoverable = false;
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
    // A length of 0 marks a record not filled in yet. The defaults set the length too, so it
    // passes the next test.
    if (read16(parm, kParmLengthOffset) == 0)
        fillDefaults(parm);
    // The length is enough here, where other entries call refusedRecord: the dialog brings the
    // remaining fields into range itself.
    if (read16(parm, kParmLengthOffset) != kParmSize)
        return fail(ScanCode::BadArgument, Message::BadRecord, Location::Dialog);
    using ResourcesEntry = const win::Resources*();
    const auto entry = self().resources.entry<ResourcesEntry>(dialog::kResourcesEntry);
    // A module without the entry, or an entry that gives null, is handled like a dialog that
    // failed to run.
    const win::Resources* resources = entry ? (*entry)() : nullptr;
    const int chosen = resources == nullptr ? win::kDialogFailed
                                            : runSettingsDialog(*resources, win::kDesktop.activeChild(), parm,
                                                                self().saveAs, recordNoHelp);
    if (chosen == dialog::kOk)
        return answer(ScanCode::Ok);
    if (chosen == dialog::kSaveAs)
        return answer(ScanCode::SavedAs);
    if (chosen == dialog::kCancel)
        return answer(ScanCode::DialogCancelled);
    // Reached for win::kDialogFailed and for the dialog's own kFailed.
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
    // Defaults is the one parameter that works without a value.
    if (parm == nullptr || (value == nullptr && id != static_cast<u16>(ParmId::Defaults)))
        return fail(ScanCode::BadArgument, Message::BadArgument, Location::SetParm);
    if (!isOurDevice(device))
        return fail(ScanCode::UnknownDevice, Message::UnknownDevice, Location::SetParm);
    const auto refuse = [](Message message = Message::NotSettable) {
        return fail(ScanCode::NotSettable, message, Location::SetParm);
    };
    switch (static_cast<ParmId>(id)) {
    case ParmId::Defaults:
        fillDefaults(parm);
        return answer(ScanCode::Ok);
    case ParmId::Resolution: {
        u32 ratio[4];
        // The value is two fractions of 32-bit numbers with a 16-bit unit behind them, at byte 16.
        // Copying makes no demand on its alignment.
        std::memcpy(ratio, value, sizeof ratio);
        u16 unit = 0;
        std::memcpy(&unit, static_cast<const u8*>(value) + sizeof ratio, 2);
        // A zero denominator is no resolution.
        if (unit != 0 || ratio[1] == 0 || ratio[3] == 0 || ratio[0] / ratio[1] != ratio[2] / ratio[3])
            return refuse();
        // Both fractions agree by now and no denominator is 0. The comparison is between whole
        // quotients, so 500 / 2 matches 250 / 1.
        const u32 dpi = ratio[0] / ratio[1];
        // 500 dots per inch are the dialog's to choose.
        if (dpi != kResolutions[1] && dpi != kResolutions[2])
            return refuse();
        parm[field::kResolution] = dpi == kResolutions[1] ? 1 : 2;
        return answer(ScanCode::Ok);
    }
    case ParmId::Bits: {
        u16 bits = 0;
        std::memcpy(&bits, value, 2);
        if (bits != 8 && bits != 24)
            return refuse();
        parm[field::kColour] = bits == 24 ? 1 : 0;
        return answer(ScanCode::Ok);
    }
    // Known parameters that cannot be set here, though ScanQueryParm answers them.
    case ParmId::Area:
    case ParmId::Compression:
    case ParmId::Feeder:
        return refuse();
    }
    // Reached by ids outside the enumeration. With no default in the switch, a compiler can warn
    // about a new enumerator that lacks a case.
    return refuse(Message::UnknownParameter);
}

extern "C" u32 ScanQueryParm(u8* parm, u16 id, void* value)
{
    const Traced traced{
        kEvQueryParm, "ScanQueryParm", {tracePointer(parm), traceNumber(id), tracePointer(value)}};
    if (const auto refused = refusedUnstarted())
        return *refused;
    if (parm == nullptr || value == nullptr)
        return fail(ScanCode::BadArgument, Message::BadArgument, Location::QueryParm);
    if (const auto refused = refusedRecord(parm, Location::QueryParm))
        return *refused;
    auto* out = static_cast<u8*>(value);
    const u32 dpi = resolutionOf(parm);
    switch (static_cast<ParmId>(id)) {
    case ParmId::Defaults: {
        const u32 one = 1;
        std::memcpy(out, &one, 4);
        return answer(ScanCode::Ok);
    }
    case ParmId::Resolution: {
        const u32 ratio[4] = {dpi, 1, dpi, 1};
        std::memcpy(out, ratio, sizeof ratio);
        write16(out, sizeof ratio, 0);
        return answer(ScanCode::Ok);
    }
    case ParmId::Bits:
        write16(out, 0, parm[field::kColour] == 1 ? 24 : 8);
        return answer(ScanCode::Ok);
    // Uses the same conversions as ScanSetState, so the answer is the size that the page will
    // have. The default record gives 1, 1, 496 and 500.
    case ParmId::Area:
        write16(out, 0, static_cast<u16>(pelsOf(read16(parm, field::kLeft), dpi)));
        write16(out, 2, static_cast<u16>(oddPelsOf(read16(parm, field::kTop), dpi)));
        write16(out, 4, static_cast<u16>(widthOf(read16(parm, field::kWidth), dpi)));
        write16(out, 6, static_cast<u16>(heightOf(read16(parm, field::kHeight), dpi)));
        return answer(ScanCode::Ok);
    case ParmId::Compression:
        write16(out, 0, static_cast<u16>(ScanCompression::None));
        return answer(ScanCode::Ok);
    case ParmId::Feeder:
        write16(out, 0, 0xFFFF);
        return answer(ScanCode::Ok);
    }
    return fail(ScanCode::BadArgument, Message::UnknownParameter, Location::QueryParm);
}

extern "C" u32 ScanQueryCLT(u8* parm, u8* table)
{
    const Traced traced{kEvQueryClt, "ScanQueryCLT", {tracePointer(parm), tracePointer(table)}};
    if (const auto refused = refusedUnstarted())
        return *refused;
    if (parm == nullptr || table == nullptr)
        return fail(ScanCode::BadArgument, Message::BadArgument, Location::QueryClt);
    if (const auto refused = refusedRecord(parm, Location::QueryClt))
        return *refused;
    // The table is for grey pels; a colour record is refused.
    if (parm[field::kColour] == 1)
        return fail(ScanCode::BadArgument, Message::BadArgument, Location::QueryClt);
    // Fills 768 bytes, which `table` must have room for. Entry i holds i three times: entry 5 puts
    // 5 into bytes 15 to 17.
    for (u32 i = 0; i < 256; ++i)
        std::memset(table + i * 3, static_cast<int>(i), 3);
    return answer(ScanCode::Ok);
}

extern "C" u32 ScanOpen(const char* device, u32 timeout, u32* handle)
{
    const Traced traced{
        kEvOpen, "ScanOpen", {tracePointer(device), traceNumber(timeout), tracePointer(handle)}};
    if (const auto refused = openScanner(self(), device, timeout, handle))
        return *refused;
    return answer(ScanCode::Ok);
}

extern "C" u32 ScanSetState(u32 handle, u8* parm)
{
    const Traced traced{kEvSetState, "ScanSetState", {traceNumber(handle), tracePointer(parm)}};
    if (const auto refused = refusedHandle(handle))
        return *refused;
    if (parm == nullptr)
        return fail(ScanCode::BadArgument, Message::BadArgument, Location::SetState);
    if (const auto refused = refusedRecord(parm, Location::SetState))
        return *refused;
    Common& common = shared();
    const u32 dpi = resolutionOf(parm);
    // The entries that read the page are given no record, so what they need of it is kept in the
    // common segment from here on.
    common.resolution = dpi;
    common.pels = widthOf(read16(parm, field::kWidth), dpi);
    common.lines = heightOf(read16(parm, field::kHeight), dpi);
    common.bits = parm[field::kColour] == 1 ? 24 : 8;
    // Drops a page in progress: ScanGetData answers NoDataPending until ScanAreaEject starts
    // another.
    common.bytesLeft = 0;
    common.carried = 0;

    // The same distance at each resolution: 48 pels at 500 dpi, 24 at 250 and 12 at 125 are all
    // 0.096 inch.
    const auto margin = static_cast<i32>(48 / (500 / dpi));
    const auto x = static_cast<i32>(pelsOf(read16(parm, field::kLeft), dpi));
    const auto y = static_cast<i32>(oddPelsOf(read16(parm, field::kTop), dpi));
    std::array<u8, kCommandSize> block{};
    // At 125 dpi with a left edge of 0, x is 1 and the margin 12, which gives 1 - 3 * 13 = -38.
    writeWord(block, 0, 1 - 3 * (x + margin));
    // y is odd, so the sum is even and the shift loses nothing: y = 1 with a margin of 12 gives 24
    // >> 1 = 12, and the word is -13.
    writeWord(block, 2, -(((y + 2 * margin - 1) >> 1) + 1));
    // Minus an eighth of the device line's bytes, exact because the width is a multiple of 8: 496
    // pels give 1,488 bytes and -186.
    writeWord(block, 4, -((static_cast<i32>(common.pels) * 3) >> 3));
    block[11] = parm[field::kResolution];
    block[12] = parm[field::kColour];
    if (issueCommand(Function::SetWindow, Location::SetStateWindow, block) != 0)
        return answer(ScanCode::SystemFailure);
    return answer(ScanCode::Ok);
}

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
    Common& common = shared();
    // Before any ScanSetState there is no page to speak of.
    if (common.pels == 0)
        return fail(ScanCode::BadArgument, Message::BadArgument, Location::Eject);
    if (*header == nullptr) {
        // The new header is handed over through *header and belongs to the caller from then on,
        // also when the read further down fails.
        auto made = kernel::allocateSegment(header::kSize);
        if (!made)
            return made.error() == Error::NoMemory
                       ? fail(ScanCode::NoMemory, Message::SystemFailure, Location::EjectHeader,
                              ErrorType::System, lumaris::toNumber(made.error()))
                       : fail(ScanCode::SystemFailure, Message::SystemFailure, Location::EjectHeader,
                              ErrorType::System, lumaris::toNumber(made.error()));
        *header = static_cast<u8*>(*made);
        // Written here because fillHeader leaves the length alone.
        write16(*header, header::kLength, header::kSize);
    } else if (read16(*header, header::kLength) < header::kSize) {
        return fail(ScanCode::HeaderTooShort, Message::HeaderTooShort, Location::EjectHeader);
    }
    fillHeader(*header);
    // An abandoned page's lines are not the next page's.
    common.carried = 0;
    // Restarts the count by which readLines recognises the last lines of the page.
    common.linesRead = 0;
    // The default record in colour gives 1,488 * 500 = 744,000 bytes.
    const u32 total = lineBytes() * common.lines;
    common.bytesLeft = total;
    // Without a buffer the call only asks for the size. bytesLeft already covers the whole page,
    // so ScanGetData can then fetch all of it.
    if (buffer == nullptr) {
        *count = total;
        return answer(ScanCode::Ok);
    }
    *count = std::min(*count, total);
    if (const u32 read = readImage(*count, static_cast<u8*>(buffer)); read != 0)
        return readAnswer(read);
    // Tells the caller to go on with ScanGetData. It goes through fail although the bytes asked
    // for were delivered.
    if (common.bytesLeft > 0)
        return fail(ScanCode::MoreData, Message::MoreData, Location::Eject);
    return answer(ScanCode::Ok);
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
    Common& common = shared();
    if (common.bytesLeft == 0) {
        *count = 0;
        return fail(ScanCode::NoDataPending, Message::NoDataPending, Location::GetData);
    }
    *count = std::min(*count, common.bytesLeft);
    // Answers Ok even if bytes remain, unlike ScanAreaEject. The caller finds the end by counting,
    // or by NoDataPending from the next call.
    return readAnswer(readImage(*count, static_cast<u8*>(buffer)));
}

namespace {

/// What the scanner does not offer, answered before any other test.
u32 unsupported()
{
    // Neither the handle nor the driver's start is looked at, so these entries give the same
    // refusal at any time.
    return fail(ScanCode::NotSupported, Message::NotSupported, Location::Unsupported);
}

} // namespace

extern "C" u32 ScanSetSeqNum(u32, u32)
{
    return unsupported();
}

extern "C" u32 ScanArea(u32, u8**, void*, u32*)
{
    return unsupported();
}

extern "C" u32 ScanEndPage(u32)
{
    return unsupported();
}

extern "C" u32 ScanFlush(u32)
{
    return unsupported();
}

extern "C" u32 ScanPause(u32)
{
    return unsupported();
}

extern "C" u32 ScanRestart(u32, u32)
{
    return unsupported();
}

extern "C" u32 ScanReset(u32 handle)
{
    const Traced traced{kEvReset, "ScanReset", {traceNumber(handle)}};
    if (const auto refused = refusedHandle(handle))
        return *refused;
    if (issueCommand(Function::Reset, Location::Reset) != 0)
        return answer(ScanCode::SystemFailure);
    // Forgotten only after the device has accepted the reset. The size and depth from ScanSetState
    // stay, so ScanAreaEject can follow directly.
    shared().bytesLeft = 0;
    shared().carried = 0;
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
    return freeScanner(self(), [] { return self().device.close(); });
}

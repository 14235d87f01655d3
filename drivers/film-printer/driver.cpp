// QORNPP: the Print* entries for the film printer, reached as the device "POLAR$" through generic
// controls of category 128. A page is one colour picture of at most 1,024 pels across, handed over in one
// PrintImageData call; the driver centres it in a frame of 1,024 pels by 500 lines, corrects its colours,
// keeps the frame as a chain of segments and hands the chain to the device at PrintEject.
//
// Per process: whether the driver is started, the printer opened here, the resource module, the error
// record, the colour tables and the frame. Shared by all processes: the common segment with the wait line.
#include "drivers/common/scan_interface.h"
#include "drivers/common/trace.h"
#include "drivers/common/wait_queue.h"
#include "drivers/film-printer/colour.h"
#include "drivers/film-printer/dialog.h"
#include "drivers/film-printer/dialog_ids.h"
#include "drivers/page-printer/printer.h"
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
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace lumaris::drivers::film {
namespace {

using kernel::Error;
using printer::PrintCode;

constexpr std::string_view kTraceName = "polaroid";
constexpr std::string_view kLibrary = "QORNPP";
constexpr std::string_view kResources = "QORNPPDG";
constexpr std::string_view kDeviceName = "POLAROID-VIP";
constexpr std::string_view kDevice = "POLAR$";
constexpr u16 kCommonLimit = 2'048;
// commonSegment() compares this with the limit and then asks for the full 2,048 bytes, which is
// why the assertion on Common tests the limit.
constexpr u16 kCommonRequest = 126;
// firstUse() stores this as the shared device handle, where it stays until the first successful
// open replaces it.
constexpr u32 kNeverOpened = 0x12345678;
// The 12 characters of the device name, its terminating zero and a second zero that ends the list.
constexpr u16 kNamesLength = 14;
constexpr u8 kAnchorTries = 10;
constexpr kernel::Milliseconds kAnchorPause = 500;

constexpr u16 kParmSize = 56;
// The block that goes to the device fills the end of the record, bytes 44 to 55. The scale word at
// 54 is its last two bytes, so a changed scale travels with the block in PrintSetState().
constexpr size_t kBlockAt = 44;
constexpr size_t kBlockSize = 12;
constexpr size_t kScaleAt = 54;
constexpr std::array<u8, kBlockSize> kDefaultBlock{0xFF, 0x02, 0x00, 0x0A, 0x01, 0x01,
                                                   0xF4, 0x04, 0x00, 0x00, 0x01, 0x00};

constexpr u16 kCategory = 128;
enum class Function : u16 { Print = 3, SetBlock = 5, Finish = 7 };
constexpr u16 kFinishCode = 3;

constexpr u32 kFramePels = 1'024;
constexpr u32 kFrameLines = 500;
constexpr u32 kLineBytes = kFramePels * 3;
// A full segment holds 20 * 3,072 = 61,440 bytes, and the 500 lines make 25 of them.
constexpr u32 kLinesPerSegment = 20;

/// The film's resolution across and down.
constexpr u32 kAcross = 252;
constexpr u32 kDown = 160;

// The numbers are also the ids under which PrintLastError() looks up the texts in the resource
// module, so they must match that module.
enum class Message : u16 {
    Busy = 16,
    AlreadyStarted = 17,
    DialogEnded = 19,
    TextCut = 20,
    UnknownDevice = 23,
    BadHandle = 24,
    UnknownId = 25,
    BadArgument = 26,
    TooSmall = 27,
    NotStarted = 30,
    NoErrorRecorded = 32,
    QueueFull = 33,
    NotSettable = 34,
    SystemFailure = 36,
    NoCommonSegment = 37,
    WindowFailed = 38,
};

/// Who says what a failure's code is.
enum class Kind : u16 { Driver = 256, System = 512, Window = 768 };

/// The routines' numbers: each failing step's id is the routine's times 128 plus the step's.
enum Routine : u16 {
    kInit = 1,
    kOpen,
    kParmsDlg,
    kSetParm,
    kSetState,
    kImageData,
    kEject,
    kReset,
    kClose,
    kFree,
    kQueryDevNames,
    kQueryInfo,
    kQueryParm,
    kLastError,
    // This and the next are helpers, not entries. control() uses the calling routine's number as
    // its step: a system failure under PrintEject() gets the id 16 * 128 + 7 = 2055.
    kControl = 16,
    kAllocation,
};
// Added to the routine's number for the exit event: PrintOpen() enters as 2 and leaves as 258.
// Routine numbers must stay below 256 to keep the two ranges apart.
constexpr u16 kExitEvent = 256;

// One record per process. A later failure replaces it, and the checks at the start of most entries
// clear it.
struct ErrorRecord {
    bool valid = false;
    Message message = Message::SystemFailure;
    u16 id = 0;
    Kind kind = Kind::Driver;
    u32 code = 0;
};

/// A segment of the frame as the device walks it: native, for the device reads this process's memory.
struct Node {
    // Null in the last node. The node and its data are separate segments, and freeFrame() has to
    // free both.
    Node* next;
    u8* data;
    u32 length;
    u32 unused;
};

struct Common {
    DriverCommon queue;
};
static_assert(sizeof(Common) <= kCommonLimit);

// The state of one process. The common pointer and the resources are usable only while started is
// true, and the device only while openedHere is true. head and tail are both null or both set.
struct Instance {
    bool started = false;
    Common* common = nullptr;
    kernel::Module resources;
    bool saveAs = false;
    kernel::Device device;
    bool openedHere = false;
    ErrorRecord error;
    ColourTables tables{};
    Node* head = nullptr;
    Node* tail = nullptr;
};

Instance& self()
{
    static Instance instance;
    return instance;
}

u32 answer(PrintCode code)
{
    return static_cast<u32>(code);
}

// Records the failure and hands the code back, so that callers can return it in one expression.
// Step 4 of PrintOpen() gets the id 2 * 128 + 4 = 260, which PrintLastError() shows as 104 in
// hexadecimal.
u32 fail(PrintCode code, Message message, Routine routine, u16 step, Kind kind = Kind::Driver,
         u32 extended = 0)
{
    self().error = {true, message, static_cast<u16>(routine * 128 + step), kind, extended};
    return answer(code);
}

u32 failSystem(Error error, Routine routine, u16 step)
{
    return fail(PrintCode::SystemFailure, Message::SystemFailure, routine, step, Kind::System,
                lumaris::toNumber(error));
}

/// Writes the entry's event and the exit's with the answer; a trace that fails fails the entry.
class Traced {
public:
    Traced(Routine routine, std::initializer_list<TraceItem> arguments) : routine_(routine)
    {
        // A failure is only remembered here. The entry still does its work, and the answer changes
        // when the result passes through the call operator.
        if (isTracing())
            failed_ = QOTrace(routine, arguments) != 0;
    }

    u32 operator()(u32 result)
    {
        // QOTrace() stands before the or, so the exit event is attempted even when the entry's
        // event failed.
        if (isTracing())
            failed_ = QOTrace(static_cast<u16>(kExitEvent + routine_), {traceNumber(result)}) != 0 || failed_;
        return failed_ ? answer(PrintCode::SystemFailure) : result;
    }

private:
    Routine routine_;
    bool failed_ = false;
};

/// The device name as far as it goes, at most the 12 bytes that an event keeps.
TraceItem traceName(const char* name)
{
    // Null becomes length 0, and strnlen() stops after 12 bytes, so a name without a terminator is
    // not followed further.
    return traceBytes(name, static_cast<u16>(name == nullptr ? 0 : strnlen(name, 12)));
}

bool isOurDevice(const char* name)
{
    return name != nullptr && equalsIgnoringCase(name, kDeviceName);
}

std::optional<u32> refusedUnstarted(Routine routine)
{
    Instance& instance = self();
    // Each entry that starts with this check forgets the previous failure, so a recorded error
    // belongs to the latest such call.
    instance.error.valid = false;
    if (!instance.started)
        return fail(PrintCode::NotStarted, Message::NotStarted, routine, 1);
    return std::nullopt;
}

/// Only the handle of the printer that this process opened.
std::optional<u32> refusedHandle(u32 handle, Routine routine)
{
    if (const auto refused = refusedUnstarted(routine))
        return refused;
    const Instance& instance = self();
    // The open flag comes first, so no number can match a device that is closed. A handle obtained
    // by another process is refused unless it equals the one held here.
    if (!instance.openedHere || !instance.device || handle != instance.device.handle())
        return fail(PrintCode::BadHandle, Message::BadHandle, routine, 2);
    return std::nullopt;
}

// A record is known by its first word alone, which must hold its own size, 56.
bool isRecord(const u8* parm)
{
    return parm != nullptr && read16(parm, 0) == kParmSize;
}

// Writes the size word and the 12 bytes of the block; bytes 2 to 43 stay as the caller left them.
void fillDefaults(u8* parm)
{
    write16(parm, 0, kParmSize);
    std::copy(kDefaultBlock.begin(), kDefaultBlock.end(), parm + kBlockAt);
}

/// 0, or the system's code for the call, recorded; a device's own answer comes back as 1, unrecorded.
u32 control(Function function, Routine routine, MutableBytes parameters = {}, MutableBytes data = {})
{
    // The device must be open in this process, which the entries ensure through refusedHandle().
    const u16 code = self().device.control(kCategory, static_cast<u16>(function), parameters, data);
    if (code == 0)
        return 0;
    if (code >= kernel::kDeviceStatus)
        return 1;
    fail(PrintCode::SystemFailure, Message::SystemFailure, kControl, static_cast<u16>(routine), Kind::System,
         code);
    return code;
}

/// Frees the frame; false when a segment would not go.
bool freeFrame()
{
    Instance& instance = self();
    bool freed = true;
    for (Node* node = instance.head; node != nullptr;) {
        // Read before the node that holds it is freed.
        Node* next = node->next;
        // The call stands before the and, so the remaining segments are still freed after one has
        // failed.
        freed = !failed(kernel::freeSegment(node->data)) && freed;
        freed = !failed(kernel::freeSegment(node)) && freed;
        node = next;
    }
    // The chain is forgotten even when a segment would not go, so no later call walks nodes that
    // have been freed.
    instance.head = nullptr;
    instance.tail = nullptr;
    return freed;
}

u32 failAllocation(Error error)
{
    // Running out of memory gets an answer of its own; other reasons count as a system failure.
    // The system's code is recorded either way.
    return fail(error == Error::NoMemory ? PrintCode::NoSharedSegment : PrintCode::SystemFailure,
                Message::SystemFailure, kAllocation, 1, Kind::System, lumaris::toNumber(error));
}

/// Appends a segment of `lines` frame lines to the chain; what it holds is the caller's to fill.
std::optional<u8*> appendSegment(u32 lines, u32& failure)
{
    auto data = kernel::allocateSegment(size_t{lines} * kLineBytes);
    if (!data) {
        failure = failAllocation(data.error());
        return std::nullopt;
    }
    auto node = kernel::allocateSegment(sizeof(Node));
    if (!node) {
        // Without a node nothing would point to the data, so it is freed here before the failure
        // is reported.
        kernel::freeSegment(*data);
        failure = failAllocation(node.error());
        return std::nullopt;
    }
    auto* made = static_cast<Node*>(*node);
    *made = {nullptr, static_cast<u8*>(*data), lines * kLineBytes, 0};
    // The node is complete, with a null next, before it is linked. With no tail the chain is empty
    // and the node becomes its head.
    Instance& instance = self();
    (instance.tail ? instance.tail->next : instance.head) = made;
    instance.tail = made;
    return made->data;
}

/// The picture centred in a black frame, its pels corrected, the tone curves over all.
u32 buildFrame(const u8* data, u16 width, u16 height)
{
    const u32 top = height < kFrameLines ? (kFrameLines - height) / 2 : 0;
    const u32 left = (kFramePels - width) / 2;
    const u32 pictureLines = std::min<u32>(height, kFrameLines);
    const auto& tones = toneCurves();
    const ColourTables& tables = self().tables;
    u32 failure = 0;
    for (u32 line = 0; line < kFrameLines; line += kLinesPerSegment) {
        const u32 lines = std::min(kLinesPerSegment, kFrameLines - line);
        const auto segment = appendSegment(lines, failure);
        if (!segment)
            return failure;
        // This makes the margins on all four sides, since the loop below writes picture pels only.
        std::memset(*segment, 0, size_t{lines} * kLineBytes);
        for (u32 n = 0; n < lines; ++n) {
            const u32 y = line + n;
            if (y < top || y >= top + pictureLines)
                continue;
            u8* out = *segment + size_t{n} * kLineBytes;
            std::memcpy(out + size_t{left} * 3, data + size_t{y - top} * width * 3, size_t{width} * 3);
            for (u32 x = left; x < left + width; ++x)
                correct(tables, out + size_t{x} * 3);
            // Runs after correct(), because the curves apply to corrected colours. The black
            // margins of the line pass through unchanged.
            for (u32 x = 0; x < kFramePels; ++x)
                for (size_t colour = 0; colour < 3; ++colour)
                    out[size_t{x} * 3 + colour] = tones[colour][out[size_t{x} * 3 + colour]];
        }
        // The tone curves keep black, so the frame's black lines need no pass of their own.
    }
    return answer(PrintCode::Ok);
}

std::string hexOf(u32 value)
{
    // A 32-bit value takes at most eight digits and the zero, so it fits.
    char text[16];
    std::snprintf(text, sizeof text, "%X", value);
    return text;
}

} // namespace
} // namespace lumaris::drivers::film

using namespace lumaris;
using namespace lumaris::drivers;
using namespace lumaris::drivers::film;
using lumaris::printer::PrintArea;
using lumaris::printer::PrintCode;
using lumaris::printer::ResolutionRecord;

extern "C" u32 PrintInit()
{
    Instance& instance = self();
    // Comes before the entry is traced, since tracing is switched on here and the entry's own
    // event would otherwise be missed.
    if (QOTraceInit(kTraceName) != 0)
        return answer(PrintCode::SystemFailure);
    Traced traced{kInit, {}};
    instance.error.valid = false;
    if (instance.started)
        return traced(fail(PrintCode::AlreadyStarted, Message::AlreadyStarted, kInit, 1));
    // Waits for a window with an anchor block to be active on the desktop, giving a session that
    // is still coming up some time.
    for (u8 tried = 1; win::anchorBlockOf(win::kDesktop.activeChild()) == 0; ++tried) {
        if (tried >= kAnchorTries)
            return traced(fail(PrintCode::SystemFailure, Message::WindowFailed, kInit, 2, Kind::Window));
        kernel::sleep(kAnchorPause);
    }
    auto* common = static_cast<Common*>(commonSegment(kLibrary, kCommonRequest, kCommonLimit));
    if (common == nullptr)
        return traced(fail(PrintCode::SystemFailure, Message::NoCommonSegment, kInit, 3));
    if (const Error error = firstUse(common->queue, kNeverOpened); failed(error))
        return traced(failSystem(error, kInit, 4));
    // Every process loads the resources of its own: a module handle means nothing in another one.
    auto resources = kernel::Module::load(kResources);
    if (!resources)
        return traced(failSystem(resources.error(), kInit, 5));
    // The state is filled in only after every step has succeeded, so a failed start leaves the
    // driver unstarted and can be repeated.
    instance.common = common;
    instance.resources = *resources;
    instance.tables = makeColourTables();
    instance.saveAs = false;
    instance.started = true;
    return traced(answer(PrintCode::Ok));
}

// Waits in the line shared by all processes and gives the caller the handle that the later entries
// demand. A negative time-out turns into a large unsigned value in the cast, and takeScanner()
// treats that as no limit; 0 answers Busy at once when the printer is owned.
extern "C" u32 PrintOpen(const char* device, i32 timeout, u32* handle)
{
    Traced traced{kOpen, {traceName(device), traceNumber(static_cast<u32>(timeout)), tracePointer(handle)}};
    if (const auto refused = refusedUnstarted(kOpen))
        return traced(*refused);
    if (!isOurDevice(device))
        return traced(fail(PrintCode::UnknownDevice, Message::UnknownDevice, kOpen, 2));
    if (handle == nullptr)
        return traced(fail(PrintCode::BadArgument, Message::BadArgument, kOpen, 3));
    Instance& instance = self();
    // A process that holds the printer waits behind itself like any other.
    const OpenOutcome outcome =
        takeScanner(instance.common->queue, static_cast<u32>(timeout), kDevice, instance.device);
    switch (outcome.step) {
    case OpenStep::Opened:
        break;
    case OpenStep::Busy:
        return traced(fail(PrintCode::Busy, Message::Busy, kOpen, 4));
    case OpenStep::QueueFull:
        return traced(fail(PrintCode::LineFull, Message::QueueFull, kOpen, 5));
    case OpenStep::LockFailed:
    case OpenStep::WaitFailed:
        return traced(failSystem(outcome.error, kOpen, 6));
    case OpenStep::OpenFailed:
        return traced(failSystem(outcome.error, kOpen, 7));
    }
    // From here refusedHandle() accepts this handle, and PrintFree() knows that it has a printer
    // to close.
    instance.openedHere = true;
    *handle = instance.device.handle();
    return traced(answer(PrintCode::Ok));
}

// Lets the user edit the record and turns the dialog's answer into a print code. Only OK answers
// Ok; cancel and save-as come back as codes of their own and are recorded like failures.
extern "C" u32 PrintParmsDlg(const char* device, u8* parm)
{
    Traced traced{kParmsDlg, {traceName(device), tracePointer(parm)}};
    if (const auto refused = refusedUnstarted(kParmsDlg))
        return traced(*refused);
    if (parm == nullptr)
        return traced(fail(PrintCode::BadArgument, Message::BadArgument, kParmsDlg, 2));
    if (!isOurDevice(device))
        return traced(fail(PrintCode::UnknownDevice, Message::UnknownDevice, kParmsDlg, 3));
    // A size word of 0 marks an empty record. The defaults go straight into the caller's record,
    // so they remain there even when the user then cancels.
    if (read16(parm, 0) == 0)
        fillDefaults(parm);
    const win::Window owner = win::kDesktop.activeChild();
    if (!owner)
        return traced(fail(PrintCode::SystemFailure, Message::WindowFailed, kParmsDlg, 4, Kind::Window));
    using ResourcesEntry = const win::Resources*();
    // The module hands out its resources through an exported function. If the function is missing
    // or answers null, the dialog counts as failed and ends in the last return.
    const auto entry = self().resources.entry<ResourcesEntry>(dialog::kResourcesEntry);
    const win::Resources* resources = entry ? (*entry)() : nullptr;
    const int chosen =
        resources == nullptr ? win::kDialogFailed : runSettingsDialog(*resources, owner, parm, self().saveAs);
    switch (chosen) {
    case dialog::kAccepted:
        return traced(answer(PrintCode::Ok));
    case dialog::kCancelled:
        return traced(fail(PrintCode::DialogCancelled, Message::DialogEnded, kParmsDlg, 5));
    // The edited record has already been written back; the separate code tells the caller that the
    // user asked for save-as.
    case dialog::kSaveAs:
        return traced(fail(PrintCode::NoAnchorOrSavedAs, Message::DialogEnded, kParmsDlg, 6));
    default:
        break;
    }
    return traced(fail(PrintCode::SystemFailure, Message::WindowFailed, kParmsDlg, 7, Kind::Window,
                       lumaris::toNumber(win::lastError())));
}

extern "C" u32 PrintSetParm(const char* device, u8* parm, u16 id, void* value)
{
    Traced traced{kSetParm, {traceName(device), tracePointer(parm), traceNumber(id), tracePointer(value)}};
    if (const auto refused = refusedUnstarted(kSetParm))
        return traced(*refused);
    const auto bad = [&](u16 step, Message message = Message::BadArgument) {
        return traced(fail(PrintCode::BadArgument, message, kSetParm, step));
    };
    // Only id 0, which restores the defaults, goes without a value.
    if (parm == nullptr || (id != 0 && value == nullptr))
        return bad(2);
    if (!isOurDevice(device))
        return traced(fail(PrintCode::UnknownDevice, Message::UnknownDevice, kSetParm, 3));
    switch (id) {
    case 0:
        fillDefaults(parm);
        return traced(answer(PrintCode::Ok));
    case 1: {
        // The value is copied out because the caller's pointer need not be aligned for the
        // structure.
        ResolutionRecord resolution{};
        std::memcpy(&resolution, value, sizeof resolution);
        // The film has one resolution, 252 by 160 with denominators of 1 and unit 0. Exactly that
        // is accepted and nothing is stored; anything else is a bad argument.
        const bool film = resolution.rRes[0].ulNum == kAcross && resolution.rRes[0].ulDen == 1 &&
                          resolution.rRes[1].ulNum == kDown && resolution.rRes[1].ulDen == 1 &&
                          resolution.uom == 0;
        return film ? traced(answer(PrintCode::Ok)) : bad(4);
    }
    case 4: {
        u16 scale = 0;
        // The word is stored unchecked. PrintQueryInfo() later distinguishes only 0 from other
        // values, and PrintQueryParm() gives the word back as it is.
        std::memcpy(&scale, value, 2);
        write16(parm, kScaleAt, scale);
        return traced(answer(PrintCode::Ok));
    }
    // Like the resolution, this is a fixed value: 1 is accepted without being stored, and other
    // values are refused.
    case 5: {
        u16 size = 0;
        std::memcpy(&size, value, 2);
        return size == 1 ? traced(answer(PrintCode::Ok)) : bad(5);
    }
    case 2:
    case 3:
    case 6:
    case 7:
    case 8:
    case 9:
        return traced(fail(PrintCode::NotSettable, Message::NotSettable, kSetParm, 6));
    default:
        return bad(7, Message::UnknownId);
    }
}

extern "C" u32 PrintSetState(u32 handle, u8* parm)
{
    // The record's bytes are traced only when its size word is right, so a null or foreign pointer
    // is not read for 56 bytes.
    Traced traced{kSetState, {traceNumber(handle), traceBytes(parm, isRecord(parm) ? kParmSize : 0)}};
    if (const auto refused = refusedHandle(handle, kSetState))
        return traced(*refused);
    if (!isRecord(parm))
        return traced(fail(PrintCode::BadArgument, Message::BadArgument, kSetState, 3));
    // The device gets a copy of the 12 bytes, so whatever the control writes into its data does
    // not reach the caller's record.
    std::array<u8, kBlockSize> block{};
    std::memcpy(block.data(), parm + kBlockAt, kBlockSize);
    if (control(Function::SetBlock, kSetState, {}, block) != 0)
        return traced(fail(PrintCode::SystemFailure, Message::SystemFailure, kSetState, 4));
    return traced(answer(PrintCode::Ok));
}

// Replaces the frame with a new one built from this picture; nothing reaches the device before
// PrintEject(). The two areas have no effect, as the picture is centred by its width and height.
extern "C" u32 PrintImageData(u32 handle, u32 length, const PrintArea*, const PrintArea*, const u8* data,
                              u16 width, u16 height)
{
    Traced traced{kImageData,
                  {traceNumber(handle), traceNumber(length),
                   traceBytes(data, static_cast<u16>(std::min<u32>(length, 64))), traceNumber(width),
                   traceNumber(height)}};
    if (const auto refused = refusedHandle(handle, kImageData))
        return traced(*refused);
    // The length must match exactly: 800 by 400 needs 960,000 bytes. The width is tested before
    // the product, which then stays at or below 1,024 * 65,535 * 3 = 201,323,520 and cannot
    // overflow 32 bits.
    if (data == nullptr || width > kFramePels || length != u32{width} * height * 3)
        return traced(fail(PrintCode::BadArgument, Message::BadArgument, kImageData, 3));
    // The old frame goes first; otherwise the new segments would be appended behind it and the
    // device would walk both.
    if (!freeFrame())
        return traced(fail(PrintCode::SystemFailure, Message::SystemFailure, kImageData, 4));
    return traced(buildFrame(data, width, height));
}

extern "C" u32 PrintEject(u32 handle)
{
    Traced traced{kEject, {traceNumber(handle)}};
    if (const auto refused = refusedHandle(handle, kEject))
        return traced(*refused);
    Instance& instance = self();
    // There is no frame before the first picture, nor after a successful eject, so each eject
    // needs its own PrintImageData().
    if (instance.head == nullptr)
        return traced(fail(PrintCode::NamesBufferTooShort, Message::TooSmall, kEject, 3));
    // The device walks the chain from its first node; a failure keeps the frame for another try.
    if (control(Function::Print, kEject, MutableBytes{reinterpret_cast<u8*>(instance.head), sizeof(Node)}) !=
        0)
        return traced(fail(PrintCode::SystemFailure, Message::SystemFailure, kEject, 4));
    std::array<u8, 2> finish{static_cast<u8>(kFinishCode), 0};
    (void)control(Function::Finish, kEject, finish);
    // Freed only after the print control has returned, because the device reads the segments in
    // this process's memory.
    if (!freeFrame())
        return traced(fail(PrintCode::SystemFailure, Message::SystemFailure, kEject, 5));
    return traced(answer(PrintCode::Ok));
}

// Only checks that the driver is started and the handle is right; it sends the device nothing and
// keeps a waiting frame.
extern "C" u32 PrintReset(u32 handle)
{
    Traced traced{kReset, {traceNumber(handle)}};
    return traced(refusedHandle(handle, kReset).value_or(answer(PrintCode::Ok)));
}

namespace {

// Shared by PrintClose() and PrintFree(), which is why failures carry the id of PrintClose() in
// both cases: 9 * 128 + 3 = 1155.
u32 closePrinter()
{
    Instance& instance = self();
    const OpenOutcome outcome = giveDeviceUp(instance.common->queue, [&] { return instance.device.close(); });
    // Cleared whatever the outcome, so the handle is refused from now on and PrintFree() does not
    // close a second time.
    instance.openedHere = false;
    if (failed(outcome.error))
        return failSystem(outcome.error, kClose, 3);
    return answer(PrintCode::Ok);
}

} // namespace

// Leaves the frame alone: a picture that was not ejected stays in memory until the next
// PrintImageData() or PrintFree().
extern "C" u32 PrintClose(u32 handle)
{
    Traced traced{kClose, {traceNumber(handle)}};
    if (const auto refused = refusedHandle(handle, kClose))
        return traced(*refused);
    return traced(closePrinter());
}

extern "C" u32 PrintFree()
{
    Traced traced{kFree, {}};
    Instance& instance = self();
    instance.error.valid = false;
    // Answered without a record, unlike the other entries. PrintLastError() would refuse an
    // unstarted driver anyway.
    if (!instance.started)
        return traced(answer(PrintCode::NotStarted));
    // A failed close returns with the driver still started. openedHere is already false by then,
    // so a second PrintFree() skips the close and completes the rest.
    if (instance.openedHere)
        if (const u32 closed = closePrinter(); closed != answer(PrintCode::Ok))
            return traced(closed);
    // A frame that was never ejected goes with the driver.
    freeFrame();
    instance.resources = {};
    instance.common = nullptr;
    instance.started = false;
    // The exit event has to be written while tracing is still on, so the answer is made before
    // QOTraceFree().
    const u32 result = traced(answer(PrintCode::Ok));
    QOTraceFree();
    return result;
}

// Gives a list of names, each ended by a zero and the list by an empty name. It holds the one
// device, and PrintQueryInfo() with id 1 tells the 14 bytes it needs.
extern "C" u32 PrintQueryDevNames(char* buffer, u16 length)
{
    Traced traced{kQueryDevNames, {tracePointer(buffer), traceNumber(length)}};
    if (const auto refused = refusedUnstarted(kQueryDevNames))
        return traced(*refused);
    if (buffer == nullptr)
        return traced(fail(PrintCode::BadArgument, Message::BadArgument, kQueryDevNames, 2));
    if (length < kNamesLength)
        return traced(fail(PrintCode::NamesBufferTooShort, Message::TooSmall, kQueryDevNames, 3));
    std::memcpy(buffer, kDeviceName.data(), kDeviceName.size());
    buffer[kDeviceName.size()] = '\0';
    buffer[kDeviceName.size() + 1] = '\0';
    return traced(answer(PrintCode::Ok));
}

// Answers fixed facts by id, most of them without looking at the record. The value's size depends
// on the id, from 2 bytes for a word to 20 for id 4, and the caller has to provide that much room.
extern "C" u32 PrintQueryInfo(const char* device, u8* parm, u16 id, void* value)
{
    Traced traced{kQueryInfo, {traceName(device), tracePointer(parm), traceNumber(id), tracePointer(value)}};
    if (const auto refused = refusedUnstarted(kQueryInfo))
        return traced(*refused);
    const auto bad = [&](u16 step, Message message = Message::BadArgument) {
        return traced(fail(PrintCode::BadArgument, message, kQueryInfo, step));
    };
    if (value == nullptr)
        return bad(2);
    // Id 1 gives the size of the name list, which a caller needs before it can know any device
    // name.
    if (id != 1 && !isOurDevice(device))
        return traced(fail(PrintCode::UnknownDevice, Message::UnknownDevice, kQueryInfo, 3));
    auto* out = static_cast<u8*>(value);
    const auto put32 = [&](size_t at, u32 number) { std::memcpy(out + at, &number, 4); };
    switch (id) {
    case 0:
        write16(out, 0, kParmSize);
        break;
    case 1:
        write16(out, 0, kNamesLength);
        break;
    case 2:
        put32(0, 624);
        break;
    case 3:
    case 6:
        put32(0, 0);
        break;
    case 4: {
        // This is the one id that reads the record, for its scale word, so only here must the
        // record be valid.
        if (!isRecord(parm))
            return bad(4);
        const u16 scale = read16(parm, kScaleAt);
        // The seventh and eighth words follow the scale: scale 0 gives 1 and 0, scale 1 gives 0
        // and 1. The other words are the same for every record.
        const u16 list[10] = {kAcross, 0, 1, kDown, 0, 1, static_cast<u16>(scale == 0 ? 1 : 0), scale, 0, 0};
        std::memcpy(out, list, sizeof list);
        break;
    }
    case 5:
    case 7:
    case 9:
        write16(out, 0, 1);
        break;
    case 8: {
        const u32 size[4] = {906, kAcross, 500, kDown};
        std::memcpy(out, size, sizeof size);
        break;
    }
    default:
        return bad(5, Message::UnknownId);
    }
    return traced(answer(PrintCode::Ok));
}

// The counterpart of PrintSetParm() with the same ids, but without a device name. Only id 4 reads
// the record; the others answer constants, yet a null record is refused for all of them.
extern "C" u32 PrintQueryParm(u8* parm, u16 id, void* value)
{
    Traced traced{kQueryParm, {tracePointer(parm), traceNumber(id), tracePointer(value)}};
    if (const auto refused = refusedUnstarted(kQueryParm))
        return traced(*refused);
    if (parm == nullptr || value == nullptr)
        return traced(fail(PrintCode::BadArgument, Message::BadArgument, kQueryParm, 2));
    auto* out = static_cast<u8*>(value);
    const auto put32 = [&](size_t at, u32 number) { std::memcpy(out + at, &number, 4); };
    switch (id) {
    case 0:
        put32(0, 1);
        break;
    case 1: {
        // Exactly the resolution that PrintSetParm() accepts, so a caller can pass the answer
        // back.
        const ResolutionRecord resolution{{{kAcross, 1}, {kDown, 1}}, 0};
        std::memcpy(out, &resolution, sizeof resolution);
        break;
    }
    case 2:
        write16(out, 0, 8);
        break;
    case 3:
        put32(0, 0);
        break;
    case 4:
        write16(out, 0, read16(parm, kScaleAt));
        break;
    case 5:
    case 9:
        write16(out, 0, 1);
        break;
    case 6:
    case 7:
    case 8:
        // Two 32-bit numbers, so these ids need 8 bytes of room.
        put32(0, 0);
        put32(4, 1);
        break;
    default:
        return traced(fail(PrintCode::BadArgument, Message::BadArgument, kQueryParm, 3));
    }
    return traced(answer(PrintCode::Ok));
}

extern "C" u32 PrintLastError(char* buffer, u16 length)
{
    Traced traced{kLastError, {tracePointer(buffer), traceNumber(length)}};
    // The started test is made here and not through refusedUnstarted(), which would clear the very
    // record that the caller asks about.
    Instance& instance = self();
    if (!instance.started)
        return traced(fail(PrintCode::NotStarted, Message::NotStarted, kLastError, 1));
    if (buffer == nullptr || length == 0)
        return traced(fail(PrintCode::BadArgument, Message::BadArgument, kLastError, 2));
    const ErrorRecord error = instance.error;
    if (!error.valid)
        return traced(fail(PrintCode::NoLastError, Message::NoErrorRecorded, kLastError, 3));
    const auto message = instance.resources.text(static_cast<u16>(error.message));
    if (!message)
        return traced(answer(PrintCode::NoMessageText));
    // A system error 5 at step 7 of PrintOpen() reads "107", a space, at most 99 characters of the
    // message, and then "::5". The driver's own failures have no code and end with the message.
    std::string text = hexOf(error.id) + " " + std::string{message->substr(0, 99)};
    if (error.kind != Kind::Driver)
        text += "::" + hexOf(error.code);
    // The comparison is strict to leave room for the terminating zero: with length 10, nine
    // characters fit whole, and ten are cut to nine.
    if (text.size() < length) {
        std::memcpy(buffer, text.c_str(), text.size() + 1);
        return traced(answer(PrintCode::Ok));
    }
    std::memcpy(buffer, text.data(), length - 1U);
    buffer[length - 1] = '\0';
    return traced(fail(PrintCode::TextCut, Message::TextCut, kLastError, 4));
}

// Sets options of the process, not of a record. Ids 0, 1, 3 and 4 are accepted without effect;
// only id 2 changes something.
extern "C" u32 PrintSetEnv(const char* device, u16 id, void* value)
{
    constexpr u16 kLastId = 4;
    constexpr u16 kSaveAsId = 2;
    // Traced and recorded under the number of PrintSetParm(). The steps go on from 8, so that the
    // error ids of the two stay distinct: step 8 here is 4 * 128 + 8 = 520.
    Traced traced{kSetParm, {traceName(device), traceNumber(id), tracePointer(value)}};
    if (const auto refused = refusedUnstarted(kSetParm))
        return traced(*refused);
    if (id > kLastId)
        return traced(fail(PrintCode::BadArgument, Message::UnknownId, kSetParm, 8));
    if (value == nullptr)
        return traced(fail(PrintCode::BadArgument, Message::BadArgument, kSetParm, 9));
    if (!isOurDevice(device))
        return traced(fail(PrintCode::UnknownDevice, Message::UnknownDevice, kSetParm, 10));
    if (id == kSaveAsId) {
        u16 saveAs = 0;
        std::memcpy(&saveAs, value, 2);
        // Only 1 switches save-as on; any other value switches it off. The setting holds for later
        // dialogs until it is changed or PrintInit() resets it.
        self().saveAs = saveAs == 1;
    }
    return traced(answer(PrintCode::Ok));
}

/*
 * Appends event records to one file that several processes write in turn. QOTraceInit looks the
 * trace name up in the settings, joins or creates a shared segment and opens the file. QOTrace
 * takes the lock in that segment, gathers the record in a block buffer and writes it in one or
 * more pieces at the shared offset. The segment holds what the processes must agree on, while the
 * Tracer holds this process's file and the record being built. An error while tracing switches off
 * only this process; its later calls do nothing until QOTraceInit succeeds again.
 */
#include "drivers/common/trace.h"

#include "platform/kernel/bytes.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/environment.h"
#include "platform/kernel/file.h"
#include "platform/kernel/ids.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/semaphore.h"
#include "platform/kernel/text.h"

#include <array>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

namespace lumaris::drivers {
namespace {

using kernel::Error;

constexpr std::string_view kSettingsFile = "TRACE.INI";
constexpr u32 kHeaderSize = 12;
constexpr u64 kInitialFileSize = 10'000;
constexpr kernel::Milliseconds kLockWait = 5'000;
constexpr size_t kBlockSize = 4'096;
// Room kept at the front of the block for the piece's length word, which is known only when the
// piece is flushed.
constexpr size_t kPieceWord = 2;
// The top bit of the length word says that the record goes on in another piece. A piece carries at
// most 4094 bytes, so its length never reaches this bit.
constexpr u16 kContinued = 0x8000;
/// The record's own header: process id, milliseconds and event number.
constexpr size_t kRecordHeader = 8;
constexpr size_t kLongestName = 19;
constexpr size_t kLongestPath = 255;
constexpr u16 kLeastLoweredLimit = 60;
constexpr u16 kLimitLowering = 10;
constexpr char kEndOfText = 26;

/// Native: only processes of this machine see it.
struct TraceControl {
    kernel::OwnedSemaphore lock;
    // Records counted since the file last wrapped. It is raised before a record is written, so one
    // that fails or is cut off counts too.
    u16 counter;
    u16 limit;
    // Where the next record begins. It is moved under the lock, and only past a record that is
    // wholly written.
    u32 offset;
};

// One per process. The fields from block to failure describe the record being built and are used
// only while the shared lock is held.
struct Tracer {
    std::mutex local; ///< between the threads of the process, around switching off
    std::optional<kernel::File> file;
    TraceControl* control = nullptr;
    std::array<u8, kBlockSize> block{};
    size_t filled = kPieceWord;
    u64 position = 0;
    // Bytes of the record in the file so far, length words included: an event without items takes
    // 2 + 8 = 10, so the offset goes from 12 to 22.
    u32 written = 0;
    Error failure = Error::None;
};

Tracer& tracer()
{
    static Tracer instance;
    return instance;
}

u32 number(Error error)
{
    return toNumber(error);
}

struct SettingsRecord {
    u16 limit = 0;
    std::string path;
};

// Blanks, control characters and bytes from 127 up separate tokens, whether char is signed or not.
bool isTokenCharacter(char c)
{
    return c > ' ' && c < 127;
}

/// The first record of TRACE.INI for the name. A record counts only when white space follows its path.
std::optional<SettingsRecord> findRecord(std::string_view contents, std::string_view traceName)
{
    // Nothing from the end-of-text character on is read; if there is none, find gives npos and the
    // minimum is the whole size.
    const size_t end = std::min(contents.find(kEndOfText), contents.size());
    contents = contents.substr(0, end);
    size_t at = 0;
    const auto nextToken = [&]() -> std::optional<std::string_view> {
        while (at < contents.size() && !isTokenCharacter(contents[at]))
            ++at;
        const size_t start = at;
        while (at < contents.size() && isTokenCharacter(contents[at]))
            ++at;
        if (start == at)
            return std::nullopt;
        return contents.substr(start, at - start);
    };
    // Records are plain triples of tokens and line ends mean nothing, so a skipped record must
    // still use up all three or the ones after it would be read out of step.
    for (;;) {
        const auto name = nextToken();
        const auto count = nextToken();
        const auto path = nextToken();
        if (!path || at == contents.size())
            return std::nullopt;
        if (name->starts_with('*') || name->size() > kLongestName || path->size() > kLongestPath)
            continue;
        if (!equalsIgnoringCase(*name, traceName))
            continue;
        u32 limit = 0;
        // Characters that aren't digits are passed over, and the value stops at 65535 instead of
        // wrapping in the u16: 70000 gives 65535, and a count without digits gives 0.
        for (const char digit : *count)
            if (digit >= '0' && digit <= '9')
                limit = std::min<u32>(limit * 10 + static_cast<u32>(digit - '0'), 0xFFFF);
        return SettingsRecord{static_cast<u16>(limit), std::string{*path}};
    }
}

void writeHeader(Tracer& state)
{
    std::array<u8, kHeaderSize> header{};
    ByteWriter writer{header};
    const u32 started = static_cast<u32>(kernel::ticks());
    const kernel::DateTime now = kernel::localTime();
    writer.writeU32(started);
    writer.writeU16(now.year);
    for (const u8 field : {now.month, now.day, now.hour, now.minute, now.second, now.hundredths})
        writer.writeU8(field);
    (void)state.file->writeAt(0, header);
}

/// Writes the block as one piece at the record's position.
bool flush(Tracer& state, bool continued)
{
    const size_t data = state.filled - kPieceWord;
    if (data == 0)
        return true;
    // Low byte first. A record with 5000 traced bytes holds 8 + 4 + 5000 = 5012, written as 4094
    // bytes under the word 0x8FFE and 918 under 0x0396.
    const u16 word = static_cast<u16>(data | (continued ? kContinued : 0));
    state.block[0] = static_cast<u8>(word);
    state.block[1] = static_cast<u8>(word >> 8);
    const auto transfer = state.file->writeAt(state.position, Bytes{state.block.data(), state.filled});
    if (transfer.count < state.filled) {
        // A full disk: wrap sooner from now on.
        TraceControl& control = *state.control;
        // The counter includes the failing record: 7 gives 60 - 10 = 50, and 80 gives 70. The
        // limit lies in the segment, so the other processes wrap by it too.
        control.limit = static_cast<u16>(std::max(control.counter, kLeastLoweredLimit) - kLimitLowering);
        // A short write may come without an error; it must still count as a failure, or QOTrace
        // would report success.
        state.failure = failed(transfer.error) ? transfer.error : Error::DiskFull;
        return false;
    }
    state.position += state.filled;
    state.written += static_cast<u32>(state.filled);
    state.filled = kPieceWord;
    return true;
}

bool put(Tracer& state, const u8* bytes, size_t count)
{
    while (count > 0) {
        // A full block goes out only when more bytes follow. A record that ends exactly at the
        // block's end is thus left for the last flush, which writes it without the continued bit.
        if (state.filled == kBlockSize && !flush(state, true))
            return false;
        const size_t room = std::min(count, kBlockSize - state.filled);
        std::memcpy(state.block.data() + state.filled, bytes, room);
        state.filled += room;
        bytes += room;
        count -= room;
    }
    return true;
}

/// A kind word or a length word is never split between pieces.
bool putWord(Tracer& state, u16 value)
{
    // With one byte left the piece ends early, at 4095 bytes instead of 4096, and the word opens
    // the next piece.
    if (kBlockSize - state.filled < 2 && !flush(state, true))
        return false;
    const std::array<u8, 2> bytes{static_cast<u8>(value), static_cast<u8>(value >> 8)};
    return put(state, bytes.data(), bytes.size());
}

bool putItem(Tracer& state, const TraceItem& item)
{
    if (!putWord(state, static_cast<u16>(item.kind)))
        return false;
    switch (item.kind) {
    case TraceItem::Kind::Number: {
        const std::array<u8, 4> bytes{static_cast<u8>(item.number), static_cast<u8>(item.number >> 8),
                                      static_cast<u8>(item.number >> 16), static_cast<u8>(item.number >> 24)};
        return put(state, bytes.data(), bytes.size());
    }
    case TraceItem::Kind::Bytes:
        return putWord(state, item.length) && put(state, static_cast<const u8*>(item.data), item.length);
    case TraceItem::Kind::List:
        break;
    }
    // Each element is its length and bytes, with the List word before every one and before the
    // closing zero length. Elements {1,2} and {3,4} give the words 2, 2, the bytes 1 2, the words
    // 2, 2, the bytes 3 4, then 2, 0. An empty list is just 2, 0, its List word having been
    // written above.
    bool first = true;
    for (const u8* element = static_cast<const u8*>(item.data); element;) {
        if (!first && !putWord(state, static_cast<u16>(TraceItem::Kind::List)))
            return false;
        first = false;
        if (!putWord(state, item.length) || !put(state, element, item.length))
            return false;
        const void* next = nullptr;
        // The link is read from nextOffset bytes into the element, which may lie beyond the length
        // traced. The copy needs no alignment, and the walk ends at a null link.
        std::memcpy(&next, element + item.nextOffset, sizeof next);
        element = static_cast<const u8*>(next);
    }
    if (!first && !putWord(state, static_cast<u16>(TraceItem::Kind::List)))
        return false;
    return putWord(state, 0);
}

// Can be called when tracing is already off. The lock lies inside the segment, so it has to be
// cleared before the segment is freed.
void switchOff(Tracer& state)
{
    const std::lock_guard local{state.local};
    state.file.reset();
    if (!state.control)
        return;
    // Only a lock that this thread holds is let go: another process's record may be half written.
    while (state.control->lock.isOwnedByCaller())
        (void)state.control->lock.clear();
    kernel::freeSegment(state.control);
    state.control = nullptr;
}

} // namespace

bool isTracing()
{
    return tracer().file.has_value();
}

// Returns 0 also when there is no settings file or no record for the name; only isTracing tells
// whether the trace runs. While it runs, another call changes nothing, even with a different name.
u32 QOTraceInit(std::string_view traceName)
{
    Tracer& state = tracer();
    if (state.file)
        return 0;
    const auto settings = kernel::searchPath(kernel::kDataPathVariable, kSettingsFile);
    if (!settings)
        return 0;
    std::string contents;
    {
        const auto opened = kernel::File::open(*settings, {.deny = kernel::Deny::Write});
        if (!opened)
            return number(opened.error());
        std::array<u8, 2'048> buffer{};
        for (;;) {
            const auto transfer = opened->read(buffer);
            contents.append(reinterpret_cast<const char*>(buffer.data()), transfer.count);
            // A failed read ends the loop just as the end of the file does, and the search goes on
            // with what was read.
            if (!transfer || transfer.count == 0)
                break;
        }
    }
    const auto record = findRecord(contents, traceName);
    if (!record)
        return 0;

    std::string segmentName = "\\SHAREMEM\\";
    segmentName.append(traceName).append(".trc");
    auto shared = kernel::createOrOpenSharedSegment(segmentName, sizeof(TraceControl));
    if (!shared)
        return number(shared.error());
    auto* control = static_cast<TraceControl*>(shared->memory);
    // A process that joins a running trace keeps what the others wrote.
    auto file =
        kernel::File::open(record->path, {.access = kernel::Access::Write,
                                          .disposition = shared->created ? kernel::Disposition::Replace
                                                                         : kernel::Disposition::OpenOrCreate,
                                          .deny = kernel::Deny::Read,
                                          .initialSize = shared->created ? kInitialFileSize : 0});
    if (!file) {
        // Gives back the segment joined above; state is still untouched, so the process stays
        // switched off.
        kernel::freeSegment(control);
        return number(file.error());
    }
    state.file.emplace(std::move(*file));
    state.control = control;
    // Only the creator sets counter, limit and offset. A process that joins later goes by these,
    // and the limit in its own settings record has no effect.
    if (shared->created) {
        control->counter = 0;
        control->limit = record->limit;
        control->offset = kHeaderSize;
        writeHeader(state);
    }
    return 0;
}

u32 QOTrace(u16 event, std::span<const TraceItem> items)
{
    Tracer& state = tracer();
    if (!state.file)
        return 0;
    TraceControl& control = *state.control;
    // After a timeout the lock belongs to someone else, so nothing is written, and switchOff
    // leaves the lock alone.
    if (const Error outcome = control.lock.request(kLockWait); !kernel::acquired(outcome)) {
        switchOff(state);
        return number(outcome);
    }
    control.counter = static_cast<u16>(control.counter + 1);
    // With a limit of 3, the fourth event goes back to offset 12 and sets the counter to 0. Three
    // more then fit behind it, so later rounds hold four records.
    if (control.counter > control.limit) {
        control.offset = kHeaderSize;
        control.counter = 0;
    }
    state.position = control.offset;
    state.written = 0;
    state.failure = Error::None;
    state.filled = kPieceWord;

    std::array<u8, kRecordHeader> header{};
    ByteWriter writer{header};
    writer.writeU16(kernel::currentProcessId());
    writer.writeU32(static_cast<u32>(kernel::ticks()));
    writer.writeU16(event);
    bool ok = put(state, header.data(), header.size());
    for (const TraceItem& item : items)
        ok = ok && putItem(state, item);
    ok = ok && flush(state, false);
    if (ok) {
        // Moved only now, so a record cut short by an error or by the death of its writer is
        // overwritten by the next one.
        control.offset += state.written;
        // The zero word marks the end for a reader and covers what an earlier round left there. It
        // isn't added to the offset, so the next record replaces it.
        const std::array<u8, 2> end{};
        if (const auto transfer = state.file->writeAt(control.offset, end); !transfer)
            state.failure = transfer.error;
    }
    // Copied before the lock is let go, because another thread may then begin a record and reset
    // the state.
    const Error failure = state.failure;
    (void)control.lock.clear();
    if (failed(failure)) {
        switchOff(state);
        return number(failure);
    }
    return 0;
}

void QOTraceFree()
{
    switchOff(tracer());
}

TracedEntry::TracedEntry(u16 event, u16 exitEvent, std::string_view name,
                         std::initializer_list<TraceItem> arguments)
    : exitEvent_(exitEvent)
{
    // Saves building the item list when tracing is off; QOTrace would write nothing anyway.
    if (!isTracing())
        return;
    std::vector<TraceItem> items{traceText(name)};
    items.insert(items.end(), arguments.begin(), arguments.end());
    QOTrace(event, items);
}

TracedEntry::~TracedEntry()
{
    // Runs on every way out of the scope, and writes nothing if tracing has been switched off
    // since the entry.
    QOTrace(exitEvent_, {traceText("Exit")});
}

} // namespace lumaris::drivers

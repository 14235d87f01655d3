// The fax modem over the machine's pipes. A line whose transport runs is the server of the pipe named by
// its number; a call is that pipe's connection, and its messages are the parts of the fax (peer_message.h).
// A thread of each line answers callers: it takes a call only while a verb 1300 waits, and tells others
// that the line is busy.
#include "outside/fax-modem/fax_modem.h"

#include "outside/fax-modem/peer_message.h"
#include "outside/fax-modem/text_pages.h"
#include "platform/kernel/file.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/pipe.h"
#include "platform/kernel/process.h"
#include "platform/kernel/process_lock.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/scope.h"
#include "platform/kernel/thread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace lumaris::faxmodem {
namespace {

namespace w = verb_word;

// pipeOfNumber tries LINE1 to LINE8 with this bound, while startTransport checks the digits '1' to
// '8' on its own, so the two must change together.
constexpr u16 kLineCount = 8;
constexpr kernel::Milliseconds kRedialPause = 20;
/// How long a dial tries again at once, before it waits kRedialPause between tries.
constexpr kernel::Milliseconds kQuickRedialTime = 200;
// Bounds both the answerer's wait for a caller and its looks at a held one, so an ending transport
// or a caller that hung up is noticed after about 50 ms.
constexpr kernel::Milliseconds kPeerCheck = 50;
// How long a callee's pipe must stay busy before dial reports Busy.
constexpr kernel::Milliseconds kBusyConfirmation = 500;
/// A quiet peer is given up only after this, since a sender runs its exits between verbs.
constexpr kernel::Milliseconds kIdleLimit = 15 * 60 * 1000;

// Settings that make a line misbehave or slow down on purpose. Each transport takes its own copy
// when it starts, so a changed setting has no effect on a line that already runs.
struct Switches {
    std::string busy;
    std::string noAnswer;
    u32 dropAfter = 0;
    u16 refusedVerb = 0;
    // Used on both sides of a call: how long dial keeps trying, and how long the answerer holds a
    // caller for whom nobody waits yet.
    kernel::Milliseconds ring = 30'000;
    kernel::Milliseconds pace = 0;
    std::string trace;
};

Switches readSwitches()
{
    const auto settings = kernel::Profile::settings();
    // A missing key gives the fallback, but text without leading digits gives 0, because strtoul
    // stops at the first character that is no digit: "12x" is 12 and "x" is 0.
    const auto number = [&settings](std::string_view key, u32 fallback) {
        const std::string text = settings.readText(kSettings, key);
        return text.empty() ? fallback : static_cast<u32>(std::strtoul(text.c_str(), nullptr, 10));
    };
    Switches switches;
    switches.busy = settings.readText(kSettings, "BUSY");
    switches.noAnswer = settings.readText(kSettings, "NOANSWER");
    switches.dropAfter = number("DROPAFTER", 0);
    switches.refusedVerb = static_cast<u16>(number("REFUSE", 0));
    switches.ring = static_cast<kernel::Milliseconds>(number("RINGSECONDS", 30) * 1000);
    switches.pace = static_cast<kernel::Milliseconds>(number("PACEMS", 0));
    switches.trace = settings.readText(kSettings, "TRACE");
    return switches;
}

// Read from the settings at every call. An empty result stands for a line without a number, which
// startTransport turns down.
std::string lineNumber(u16 line)
{
    return kernel::Profile::settings().readText(kSettings, "LINE" + std::to_string(line));
}

std::string pipeName(std::string_view number)
{
    return "\\PIPE\\FAXLINE\\" + std::string{number};
}

/// The pipe that serves a dialled number, when the number is known at all.
std::optional<std::string> pipeOfNumber(const std::string& number)
{
    // Without this test an empty number would equal that of the first line that has none, and the
    // dial would go to a pipe that nobody serves.
    if (number.empty())
        return std::nullopt;
    const auto settings = kernel::Profile::settings();
    // A route wins over the machine's own lines. Its text goes in front of the pipe name as it
    // stands, so it must already have the form that opening a remote pipe needs.
    const std::string machine = settings.readText(kSettings, "ROUTE." + number);
    if (!machine.empty())
        return machine + pipeName(number);
    for (u16 line = 1; line <= kLineCount; ++line)
        if (lineNumber(line) == number)
            return pipeName(number);
    // The dial then fails at once with UnknownNumber. A configured number whose transport is not
    // running does get a pipe name, and so rings until the ring time ends.
    return std::nullopt;
}

// A line has room for one wait at a time. A Call wait is completed by answerCalls and an OffHook
// wait by FxmLiftHandset; cancelWait and endTransport end either kind with Cancelled.
enum class WaitKind : u8 { None, Call, OffHook };

/// What a sent document has had so far; only a whole one is delivered.
struct Outgoing {
    // endDocument delivers only when setUp and ended are true and failed is false. Once set,
    // failed stays until startSend or endDocument replaces the whole record, so a later good piece
    // cannot mend a document.
    bool setUp = false;
    bool ended = false;
    bool failed = false;
    FxmEncoding encoding = FxmEncoding::Tiff;
    // Text is gathered here until the document ends, since the pages are laid out from the whole
    // of it. TIFF pieces go to the peer as they come and are not kept.
    std::string text;
    u16 words[4]{};
};

// State of one line, shared by the threads that call verbs and by its answerer. The mutex guards
// the fields from closing to waitSemaphore. The answerer holds a bare pointer to the line, so the
// thread must be joined before the last shared_ptr goes.
struct Line {
    u16 handle = 0;
    u16 number = 0;
    std::string pipe; ///< the name of the listener
    Switches switches;
    kernel::Pipe listener;
    kernel::Pipe dialled;
    kernel::Thread answerer;

    std::mutex mutex;
    // Signals a new wait, a dropped call or an ending transport; the answerer sleeps on it while
    // it holds a caller and while a call that it answered lasts.
    std::condition_variable changed;
    bool closing = false;
    bool inCall = false;
    bool answered = false; ///< this side took the call, on its listener
    WaitKind waitKind = WaitKind::None;
    // Memory of the program that waits, not owned here. Both pointers are null while waitKind is
    // None.
    FxmVerbBlock* waitBlock = nullptr;
    kernel::RamSemaphore* waitSemaphore = nullptr;

    // Only the verb's thread touches these.
    Outgoing outgoing;
    // Counts over the whole life of the transport; neither a new document nor a new call sets it
    // back.
    u32 piecesSent = 0;
    // The last data message from the peer, with pendingAt as the read position. When the two ends
    // meet, the next receiveData reads another message.
    std::vector<u8> pending;
    size_t pendingAt = 0;
    // The fourth word of the document's start, kept by startReceive and handed out only when the
    // document is acknowledged.
    u16 receivedWord = 0;

    // Means something only while inCall is true, since dropCall sets answered back to false.
    const kernel::Pipe& call() const { return answered ? listener : dialled; }
};

// The lines whose transport this process started. findLine hands out a further reference, so a
// verb that is under way keeps its line alive even after endTransport has taken it off the map.
struct Lines {
    std::mutex mutex;
    std::map<u16, std::shared_ptr<Line>> byHandle;
};

Lines& lines()
{
    // Never deleted, so no destructor at process exit pulls a line away from an answerer that
    // still runs.
    static Lines* all = new Lines;
    return *all;
}

/// What the processes that use the modem share.
struct Shared {
    u32 nextHandle;
    kernel::ProcessLock traceLock; ///< so that no two lines of the trace land in one place
};

Shared& shared()
{
    static auto* block = kernel::librarySharedData<Shared>("FXMDLL");
    return *block;
}

/// Handles are unique on the machine, so that one of another process is never taken for one's own.
u16 newHandle()
{
    u16 handle = 0;
    // Zero is skipped because a block's handle is 0 when no transport started. If the counter
    // stands at 65535, the sum 65536 is cut to 0 and the loop goes round again, giving handle 1.
    while (handle == 0)
        handle = static_cast<u16>(std::atomic_ref<u32>{shared().nextHandle}.fetch_add(1) + 1);
    return handle;
}

std::shared_ptr<Line> findLine(u16 handle)
{
    std::lock_guard lock{lines().mutex};
    const auto found = lines().byHandle.find(handle);
    return found == lines().byHandle.end() ? nullptr : found->second;
}

/// Under the line's lock. The block may lie on the waiter's stack, so it is left alone once the
/// semaphore is clear.
void completeWait(Line& line, FxmCode code)
{
    if (line.waitKind == WaitKind::None)
        return;
    FxmVerbBlock* block = line.waitBlock;
    kernel::RamSemaphore* semaphore = line.waitSemaphore;
    line.waitKind = WaitKind::None;
    line.waitBlock = nullptr;
    line.waitSemaphore = nullptr;
    // The words must be written before the semaphore is cleared, as the waiter may read them, and
    // leave its stack frame, the moment it wakes.
    block->word(w::kFinalCode) = toNumber(code);
    block->word(w::kSecondary1) = 0;
    block->word(w::kSecondary2) = 0;
    semaphore->clear();
}

/// Under the line's lock.
void dropCall(Line& line)
{
    if (!line.inCall)
        return;
    // The listener is only disconnected, since the same pipe must take the next caller. A dialled
    // pipe belongs to one call and is closed.
    if (line.answered)
        (void)line.listener.disconnect();
    else
        (void)line.dialled.close();
    line.inCall = false;
    line.answered = false;
    // Wakes the answerer that sleeps in answerCalls for as long as its call lasts, so that it can
    // take callers again.
    line.changed.notify_all();
}

bool send(const kernel::Pipe& pipe, const PeerMessage& message)
{
    return pipe.write(writePeerMessage(message)) == kernel::Error::None;
}

// Gives nothing both when the time runs out and when the pipe fails; callers treat the two alike,
// mostly as the end of the call.
std::optional<PeerMessage> receive(const kernel::Pipe& pipe, kernel::Milliseconds timeout)
{
    auto bytes = pipe.readMessage(timeout);
    if (!bytes)
        return std::nullopt;
    return readPeerMessage(*bytes);
}

/// Holds a caller while the line has its transport but nobody waits for a call, until somebody does,
/// the caller hangs up or the ring time ends. Under the line's lock.
bool awaitWaiter(Line& line, std::unique_lock<std::mutex>& lock)
{
    const kernel::Deadline deadline{line.switches.ring};
    while (line.waitKind != WaitKind::Call && !line.closing && !deadline.expired()) {
        if (line.listener.isPeerGone())
            return false;
        // The wait lets go of the lock, which is what allows beginWait to register a wait or
        // endTransport to set closing meanwhile.
        line.changed.wait_for(lock, std::chrono::milliseconds{std::min(kPeerCheck, deadline.slice())});
    }
    // The loop can also end by time or by closing, so the state is looked at once more.
    return line.waitKind == WaitKind::Call && !line.closing;
}

void answerCalls(Line& line)
{
    const auto ending = [&line] {
        std::lock_guard lock{line.mutex};
        return line.closing;
    };
    while (!ending()) {
        // The wait for a caller is cut into short ones, so that an ending transport is noticed without
        // closing the listener under this thread.
        const kernel::Error connected = line.listener.connect(kPeerCheck);
        if (ending())
            return;
        if (connected == kernel::Error::TimedOut)
            continue;
        // The pause keeps a listener that fails again and again from using up the processor.
        if (connected != kernel::Error::None) {
            (void)line.listener.disconnect();
            kernel::sleep(kRedialPause);
            continue;
        }
        // Read without the lock, since a silent caller can hold this up for the whole ring time
        // and the line's verbs must go on. A connection that brings no Call, such as the one
        // endTransport makes, is dropped below.
        const auto hello = receive(line.listener, line.switches.ring);
        std::unique_lock lock{line.mutex};
        if (!hello || hello->kind != PeerKind::Call || line.closing) {
            (void)line.listener.disconnect();
            continue;
        }
        // Reached when the line has itself dialled out and its listener is free. In an answered
        // call this thread sleeps further down, and a second caller finds the pipe busy instead.
        if (line.inCall) {
            send(line.listener, {.kind = PeerKind::Busy});
            (void)line.listener.disconnect();
            continue;
        }
        // The answer goes out before the wait is completed. If the caller is gone by then, the
        // wait stays registered for the next one.
        if (!awaitWaiter(line, lock) || !send(line.listener, {.kind = PeerKind::Answer})) {
            (void)line.listener.disconnect();
            continue;
        }
        line.inCall = true;
        line.answered = true;
        completeWait(line, FxmCode::Ok);
        // From here the listener is left to the verbs of the call until dropCall or endTransport
        // wakes this thread.
        line.changed.wait(lock, [&line] { return !line.inCall || line.closing; });
        if (line.closing)
            return;
    }
}

void trace(const Line* line, const FxmVerbBlock& block, FxmCode code)
{
    if (line == nullptr || line->switches.trace.empty())
        return;
    kernel::ProcessLock& lock = shared().traceLock;
    // Several processes may write the same file. The lock covers both the seek to the end and the
    // write, or two records could land on the same spot.
    if (!kernel::acquired(lock.request()))
        return;
    const kernel::ScopeExit unlock{[&lock] { (void)lock.release(); }};
    auto file = kernel::File::open(line->switches.trace, {.access = kernel::Access::Write,
                                                          .disposition = kernel::Disposition::OpenOrCreate});
    if (!file)
        return;
    const std::string text =
        "LINE" + std::to_string(line->number) + " " + std::to_string(block.word(w::kVerb)) + " " +
        std::to_string(block.word(w::kStep)) + " " + std::to_string(toNumber(code)) + "\n";
    (void)file->seek(0, kernel::SeekFrom::End);
    (void)file->write(asBytes(text));
}

using VerbResult = FxmCode;

VerbResult startTransport(FxmVerbBlock& block)
{
    std::string name;
    for (size_t i = 0; block.text != nullptr && i < 10 && block.text[i] != '\0'; ++i)
        name += block.text[i];
    const char last = name.empty() ? '\0' : name.back();
    if (last < '1' || last > '8')
        return FxmCode::NoTransport;
    auto line = std::make_shared<Line>();
    line->number = static_cast<u16>(last - '0');
    const std::string number = lineNumber(line->number);
    if (number.empty())
        return FxmCode::NoTransport;
    // With a single instance, one caller at a time can hold the pipe; dial sees PipeBusy for the
    // others.
    auto listener = kernel::Pipe::create(pipeName(number), {.instanceLimit = 1});
    if (!listener) {
        block.word(w::kSecondary1) = toNumber(listener.error());
        return FxmCode::NoTransport;
    }
    line->listener = std::move(*listener);
    line->pipe = pipeName(number);
    line->switches = readSwitches();
    line->handle = newHandle();
    // The listener and the switches must be in place before this, because the thread uses them at
    // once and without the lock.
    auto answerer = kernel::Thread::start([raw = line.get()] { answerCalls(*raw); });
    if (!answerer)
        return FxmCode::NoTransport;
    line->answerer = std::move(*answerer);
    block.word(w::kHandle) = line->handle;
    // The line is entered last, so that whoever finds it by its handle also finds an answerer that
    // can be joined.
    std::lock_guard lock{lines().mutex};
    lines().byHandle[line->handle] = std::move(line);
    return FxmCode::Ok;
}

VerbResult endTransport(const std::shared_ptr<Line>& line)
{
    {
        // Taken off the map first, so that no new verb can find a line that is ending.
        std::lock_guard lock{lines().mutex};
        lines().byHandle.erase(line->handle);
    }
    {
        std::lock_guard lock{line->mutex};
        dropCall(*line);
        completeWait(*line, FxmCode::Cancelled);
        // Must be set before the wake-up call below, since the answerer looks at it as soon as its
        // wait for a caller returns.
        line->closing = true;
        line->changed.notify_all();
    }
    // An answerer that waits for a caller would see the end only when its wait runs out, which held up
    // every hang-up of a line that dialled. A call of the line's own ends that wait at once, and must
    // reach the answerer before a disconnect could take it away. On a line that has a caller, dropping
    // the connection ends the answerer's read instead.
    const auto wake = kernel::Pipe::open(line->pipe);
    if (!wake)
        (void)line->listener.disconnect();
    // The listener itself goes only once the answerer has ended, since it still uses the handle.
    line->answerer.join();
    (void)line->listener.close();
    return FxmCode::Ok;
}

// Keeps digits, '*' and '#' and drops the rest: "555-1002" with length 8 becomes "5551002".
// Reading stops at the length or at a zero, whichever comes first.
std::string dialledDigits(const FxmVerbBlock& block)
{
    std::string digits;
    const size_t length = block.word(w::kDialLength);
    for (size_t i = 0; block.text != nullptr && i < length && block.text[i] != '\0'; ++i) {
        const char c = block.text[i];
        if ((c >= '0' && c <= '9') || c == '*' || c == '#')
            digits += c;
    }
    return digits;
}

VerbResult dial(Line& line, const FxmVerbBlock& block)
{
    {
        // The lock is held for this look only; ringing may take the whole ring time, and other
        // verbs must be able to reach the line meanwhile.
        std::lock_guard lock{line.mutex};
        if (line.inCall || line.waitKind != WaitKind::None)
            return FxmCode::Refused;
    }
    const std::string number = dialledDigits(block);
    // An empty number is kept out of the comparison because an unset switch is empty too and would
    // match it.
    if (!number.empty() && number == line.switches.busy)
        return FxmCode::Busy;
    if (!number.empty() && number == line.switches.noAnswer)
        return FxmCode::NoAnswer;
    const auto name = pipeOfNumber(number);
    if (!name)
        return FxmCode::UnknownNumber;

    const kernel::Deadline ringing{line.switches.ring};
    // Starts at the first PipeBusy and is thrown away by any other outcome, so only 500 ms of
    // unbroken busy tries count as Busy.
    std::optional<kernel::Deadline> busy;
    const kernel::Deadline quickRedials{kQuickRedialTime};
    while (!ringing.expired()) {
        auto pipe = kernel::Pipe::open(*name);
        // A line between two calls is busy for a moment too; one in a call stays so.
        if (!pipe && pipe.error() == kernel::Error::PipeBusy) {
            if (!busy)
                busy.emplace(kBusyConfirmation);
            if (busy->expired())
                return FxmCode::Busy;
        } else {
            busy.reset();
        }
        if (!pipe || !send(*pipe, {.kind = PeerKind::Call})) {
            // A callee that is about to wait again comes back within a few milliseconds, and a longer
            // pause would hold up every fax of a busy line; one that is away may take long.
            kernel::sleep(quickRedials.expired() ? kRedialPause : 1);
            continue;
        }
        // At least 1 ms, in case the ring time ran out after the loop looked at it.
        const auto reply = receive(*pipe, std::max<kernel::Milliseconds>(ringing.remaining(), 1));
        if (!reply)
            continue; // the callee ended its transport while it rang
        // Sent by a callee that has itself dialled out, so no further try is made.
        if (reply->kind == PeerKind::Busy)
            return FxmCode::Busy;
        if (reply->kind != PeerKind::Answer)
            continue;
        std::lock_guard lock{line.mutex};
        line.dialled = std::move(*pipe);
        line.inCall = true;
        line.answered = false;
        return FxmCode::Ok;
    }
    return FxmCode::NoAnswer;
}

// Returns at once; Ok means only that the wait is registered. Its outcome comes later through
// completeWait, so the block and the semaphore must stay valid until then. Waiting for the handset
// is allowed during a call, waiting for a call is not.
VerbResult beginWait(Line& line, FxmVerbBlock& block, WaitKind kind)
{
    if (block.semaphore == nullptr)
        return FxmCode::Refused;
    std::lock_guard lock{line.mutex};
    if (line.waitKind != WaitKind::None || (kind == WaitKind::Call && line.inCall))
        return FxmCode::Refused;
    line.waitKind = kind;
    line.waitBlock = &block;
    line.waitSemaphore = block.semaphore;
    // A caller may already be held in awaitWaiter, and this lets it be answered without waiting
    // for the next look.
    line.changed.notify_all();
    return FxmCode::Ok;
}

VerbResult cancelWait(Line& line)
{
    std::lock_guard lock{line.mutex};
    // Does nothing when no wait is registered, and the verb still gives Ok.
    completeWait(line, FxmCode::Cancelled);
    return FxmCode::Ok;
}

// True only for that moment. The transfer after it runs without the lock, and a call that ends in
// between shows up as a failed send or receive.
bool inCall(Line& line)
{
    std::lock_guard lock{line.mutex};
    return line.inCall;
}

VerbResult endCall(Line& line)
{
    std::lock_guard lock{line.mutex};
    if (!line.inCall)
        return FxmCode::Refused;
    // Sent while the pipe still stands. The result does not matter, as the call is dropped either
    // way.
    send(line.call(), {.kind = PeerKind::HangUp});
    dropCall(line);
    return FxmCode::Ok;
}

// Unlike endCall it tells the peer nothing and succeeds without a call too.
VerbResult release(Line& line)
{
    std::lock_guard lock{line.mutex};
    dropCall(line);
    return FxmCode::Ok;
}

// Takes the line's lock itself, so it must be called without it: the mutex cannot be locked twice
// by one thread.
VerbResult dropped(Line& line)
{
    std::lock_guard lock{line.mutex};
    dropCall(line);
    return FxmCode::Dropped;
}

VerbResult startReceive(Line& line, FxmVerbBlock& block)
{
    if (!inCall(line))
        return FxmCode::Refused;
    const auto start = receive(line.call(), kIdleLimit);
    // Any other message ends the call here, a hang-up by the peer included.
    if (!start || start->kind != PeerKind::DocumentStart)
        return dropped(line);
    block.word(36) = start->words[0];
    block.word(38) = start->words[1];
    block.word(40) = start->words[2];
    line.receivedWord = start->words[3];
    // What was left unread of an earlier document must not run into this one.
    line.pending.clear();
    line.pendingAt = 0;
    if (block.peerId != nullptr)
        std::memcpy(block.peerId, start->stationId.data(), kStationIdSize);
    PeerMessage ready{.kind = PeerKind::Ready};
    if (block.ownId != nullptr)
        std::memcpy(ready.stationId.data(), block.ownId, kStationIdSize);
    if (!send(line.call(), ready))
        return dropped(line);
    // For this verb the step word holds an encoding.
    return block.word(w::kStep) == toNumber(FxmEncoding::Tiff) ? FxmCode::Ok : FxmCode::BadEncoding;
}

VerbResult receiveData(Line& line, FxmVerbBlock& block)
{
    if (block.buffer == nullptr || !inCall(line))
        return FxmCode::Refused;
    // The caller's piece size, cut to the largest piece; the buffer must have room for that many
    // bytes.
    const size_t room = std::min<size_t>(block.word(w::kPieceSize), kLargestPiece);
    if (line.pendingAt == line.pending.size()) {
        const auto message = receive(line.call(), kIdleLimit);
        if (!message || message->kind == PeerKind::HangUp)
            return dropped(line);
        if (message->kind == PeerKind::DocumentAbort)
            return FxmCode::NotDelivered;
        if (message->kind == PeerKind::DocumentEnd) {
            // After a document that others follow the two words are 1 and 0, after the last one 2
            // and 2.
            block.word(w::kDocumentEnd) = message->more ? 1 : 2;
            block.word(w::kLastDocument) = message->more ? 0 : 2;
            return FxmCode::Ok;
        }
        if (message->kind != PeerKind::Data)
            return FxmCode::Refused;
        line.pending = std::move(message->data);
        line.pendingAt = 0;
    }
    // A message may be larger than the caller's room: 60,000 bytes with room for 25,000 go out in
    // three verbs as 25,000, 25,000 and 10,000.
    const size_t count = std::min(room, line.pending.size() - line.pendingAt);
    std::memcpy(block.buffer, line.pending.data() + line.pendingAt, count);
    line.pendingAt += count;
    block.word(w::kReceivedCount) = static_cast<u16>(count);
    return FxmCode::Ok;
}

VerbResult receive(Line& line, FxmVerbBlock& block)
{
    switch (static_cast<FxmDataStep>(block.word(w::kStep))) {
    // These two steps exchange nothing with the peer and only tell whether the call still stands.
    case FxmDataStep::SetUp:
    case FxmDataStep::EndOfData:
        return inCall(line) ? FxmCode::Ok : FxmCode::Refused;
    case FxmDataStep::Data:
        return receiveData(line, block);
    }
    return FxmCode::Refused;
}

// Ends the sender's wait in awaitAcknowledgement: Acknowledge becomes Ok there and Refusal becomes
// NotDelivered.
VerbResult answerDocument(Line& line, PeerKind kind, FxmVerbBlock& block)
{
    if (!inCall(line))
        return FxmCode::Refused;
    if (kind == PeerKind::Acknowledge)
        block.word(w::kReceivedWord) = line.receivedWord;
    return send(line.call(), {.kind = kind}) ? FxmCode::Ok : dropped(line);
}

/// The peer's station id arrives with its answer to a document's start.
VerbResult startDocument(Line& line, const std::array<u16, 4>& words, const u8* ownId, u8* peerId)
{
    PeerMessage start{.kind = PeerKind::DocumentStart};
    std::copy(words.begin(), words.end(), start.words.begin());
    if (ownId != nullptr)
        std::memcpy(start.stationId.data(), ownId, kStationIdSize);
    if (!send(line.call(), start))
        return dropped(line);
    // Messages of other kinds are passed over. The idle limit starts afresh with each one.
    for (;;) {
        const auto reply = receive(line.call(), kIdleLimit);
        if (!reply || reply->kind == PeerKind::HangUp)
            return dropped(line);
        if (reply->kind == PeerKind::Ready) {
            if (peerId != nullptr)
                std::memcpy(peerId, reply->stationId.data(), kStationIdSize);
            return FxmCode::Ok;
        }
    }
}

VerbResult startSend(Line& line, FxmVerbBlock& block)
{
    if (!inCall(line))
        return FxmCode::Refused;
    // Clears the marks and any text of the document before.
    line.outgoing = {};
    for (size_t i = 0; i < 4; ++i)
        line.outgoing.words[i] = block.word(16 + 2 * i);
    return startDocument(line, {block.word(16), block.word(18), block.word(20), block.word(22)}, block.ownId,
                         block.peerId);
}

VerbResult sendPiece(Line& line, Bytes piece)
{
    // With a limit of 3 the first three pieces go out and the fourth drops the call. Text does not
    // pass through here and is not counted.
    if (line.switches.dropAfter != 0 && ++line.piecesSent > line.switches.dropAfter) {
        line.outgoing.failed = true;
        return dropped(line);
    }
    if (!send(line.call(), {.kind = PeerKind::Data, .data = {piece.begin(), piece.end()}})) {
        line.outgoing.failed = true;
        return dropped(line);
    }
    if (line.switches.pace > 0)
        kernel::sleep(line.switches.pace);
    return FxmCode::Ok;
}

VerbResult sendData(Line& line, FxmVerbBlock& block)
{
    Outgoing& document = line.outgoing;
    switch (static_cast<FxmDataStep>(block.word(w::kStep))) {
    case FxmDataStep::SetUp: {
        const u16 encoding = block.word(w::kEncoding);
        if (encoding != toNumber(FxmEncoding::Tiff) && encoding != toNumber(FxmEncoding::Text)) {
            // The mark makes endDocument abort the document, even if the program goes on with its
            // other steps.
            document.failed = true;
            return FxmCode::BadEncoding;
        }
        document.encoding = static_cast<FxmEncoding>(encoding);
        document.setUp = true;
        return FxmCode::Ok;
    }
    case FxmDataStep::Data: {
        const size_t count = block.word(w::kSendCount);
        if (!document.setUp || block.buffer == nullptr || count > kLargestPiece || !inCall(line)) {
            document.failed = true;
            return FxmCode::Refused;
        }
        if (document.encoding == FxmEncoding::Text) {
            document.text.append(reinterpret_cast<const char*>(block.buffer), count);
            return FxmCode::Ok;
        }
        return sendPiece(line, {block.buffer, count});
    }
    case FxmDataStep::EndOfData:
        // An end without a set-up does not count, so endDocument will abort such a document.
        document.ended = document.setUp;
        return FxmCode::Ok;
    }
    return FxmCode::Refused;
}

VerbResult awaitAcknowledgement(Line& line)
{
    for (;;) {
        const auto reply = receive(line.call(), kIdleLimit);
        if (!reply || reply->kind == PeerKind::HangUp)
            return dropped(line);
        if (reply->kind == PeerKind::Acknowledge)
            return FxmCode::Ok;
        if (reply->kind == PeerKind::Refusal)
            return FxmCode::NotDelivered;
    }
}

/// One delivered document: its bytes in pipe-sized parts, its end, and the receiver's word on it.
VerbResult deliver(Line& line, Bytes bytes, bool more)
{
    constexpr size_t kPart = 60'000;
    // Cuts 130,000 bytes into 60,000, 60,000 and 10,000. Without any bytes only the document's end
    // is sent.
    for (size_t at = 0; at < bytes.size(); at += kPart)
        if (!send(line.call(),
                  {.kind = PeerKind::Data,
                   .data = {bytes.begin() + at, bytes.begin() + std::min(bytes.size(), at + kPart)}}))
            return dropped(line);
    if (!send(line.call(), {.kind = PeerKind::DocumentEnd, .more = more}))
        return dropped(line);
    return awaitAcknowledgement(line);
}

/// A text is laid out in pages, each of which the receiver gets as a document of its own.
VerbResult deliverText(Line& line, std::string_view text, bool more)
{
    const auto pages = textPages(text);
    for (size_t i = 0; i < pages.size(); ++i) {
        // The first page uses the start that startSend already exchanged; every later page needs
        // its own.
        if (i > 0) {
            const VerbResult started = startDocument(line, kTextPageWords, nullptr, nullptr);
            if (started != FxmCode::Ok)
                return started;
        }
        // The last mark belongs to the last page of the last document: three pages with more false
        // are ended with true, true and false. A page that is refused stops the ones after it.
        const VerbResult delivered = deliver(line, pages[i], more || i + 1 < pages.size());
        if (delivered != FxmCode::Ok)
            return delivered;
    }
    return FxmCode::Ok;
}

VerbResult endDocument(Line& line, bool more)
{
    if (!inCall(line))
        return FxmCode::Refused;
    // Emptied whichever way the document ends, so the next one inherits neither its marks nor its
    // text.
    const Outgoing document = std::exchange(line.outgoing, {});
    if (!document.setUp || !document.ended || document.failed) {
        // The receiver has been told of the document's start and may hold some of its data, so it
        // must hear of the abort; its receiveData then gives NotDelivered.
        return send(line.call(), {.kind = PeerKind::DocumentAbort}) ? FxmCode::NotDelivered : dropped(line);
    }
    if (document.encoding == FxmEncoding::Text)
        return deliverText(line, document.text, more);
    // The TIFF data went out piece by piece in sendData, so only the end is still to be sent.
    if (!send(line.call(), {.kind = PeerKind::DocumentEnd, .more = more}))
        return dropped(line);
    return awaitAcknowledgement(line);
}

VerbResult perform(const std::shared_ptr<Line>& line, FxmVerbBlock& block)
{
    switch (static_cast<FxmVerb>(block.word(w::kVerb))) {
    case FxmVerb::EndTransport:
        return endTransport(line);
    case FxmVerb::Release:
        return release(*line);
    case FxmVerb::Dial:
        return dial(*line, block);
    case FxmVerb::CancelWait:
        return cancelWait(*line);
    case FxmVerb::EndCall:
        return endCall(*line);
    case FxmVerb::WaitForCall:
        return beginWait(*line, block, WaitKind::Call);
    case FxmVerb::WaitForOffHook:
        return beginWait(*line, block, WaitKind::OffHook);
    case FxmVerb::AbortReceive:
        return answerDocument(*line, PeerKind::Refusal, block);
    case FxmVerb::EndReceive:
        return answerDocument(*line, PeerKind::Acknowledge, block);
    case FxmVerb::EndLastDocument:
        return endDocument(*line, false);
    case FxmVerb::EndDocument:
        return endDocument(*line, true);
    case FxmVerb::StartReceive:
        return startReceive(*line, block);
    case FxmVerb::Receive:
        return receive(*line, block);
    case FxmVerb::StartSend:
        return startSend(*line, block);
    case FxmVerb::Send:
        return sendData(*line, block);
    // Handled in _FxmVerbCall, since no line exists before it. Here it is refused, as an unknown
    // verb is.
    case FxmVerb::StartTransport:
        break;
    }
    return FxmCode::Refused;
}

} // namespace
} // namespace lumaris::faxmodem

using namespace lumaris;
using namespace lumaris::faxmodem;

extern "C" u16 _FxmVerbCall(FxmVerbBlock* block)
{
    if (block == nullptr)
        return toNumber(FxmCode::Refused);
    // Every output is set, whatever happens.
    for (size_t offset = verb_word::kFinalCode; offset < sizeof(block->words); offset += 2)
        block->word(offset) = 0;
    const u16 verb = block->word(verb_word::kVerb);
    if (verb == toNumber(FxmVerb::StartTransport)) {
        block->word(verb_word::kHandle) = 0;
        const FxmCode code = startTransport(*block);
        trace(findLine(block->word(verb_word::kHandle)).get(), *block, code);
        return toNumber(code);
    }
    // This reference keeps the line alive through endTransport and the trace after it.
    const auto line = findLine(block->word(verb_word::kHandle));
    if (line == nullptr)
        return toNumber(FxmCode::Refused);
    // The REFUSE setting cannot touch StartTransport, which has returned above.
    const FxmCode code = verb == line->switches.refusedVerb ? FxmCode::Refused : perform(line, *block);
    trace(line.get(), *block, code);
    return toNumber(code);
}

// Takes a line's number, not its handle, and looks only at lines of the calling process.
extern "C" u16 FxmLiftHandset(u16 line)
{
    // The lines are copied out so that the lock of the map is not held while each line's own lock
    // is taken.
    std::vector<std::shared_ptr<Line>> all;
    {
        std::lock_guard lock{lines().mutex};
        for (const auto& [handle, each] : lines().byHandle)
            all.push_back(each);
    }
    for (const auto& each : all) {
        std::lock_guard lock{each->mutex};
        if (each->number == line && each->waitKind == WaitKind::OffHook) {
            completeWait(*each, FxmCode::Ok);
            return 0;
        }
    }
    return toNumber(FxmCode::Refused);
}

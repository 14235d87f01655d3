/*
 * Runs fax calls on a modem line by issuing verbs, with received documents going to files and sent
 * ones coming from them. getLine makes the shared segment that keeps a line to one call and holds
 * its modem handle and data buffer. TP_START then connects, and the state word moves through
 * Connected, InCall and Receiving or Sending; steps test it, so that after a failure later ones
 * fall through to the hang-up. Failures are recorded in the control block's status, and some also
 * come back as return codes, so a return of 0 alone does not mean success. PROCESSINBOUND and
 * PROCESSOFFHOOK handle a whole call, while DIAL_PHONE, SEND_ONE_DOCUMENT and HANG_UP_PHONE share
 * one state, block and segment and run in that order.
 */
#include "fax/line/fax_line.h"

#include "fax/line/call_status.h"
#include "fax/line/fax_files.h"
#include "fax/line/ids.h"
#include "fax/line/receipt.h"
#include "fax/line/user_exits.h"
#include "outside/fax-modem/fax_modem.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/module.h"
#include "platform/kernel/process.h"

#include <atomic>
#include <cstring>

namespace lumaris::fax {
namespace {

using faxmodem::FxmDataStep;
using faxmodem::FxmVerb;
using faxmodem::FxmVerbBlock;
namespace vw = faxmodem::verb_word;

// Counts the closing NUL, so a line name has at most nine characters.
constexpr size_t kLineNameCopy = 10;
constexpr u16 kLineCount = 8;
constexpr u16 kLastDocumentMark = 2;
constexpr u32 kMostDocuments = 99;
/// The off-hook wait's answer that means "wait again".
constexpr faxmodem::FxmCode kRepeatWait{23};
constexpr u16 kRepeatSecondary1 = 0xFF16;
constexpr u16 kRepeatSecondary2 = 0x1601;

u16 stateOf(const u16* state)
{
    return *state;
}

void setState(u16* state, LineState value)
{
    *state = toNumber(value);
}

bool inState(const u16* state, LineState value)
{
    return *state == toNumber(value);
}

u32 calendarSeconds()
{
    return static_cast<u32>(kernel::epochMilliseconds() / 1000);
}

// The last character of the line name alone tells the segments apart: CARD1 and MODEM1 would both
// end in \1 and exclude each other.
std::string segmentName(char line)
{
    return std::string{"\\SHAREMEM\\QORN\\FAX\\FXMGLOBAL\\"} + line;
}

// Gives NUL for a null or empty name, which TP_START then refuses.
char lineCharacter(const char* lineName)
{
    const size_t length = lineName == nullptr ? 0 : strnlen(lineName, 256);
    return length == 0 ? '\0' : lineName[length - 1];
}

/// The log library is looked up at each use, so that it can be replaced while lines run.
void logFailure(const char* step, const char* text, const std::string& data, u16 primary, u16 secondary2,
                u32 sourceLine)
{
    using LogProcedure = void(const char*, const char*, const char*, u16, u16, u32, const char*);
    const auto module = kernel::Module::load("LMXFFLOG");
    if (!module)
        return;
    if (const auto log = module->entry<LogProcedure>("LMX_LOG"))
        (*log)(step, text, data.c_str(), primary, secondary2, sourceLine, "lmxfffxm");
}

FxmVerbBlock verbBlock(FxmVerb verb, u16 handle)
{
    FxmVerbBlock block;
    block.word(vw::kVerb) = toNumber(verb);
    block.word(vw::kHandle) = handle;
    return block;
}

Status statusOf(const FxmVerbBlock& block, u16 primary)
{
    return {primary, block.word(vw::kSecondary1), block.word(vw::kSecondary2)};
}

/// Issues the verb and records its result unless an earlier failure stays.
u16 issue(FaxControlBlock& fcb, FxmVerbBlock& block)
{
    // A success is recorded too, as zeros with the verb's number. That leaves the status open, so
    // the next failure can still enter it.
    const u16 primary = _FxmVerbCall(&block);
    recordVerb(fcb, block.word(vw::kVerb), statusOf(block, primary));
    return primary;
}

/// The same, overwriting whatever was recorded.
u16 issueOverwriting(FaxControlBlock& fcb, FxmVerbBlock& block)
{
    // Used for starting the transport and for dialing. A success here also clears a failure left
    // from before, which would otherwise block later records and stop the steps that test
    // statusRecorded.
    const u16 primary = _FxmVerbCall(&block);
    setStatus(fcb, statusOf(block, primary), StatusTag::Modem);
    setWord(fcb.bytes, fcb::kLastVerb, block.word(vw::kVerb));
    return primary;
}

u16 handleOf(const FaxLineSegment& line)
{
    return wordAt(line.bytes, segment::kHandle);
}

/// The line belongs to whoever made its segment; null when another call holds it.
FaxLineSegment* getLine(const char* lineName, u32 value)
{
    // Any failure to make the segment gives null, and the callers report it as a line in use.
    auto memory = kernel::createSharedSegment(segmentName(lineCharacter(lineName)), kLineSegmentSize);
    if (!memory)
        return nullptr;
    auto* line = static_cast<FaxLineSegment*>(*memory);
    // Clears the handle, count and last-document mark before the new call stores its own.
    std::memset(line->bytes, 0, kLineSegmentSize);
    setLong(line->bytes, segment::kValue, value);
    return line;
}

void freeLine(FaxLineSegment* line)
{
    if (line != nullptr)
        (void)kernel::freeSegment(line);
}

// The last resort after TP_END: a transport that ended is Idle and needs nothing, while one that
// would not end is released here. The verb is issued directly, so its result does not touch the
// status.
void release(u16* state, u16 handle)
{
    if (stateOf(state) == toNumber(LineState::Idle))
        return;
    FxmVerbBlock block = verbBlock(FxmVerb::Release, handle);
    (void)_FxmVerbCall(&block);
}

/// Ends a call that is established, whoever hung up first.
void endCall(FaxControlBlock& fcb, u16* state, u16 handle)
{
    if (!inState(state, LineState::InCall))
        return;
    FxmVerbBlock block = verbBlock(FxmVerb::EndCall, handle);
    // Connected means that the transport is still up, so TP_END has to follow.
    if (issue(fcb, block) == 0)
        setState(state, LineState::Connected);
}

/// The wait's own semaphore is cleared by the modem when its verb completes; a wake cancels the verb,
/// whose completion is still awaited, since the modem writes the block until then.
void waitForModem(FaxControlBlock& fcb, u16* state, u16 handle, FxmVerb verb, SemaphoreHandle wake,
                  SemaphoreHandle secondWake)
{
    kernel::RamSemaphore completed;
    // Set before the verb is issued. Set afterwards, it could undo a completion that had already
    // come, and the wait would not end.
    completed.set();
    FxmVerbBlock block = verbBlock(verb, handle);
    block.word(vw::kAsync) = 1;
    block.semaphore = &completed;
    block.word(vw::kStep) = wordAt(fcb.bytes, fcb::kWaitWord);
    // A refused verb will not complete, so waiting for its semaphore would hang.
    if (const u16 refused = _FxmVerbCall(&block); refused != 0) {
        recordVerb(fcb, toNumber(verb), statusOf(block, refused));
        return;
    }
    // The answer is the position in the list: 0 for the completed verb, 1 for wake and 2 for
    // secondWake. PROCESSOFFHOOK passes no second wake, and the list is then one shorter.
    const auto woken = secondWake ? kernel::waitForAny({&completed, wake, secondWake})
                                  : kernel::waitForAny({&completed, wake});
    // A failed wait is treated like a wake, because the verb is still pending and its block and
    // semaphore live on this stack frame.
    if (!woken || *woken != 0) {
        FxmVerbBlock cancel = verbBlock(FxmVerb::CancelWait, handle);
        (void)_FxmVerbCall(&cancel);
        // Armed again, so that a later wait on it blocks until it is next cleared.
        if (woken && *woken == 2)
            (void)secondWake.set();
        (void)completed.wait();
    }
    // Read after the completion, since the final code is not settled before it. It overwrites the
    // status whatever was there, also when the wait was cancelled.
    setStatus(fcb, {block.word(vw::kFinalCode), block.word(vw::kSecondary1), block.word(vw::kSecondary2)},
              StatusTag::Library);
    setWord(fcb.bytes, fcb::kLastVerb, toNumber(verb));
    if (verb == FxmVerb::WaitForCall && block.word(vw::kFinalCode) == 0)
        setState(state, LineState::InCall);
}

// All three codes must match; a primary of 23 with other secondaries is an ordinary result and
// ends the loop in PROCESSOFFHOOK.
bool mustWaitAgain(const FaxControlBlock& fcb)
{
    return wordAt(fcb.bytes, fcb::kPrimary) == toNumber(kRepeatWait) &&
           wordAt(fcb.bytes, fcb::kSecondary1) == kRepeatSecondary1 &&
           wordAt(fcb.bytes, fcb::kSecondary2) == kRepeatSecondary2;
}

// Receiving ------------------------------------------------------------------------------------------

struct Received {
    // True for a document that arrived whole. A false one can still carry a code of 0, when its
    // failure stands in the status alone.
    bool document = false;
    bool another = false;
    u16 code = 0;
};

// For the id ABC123 and number 1 the entry is numbered 01, names 02 as the next one and has the
// file ABC12301.MMR.
FaxDocEntry receivedEntry(const FaxControlBlock& fcb, u32 number)
{
    FaxDocEntry entry{};
    setText(entry.bytes, entry::kNumber, documentNumber(number));
    // Filled in for the last document too, so a reader must go by the document count and not by
    // the end of this chain.
    setText(entry.bytes, entry::kNext, documentNumber(number + 1));
    setWord(entry.bytes, entry::kType, kReceivedType);
    setWord(entry.bytes, entry::kEncoding, wordAt(fcb.bytes, fcb::kReceiveEncoding));
    setText(entry.bytes, entry::kFileName, textAt(fcb.bytes, fcb::kId) + documentNumber(number) + ".MMR");
    return entry;
}

// The first document starts from InCall and each further one from Receiving. When the start fails,
// receivePieces finds the failure in the status or the state and stops before asking for data.
void startReceiving(FaxControlBlock& fcb, u16* state, u16 handle, FaxDocEntry& entry)
{
    if (!inState(state, LineState::InCall) && !inState(state, LineState::Receiving))
        return;
    FxmVerbBlock start = verbBlock(FxmVerb::StartReceive, handle);
    start.word(vw::kStep) = wordAt(fcb.bytes, fcb::kReceiveEncoding);
    start.word(18) = wordAt(fcb.bytes, fcb::kReceiveWords[0]);
    start.word(20) = wordAt(fcb.bytes, fcb::kReceiveWords[1]);
    start.word(22) = wordAt(fcb.bytes, fcb::kReceiveWords[2]);
    start.word(24) = wordAt(fcb.bytes, fcb::kReceiveWords[3]);
    // The stations are passed as pointers into the control block, so it must stay in place while
    // the verb runs.
    start.ownId = fcb.bytes + fcb::kOwnStation.offset;
    start.peerId = fcb.bytes + fcb::kPeerStation.offset;
    if (issue(fcb, start) != 0)
        return;
    setState(state, LineState::Receiving);
    // Three of the entry's four words come from here; the fourth is known when the document is
    // ended.
    for (size_t i = 0; i < 3; ++i)
        setWord(entry.bytes, entry::kWords[i], start.word(vw::kFirstResult + 2 * i));
    if (!statusRecorded(fcb)) {
        FxmVerbBlock setUp = verbBlock(FxmVerb::Receive, handle);
        setUp.word(vw::kStep) = toNumber(FxmDataStep::SetUp);
        (void)issue(fcb, setUp);
    }
}

/// The pieces of one document into its file, until its end or a failure. A recorded status counts as a
/// failure, since the data verb is then skipped and would never report an end.
struct Pieces {
    bool ended = false;
    bool another = false;
    // Kept apart from the code, since a failed verb or an oversized count leaves the code at 0.
    bool failed = false;
    u16 code = 0;
};

// Each piece goes through the segment's one buffer to the file and is also appended to `document`,
// from which the receipt is made.
Pieces receivePieces(FaxControlBlock& fcb, const u16* state, FaxLineSegment& line, const kernel::File& file,
                     std::vector<u8>& document)
{
    Pieces pieces;
    while (!pieces.ended) {
        if (statusRecorded(fcb) || !inState(state, LineState::Receiving)) {
            pieces.failed = true;
            break;
        }
        // A fresh block for each piece, so that a failed verb leaves no count of an earlier one.
        FxmVerbBlock data = verbBlock(FxmVerb::Receive, handleOf(line));
        data.word(vw::kStep) = toNumber(FxmDataStep::Data);
        data.word(vw::kPieceSize) = faxmodem::kLargestPiece;
        data.buffer = line.bytes + segment::kBuffer;
        if (issue(fcb, data) != 0) {
            pieces.failed = true;
            break;
        }
        const u16 count = data.word(vw::kReceivedCount);
        // The buffer holds no more than the largest piece, so a bigger count would make the write
        // and the copy below run past the data.
        if (count > faxmodem::kLargestPiece) {
            recordFault(fcb, kLibraryFailure, LineFault::WriteFailed);
            pieces.failed = true;
            break;
        }
        setWord(line.bytes, segment::kCount, count);
        if (const FileCode written = writeAll(file, {line.bytes + segment::kBuffer, count});
            written != FileCode::Ok) {
            recordFault(fcb, kLibraryFailure, LineFault::WriteFailed, toNumber(written));
            pieces.failed = true;
            pieces.code = toNumber(written);
            break;
        }
        document.insert(document.end(), line.bytes + segment::kBuffer, line.bytes + segment::kBuffer + count);
        // Zero means that more pieces follow, 1 that another document comes, and any other value
        // that this was the last. The modem's last-document mark overrules a 1.
        if (const u16 end = data.word(vw::kDocumentEnd); end != 0) {
            pieces.ended = true;
            pieces.another = end == 1;
            if (data.word(vw::kLastDocument) == kLastDocumentMark) {
                setWord(line.bytes, segment::kLastDocument, 1);
                pieces.another = false;
            }
        }
    }
    return pieces;
}

/// Once the sender hears that a document arrived, its page and entry are in the receipt. Once it hears that
/// the last one arrived, it counts the fax as sent: what the fax is imported from must outlast a power loss
/// by then. The control block, with the caller and the time, joins the receipt, which is then synced with
/// the names of all the fax's files.
FileCode keepDocument(const FaxControlBlock& fcb, std::string_view directory, Receipt& receipt,
                      const FaxDocEntry& entry, const std::vector<u8>& document, bool last)
{
    const std::string id = textAt(fcb.bytes, fcb::kId);
    const std::string number = textAt(entry.bytes, entry::kNumber);
    // The page and the entry are added for each document. Earlier documents end with a plain write
    // of the receipt, and the last one adds the control block and seals it.
    receipt.add(textAt(entry.bytes, entry::kFileName), document);
    receipt.add(id + number + ".FCX", entry.bytes);
    if (!last)
        return receipt.write();
    // Written whole, so that a failure here keeps the block file that PROCESSINBOUND made when the
    // call came in.
    if (const FileCode written = writeControlBlock(fcb, directory, BlockWrite::Whole);
        written != FileCode::Ok)
        return written;
    receipt.add(id + ".FCB", fcb.bytes);
    return receipt.seal();
}

/// A file that could not be written or synced: the document is cut.
void failDocument(FaxControlBlock& fcb, Pieces& pieces, FileCode code,
                  LineFault fault = LineFault::WriteFailed)
{
    if (code == FileCode::Ok)
        return;
    recordFault(fcb, kLibraryFailure, fault, toNumber(code));
    pieces.failed = true;
    pieces.code = toNumber(code);
}

// Creates the file, takes the pieces, stores entry and receipt, and then either ends the document
// or aborts it. The modem gets EndReceive after everything is stored, so a failure to store still
// turns into an abort.
Received receiveDocument(FaxControlBlock& fcb, std::string_view directory, u16* state, FaxLineSegment& line,
                         Receipt& receipt, u32 number)
{
    const u16 handle = handleOf(line);
    FaxDocEntry entry = receivedEntry(fcb, number);
    const std::string path = joinPath(directory, textAt(entry.bytes, entry::kFileName));
    auto file = createExclusive(path);
    // No verb has been issued for this document yet, so there is nothing to abort and no file to
    // delete.
    if (!file) {
        const FileCode code = fileCode(file.error());
        recordFault(fcb, kLibraryFailure, LineFault::FileFailed, toNumber(code));
        return {.code = toNumber(code)};
    }
    startReceiving(fcb, state, handle, entry);
    std::vector<u8> document;
    Pieces pieces = receivePieces(fcb, state, line, *file, document);
    (void)file->close();

    FxmVerbBlock endOfData = verbBlock(FxmVerb::Receive, handle);
    endOfData.word(vw::kStep) = toNumber(FxmDataStep::EndOfData);
    (void)issue(fcb, endOfData);
    // The entry is written before the sender hears that the document arrived, so that a receiver that
    // dies afterwards still shows it as whole.
    const std::string id = textAt(fcb.bytes, fcb::kId);
    // The same test comes twice because writing the entry may itself fail the document, and the
    // receipt must then be left alone.
    if (pieces.ended && !pieces.failed)
        failDocument(fcb, pieces, writeDocEntry(entry, directory, id), LineFault::FileFailed);
    if (pieces.ended && !pieces.failed)
        failDocument(fcb, pieces, keepDocument(fcb, directory, receipt, entry, document, !pieces.another),
                     LineFault::FileFailed);
    if (!pieces.failed) {
        FxmVerbBlock end = verbBlock(FxmVerb::EndReceive, handle);
        // With another document to come the state stays Receiving, which is what the next
        // startReceiving accepts.
        if (issue(fcb, end) == 0 && !pieces.another)
            setState(state, LineState::InCall);
        // The entry is written a second time, now with the word that EndReceive brought. The
        // result is ignored, since the first version is already stored and the sender has its
        // answer.
        setWord(entry.bytes, entry::kWords[3], end.word(vw::kReceivedWord));
        (void)writeDocEntry(entry, directory, id);
        return {.document = true, .another = pieces.another};
    }
    // After the abort the call itself still stands, and going back to InCall lets endCall hang up.
    // The entry and the page are then removed, so that no cut document is left under this number.
    FxmVerbBlock abort = verbBlock(FxmVerb::AbortReceive, handle);
    if (issue(fcb, abort) == 0)
        setState(state, LineState::InCall);
    (void)kernel::deleteFile(joinPath(directory, id + documentNumber(number) + ".FCX"));
    (void)kernel::deleteFile(path);
    return {.code = pieces.code};
}

u16 receiveDocuments(FaxControlBlock& fcb, std::string_view directory, u16* state, FaxLineSegment& line)
{
    setText(fcb.bytes, fcb::kFirstDocument, documentNumber(1));
    Receipt receipt{directory, textAt(fcb.bytes, fcb::kId)};
    for (u32 number = 1;; ++number) {
        if (number > kMostDocuments) {
            // The numbers and the file names have room for 99.
            recordFault(fcb, kLibraryFailure, LineFault::FileFailed, toNumber(FileCode::OtherFailure));
            return 0;
        }
        // Counted before it arrives, because keepDocument stores the control block during the call
        // below and the count in it must include this document. If the third one fails, the count
        // goes back to 2.
        setWord(fcb.bytes, fcb::kDocumentCount, static_cast<u16>(number));
        setWord(fcb.bytes, fcb::kCurrentDocument, static_cast<u16>(number));
        const Received received = receiveDocument(fcb, directory, state, line, receipt, number);
        if (!received.document) {
            setWord(fcb.bytes, fcb::kDocumentCount, static_cast<u16>(number - 1));
            setWord(fcb.bytes, fcb::kCurrentDocument, static_cast<u16>(number - 1));
        }
        if (received.code != 0)
            return received.code;
        // Returns 0 also when the status holds a failure; the caller finds that failure in the
        // control block.
        if (!received.document || !received.another || statusRecorded(fcb))
            return 0;
    }
}

// Sending --------------------------------------------------------------------------------------------

/// A name of the fax directory itself: it must not reach any other file.
bool isPlainFileName(const FaxDocEntry& entry)
{
    const Field field = entry::kFileName;
    const char* start = reinterpret_cast<const char*>(entry.bytes + field.offset);
    const size_t length = strnlen(start, field.width());
    // An empty name is refused, and so is one that fills all 64 bytes, because it has no NUL to
    // end it.
    if (length == 0 || length == field.width())
        return false;
    const std::string_view name{start, length};
    // Two dots are refused anywhere, so A..B is turned down along with ..\B, while A.MMR passes.
    return name.find_first_of(":/\\") == std::string_view::npos && name.find("..") == std::string_view::npos;
}

size_t pieceSize(u16 type)
{
    constexpr size_t kUnsendablePiece = 256;
    return type >= kFirstUnsendableType ? kUnsendablePiece : faxmodem::kLargestPiece;
}

// Tells the modem how the coming data is encoded. A type that cannot be sent records a fault
// instead, and that keeps sendPieces from reading the file at all.
void sendSetUp(FaxControlBlock& fcb, const u16* state, u16 handle, const FaxDocEntry& entry)
{
    if (!inState(state, LineState::Sending))
        return;
    const u16 type = wordAt(entry.bytes, entry::kType);
    if (type >= kFirstUnsendableType) {
        if (!statusRecorded(fcb)) {
            recordFault(fcb, kLibraryFailure, LineFault::Unsendable);
            setWord(fcb.bytes, fcb::kLastVerb, toNumber(FxmVerb::Receive));
        }
        return;
    }
    FxmVerbBlock setUp = verbBlock(FxmVerb::Send, handle);
    setUp.word(vw::kStep) = toNumber(FxmDataStep::SetUp);
    // Types 4 and 5 go out as text whatever encoding the entry holds; lower types use the entry's
    // own.
    setUp.word(vw::kEncoding) = type >= kFirstTextType ? toNumber(faxmodem::FxmEncoding::Text)
                                                       : wordAt(entry.bytes, entry::kEncoding);
    setUp.word(18) = 1;
    setUp.word(20) = 1;
    (void)issue(fcb, setUp);
}

/// Sends the file's pieces. False when a read failed, and the document must not be ended.
bool sendPieces(FaxControlBlock& fcb, const u16* state, FaxLineSegment& line, kernel::File file, u16 type)
{
    // Text is read by lines, which turns CR LF into LF and stops at Ctrl-Z. Other types are sent
    // byte for byte.
    const bool text = type >= kFirstTextType && type < kFirstUnsendableType;
    std::optional<TextLines> lines;
    kernel::File binary;
    if (text)
        lines.emplace(std::move(file));
    else
        binary = std::move(file);
    // The pieces are read straight into the segment's buffer, which the data verb then points to.
    const MutableBytes buffer{line.bytes + segment::kBuffer, pieceSize(type)};
    bool atEnd = false;
    while (!atEnd && inState(state, LineState::Sending) && !statusRecorded(fcb)) {
        size_t count = 0;
        kernel::Error failure = kernel::Error::None;
        if (text) {
            const auto read = lines->read(buffer);
            failure = read ? kernel::Error::None : read.error();
            count = read ? read->count : 0;
            atEnd = read && read->atEnd;
        } else {
            const kernel::Transfer read = binary.read(buffer);
            failure = read.error;
            count = read.count;
            // A short read marks the end. A file that is an exact multiple of the piece size takes
            // one more read, which gives 0 bytes.
            atEnd = read.count < buffer.size();
        }
        if (failure != kernel::Error::None) {
            recordFault(fcb, kLibraryFailure, LineFault::ReadFailed, toNumber(fileCode(failure)));
            return false;
        }
        // Nothing to send. The end has been reached by then, so the loop stops at its condition.
        if (count == 0)
            continue;
        setWord(line.bytes, segment::kCount, static_cast<u16>(count));
        FxmVerbBlock data = verbBlock(FxmVerb::Send, handleOf(line));
        data.word(vw::kStep) = toNumber(FxmDataStep::Data);
        data.buffer = buffer.data();
        data.word(vw::kSendCount) = static_cast<u16>(count);
        (void)issue(fcb, data);
    }
    return true;
}

u16 sendDocument(FaxControlBlock& fcb, u16* state, FaxLineSegment& line, const FaxDocEntry& entry, bool last)
{
    // The first document finds the line InCall and later ones find it Sending. In any other state
    // there is no call to send on, and nothing is reported.
    if (!inState(state, LineState::InCall) && !inState(state, LineState::Sending))
        return 0;
    const u16 handle = handleOf(line);
    const u16 type = wordAt(entry.bytes, entry::kType);
    if (!isPlainFileName(entry)) {
        recordFault(fcb, kLibraryFailure, LineFault::ReadFailed);
        return kCannotSend;
    }
    // Opened before StartSend, so a file that is missing fails before the modem has begun a
    // document.
    auto file = kernel::File::open(
        joinPath(textAt(fcb.bytes, fcb::kFileDirectory), textAt(entry.bytes, entry::kFileName)));
    if (!file) {
        recordFault(fcb, kLibraryFailure, LineFault::ReadFailed);
        return kCannotSend;
    }

    FxmVerbBlock start = verbBlock(FxmVerb::StartSend, handle);
    // The entry's words at 10, 12, 14 and 16 go to the verb's words 16, 18, 20 and 22.
    for (size_t i = 0; i < 4; ++i)
        start.word(16 + 2 * i) = wordAt(entry.bytes, entry::kWords[i]);
    start.ownId = fcb.bytes + fcb::kOwnStation.offset;
    start.peerId = fcb.bytes + fcb::kPeerStation.offset;
    if (issue(fcb, start) == 0)
        setState(state, LineState::Sending);
    sendSetUp(fcb, state, handle, entry);

    // Without its end of data a document is dropped by the modem, so a cut one never counts as sent.
    if (sendPieces(fcb, state, line, std::move(*file), type)) {
        FxmVerbBlock endOfData = verbBlock(FxmVerb::Send, handle);
        endOfData.word(vw::kStep) = toNumber(FxmDataStep::EndOfData);
        (void)issue(fcb, endOfData);
    }
    FxmVerbBlock end = verbBlock(last ? FxmVerb::EndLastDocument : FxmVerb::EndDocument, handle);
    // After a document that is not the last the state stays Sending for the next one. The return
    // to InCall is what lets HANG_UP_PHONE end the call in the regular way.
    if (issue(fcb, end) == 0 && last && !statusRecorded(fcb))
        setState(state, LineState::InCall);
    return 0;
}

// The exit routine ------------------------------------------------------------------------------------

std::atomic<kernel::ExitRoutineId> exitRoutine{0};

/// A process that ends by a signal leaves no call behind on any line.
void releaseAllLines(const kernel::ExitStatus& status)
{
    if (status.succeeded())
        return;
    for (u16 line = 1; line <= kLineCount; ++line) {
        auto memory = kernel::openSharedSegment(segmentName(static_cast<char>('0' + line)));
        if (!memory)
            continue;
        FxmVerbBlock block = verbBlock(FxmVerb::Release, handleOf(*static_cast<FaxLineSegment*>(*memory)));
        (void)_FxmVerbCall(&block);
        (void)kernel::freeSegment(*memory);
    }
}

} // namespace
} // namespace lumaris::fax

using namespace lumaris;
using namespace lumaris::fax;

// Returns 0 for a line that is not idle, with the failure in the status alone, so callers must
// also test for Connected before they go on.
extern "C" u16 TP_START(FaxControlBlock* block, u16* state, const char* lineName, u16* handle)
{
    if (!inState(state, LineState::Idle)) {
        recordFault(*block, kLibraryFailure, LineFault::LineBusy);
        return 0;
    }
    // strnlen stops at 10, so a name of ten characters or more gives 10 and is refused rather than
    // cut. Nine characters still leave a NUL in the copy.
    const size_t length = lineName == nullptr ? 0 : strnlen(lineName, kLineNameCopy);
    if (length == 0 || length >= kLineNameCopy)
        return kNoTransport;
    char name[kLineNameCopy]{};
    std::memcpy(name, lineName, length);
    FxmVerbBlock start = verbBlock(faxmodem::FxmVerb::StartTransport, 0);
    start.text = name;
    const u16 primary = issueOverwriting(*block, start);
    if (primary != 0) {
        logFailure("TP_START", "Connect to fax card", name, primary,
                   start.word(faxmodem::verb_word::kSecondary2), __LINE__);
        return kNoTransport;
    }
    setState(state, LineState::Connected);
    *handle = start.word(faxmodem::verb_word::kHandle);
    // The same last character that names the line's segment.
    block->bytes[fcb::kLineCharacter] = static_cast<u8>(name[length - 1]);
    return 0;
}

// Hands `code` back unchanged, so a caller can pass its own result through; a failure to end goes
// to the status. The handle is cleared on success alone, since release needs it after a failure.
extern "C" u16 TP_END(u16 code, FaxControlBlock* block, u16* state, u16* handle)
{
    FxmVerbBlock end = verbBlock(faxmodem::FxmVerb::EndTransport, *handle);
    if (issue(*block, end) == 0) {
        setState(state, LineState::Idle);
        *handle = 0;
    }
    return code;
}

// Waits for one call, receives its documents, hangs up and then runs the exits, so the caller's
// line is not kept busy by them. Each stage tests the state or `failure`, and the hang-up steps
// run whatever happened before.
extern "C" u16 PROCESSINBOUND(FaxControlBlock* block, const char* exitDirectory, const char* faxDirectory,
                              SemaphoreHandle wake, SemaphoreHandle idSemaphore, SemaphoreHandle secondWake,
                              u32 value, const char* lineName)
{
    FaxControlBlock& fcb = *block;
    FaxLineSegment* line = getLine(lineName, value);
    if (line == nullptr)
        return kLineInUse;
    u16 state = 0;
    u16 handle = 0;
    u16 failure = TP_START(block, &state, lineName, &handle);
    // Stored at once, because receivePieces and the exit routine take the handle from the segment.
    setWord(line->bytes, segment::kHandle, handle);
    if (failure == 0 && inState(&state, LineState::Connected))
        waitForModem(fcb, &state, handle, faxmodem::FxmVerb::WaitForCall, wake, secondWake);

    bool madeId = false;
    if (inState(&state, LineState::InCall)) {
        // An id that cannot be made must not leave an old one behind.
        setText(fcb.bytes, fcb::kId, "");
        std::string id;
        if (const FileCode made = makeId(idSemaphore, id); made != FileCode::Ok) {
            recordFault(fcb, kLibraryFailure, LineFault::NoId, toNumber(made));
            failure = toNumber(made);
        } else {
            setText(fcb.bytes, fcb::kId, id);
            // Tells a fax of this call from a block that came in with an old id, in the test
            // before the exits.
            madeId = true;
            setLong(fcb.bytes, fcb::kStartTime, calendarSeconds());
            // Stored before the first document, so a block file with the id and start time exists
            // as soon as there are documents.
            failure = toNumber(writeControlBlock(fcb, faxDirectory));
        }
        if (failure == 0)
            failure = receiveDocuments(fcb, faxDirectory, &state, *line);
    }
    // The order matters: first the call ends, then the transport, and release steps in when the
    // transport would not end.
    endCall(fcb, &state, handle);
    (void)TP_END(0, block, &state, &handle);
    // The field has 16 bits, and the subtraction wraps to fit. Start 131,056 is masked to 65,520;
    // at 131,088 the difference is 65,568, whose low 16 bits are 32, the true seconds. From 65,536
    // seconds on the value starts again at 0.
    setWord(fcb.bytes, fcb::kElapsed,
            static_cast<u16>(calendarSeconds() - (longAt(fcb.bytes, fcb::kStartTime) & 0xFFFF)));
    release(&state, handle);

    // Only a fax of this call has its exits run: a block may come with the id of an older one.
    if (failure == 0 && madeId) {
        runExitList(fcb, kReceiveExits, exitDirectory);
        constexpr u16 kKeepFirstBlock[] = {16, 20};
        // Read after the exits, which receive the control block and may change it. With a primary
        // of 16 or 20 the file keeps the block as it was last stored; any other value stores it
        // anew.
        const u16 primary = wordAt(fcb.bytes, fcb::kPrimary);
        if (primary != kKeepFirstBlock[0] && primary != kKeepFirstBlock[1])
            failure = toNumber(writeControlBlock(fcb, faxDirectory));
        // The entries go after the exits have run. This happens even if storing the block failed,
        // and that earlier failure is then the one returned.
        if (const FileCode deleted = deleteDocEntries(faxDirectory, textAt(fcb.bytes, fcb::kId));
            failure == 0 && deleted != FileCode::Ok)
            failure = toNumber(deleted);
    }
    // Freed last, since another call may take the line from this moment.
    freeLine(line);
    return failure;
}

// Connects, waits for the receiver to be lifted and disconnects, with no document received and no
// id made. The outcome of the wait is left in the control block, while the return value tells
// about the start alone.
extern "C" u16 PROCESSOFFHOOK(FaxControlBlock* block, SemaphoreHandle wake, u32 value, const char* lineName)
{
    FaxLineSegment* line = getLine(lineName, value);
    if (line == nullptr)
        return kLineInUse;
    u16 state = 0;
    u16 handle = 0;
    const u16 failure = TP_START(block, &state, lineName, &handle);
    setWord(line->bytes, segment::kHandle, handle);
    if (failure == 0 && inState(&state, LineState::Connected)) {
        do {
            // No second wake is given, so `wake` is the one way for the caller to break off the
            // wait.
            waitForModem(*block, &state, handle, faxmodem::FxmVerb::WaitForOffHook, wake, nullptr);
            setState(&state, LineState::Connected);
        } while (mustWaitAgain(*block));
    }
    (void)TP_END(0, block, &state, &handle);
    release(&state, handle);
    freeLine(line);
    return failure;
}

// The segment is handed out as soon as it exists, so after any later failure the caller still has
// to call HANG_UP_PHONE, which frees it. A nonzero `code` from an earlier step is passed through
// without touching the line.
extern "C" u16 DIAL_PHONE(u16 code, u16* state, FaxControlBlock* block, FaxLineSegment** line, u32 value,
                          const char* lineName)
{
    // A caller that hangs up whatever came back must never get another call's segment.
    *line = nullptr;
    if (code != 0)
        return code;
    FaxLineSegment* segment = getLine(lineName, value);
    if (segment == nullptr)
        return kLineInUse;
    *line = segment;
    u16 handle = 0;
    const u16 started = TP_START(block, state, lineName, &handle);
    setWord(segment->bytes, segment::kHandle, handle);
    if (started != 0)
        return started;
    // TP_START also gives 0 for a line that was not idle, and this catches that case.
    if (!inState(state, LineState::Connected))
        return kNoTransport;
    // Must outlive the verb call, which gets a pointer into it. It has at most 59 characters, the
    // width of the field.
    const std::string dialString = textAt(block->bytes, fcb::kDialString);
    FxmVerbBlock dial = verbBlock(faxmodem::FxmVerb::Dial, handle);
    dial.text = dialString.c_str();
    dial.word(faxmodem::verb_word::kDialLength) = static_cast<u16>(dialString.size());
    const u16 primary = issueOverwriting(*block, dial);
    if (primary != 0) {
        logFailure("Allocate", "Dialing=>", dialString, primary, dial.word(faxmodem::verb_word::kSecondary2),
                   __LINE__);
        // A failed dial is reported through the status. The state stays Connected, so
        // SEND_ONE_DOCUMENT does nothing and HANG_UP_PHONE still ends the transport.
        return 0;
    }
    setState(state, LineState::InCall);
    return 0;
}

// Sends as many documents as the control block counts, following the entries from one to the next.
// It does nothing when an earlier step failed or no call stands.
extern "C" u16 SEND_ONE_DOCUMENT(u16 code, u16* state, FaxControlBlock* block, FaxLineSegment* line,
                                 const char* exitDirectory)
{
    if (code != 0)
        return code;
    if (line == nullptr || !inState(state, LineState::InCall))
        return 0;
    FaxControlBlock& fcb = *block;
    setLong(fcb.bytes, fcb::kStartTime, calendarSeconds());
    runExitList(fcb, kSendExits, exitDirectory);

    // These fields are read after the exits have run, so changes that an exit makes to them take
    // effect.
    const std::string directory = textAt(fcb.bytes, fcb::kFileDirectory);
    const std::string id = textAt(fcb.bytes, fcb::kId);
    std::string number = textAt(fcb.bytes, fcb::kFirstDocument);
    const u16 count = wordAt(fcb.bytes, fcb::kDocumentCount);
    u16 failure = 0;
    // With a first number of 01 and a count of 2, entry 01 is read and sent, its next number 02 is
    // taken, and 02 goes out as the last. The count ends the loop, not the chain, and a recorded
    // failure ends it early.
    for (u16 i = 0; i < count && !statusRecorded(fcb); ++i) {
        FaxDocEntry entry{};
        if (const FileCode read = readDocEntry(entry, number, directory, id); read != FileCode::Ok) {
            failure = toNumber(read);
            break;
        }
        setWord(fcb.bytes, fcb::kCurrentDocument, static_cast<u16>(std::atoi(number.c_str())));
        failure = sendDocument(fcb, state, *line, entry, i + 1 == count);
        if (failure != 0)
            break;
        number = textAt(entry.bytes, entry::kNext);
    }
    // Also set when the loop broke off, so a failed fax still shows how long it took.
    setWord(fcb.bytes, fcb::kElapsed,
            static_cast<u16>(calendarSeconds() - (longAt(fcb.bytes, fcb::kStartTime) & 0xFFFF)));
    return failure;
}

// Ends what DIAL_PHONE began, at whatever point it stopped. A null segment means that the line was
// not obtained, and the state and block are then left alone.
extern "C" u16 HANG_UP_PHONE(u16* state, FaxControlBlock* block, FaxLineSegment* line)
{
    if (line == nullptr)
        return 0;
    // A copy, since TP_END clears the handle it is given and the segment is about to be freed.
    u16 handle = handleOf(*line);
    endCall(*block, state, handle);
    (void)TP_END(0, block, state, &handle);
    release(state, handle);
    freeLine(line);
    return 0;
}

extern "C" u16 FXM_INITIALIZE()
{
    const kernel::ExitRoutineId id = kernel::addExitRoutine(releaseAllLines);
    exitRoutine.store(id);
    // An id of 0 means that the routine was not registered, and the caller gets 1.
    return id == 0 ? 1 : 0;
}

extern "C" u16 FXM_TERMINATE()
{
    // The exchange takes the id out in one step, so two calls cannot both remove the same routine.
    return static_cast<u16>(toNumber(kernel::removeExitRoutine(exitRoutine.exchange(0))));
}

// The note window's side of the document messages: open and show a note, save it, delete it, close it.
#include "desktop/browsers/note_block.h"
#include "desktop/browsers/note_ids.h"
#include "desktop/common/error_log.h"
#include "desktop/common/thread.h"
#include "outside/desktop-common/memory.h"
#include "store/access.h"
#include "store/catalog.h"

#include <algorithm>

namespace lumaris::note {
namespace {

/// How often a call whose window has gone is looked at until it ends.
constexpr kernel::Milliseconds kOrphanPoll = 20;

/// Which asynchronous call a busy record serves.
enum class Call { Open, Create };

struct TextBlock {
    struct Free {
        void operator()(char* text) const { LibMemFree(text); }
    };
    using Owner = std::unique_ptr<char, Free>;
    Owner text;
    u32 size = 0;
};

Code closeObject(HOBJACC hAccess, u16 closeMode)
{
    LmsStatus status;
    return callSync(LmsCloseObject, &status, hAccess, closeMode);
}

/// Closes the note object unless the prefetch block holds it. False after a logged failure.
bool close(Block& block, bool destroyFrame, const ErrorLog& log)
{
    if (block.open && !block.prefetchHolds()) {
        if (const Code code = closeObject(block.hAccess, block.usCloseMode); code != Code::Ok)
            return log.failure(0, {called::kLmsCloseObject, code}).answer(false);
    }
    block.open = false;
    if (block.findDialog.alive())
        block.findDialog.destroy();
    block.findDialog = {};
    if (destroyFrame) {
        block.frame.destroy();
    } else {
        block.noteField.setText({});
        block.entryField.setText({});
        block.clearChanged();
    }
    return true;
}

win::Answer closeMessage(Block& block, bool destroyFrame)
{
    ErrorLog log{fn::kClose};
    if (close(block, destroyFrame, log))
        return makeReply(Outcome::Done);
    ErrorLog{fn::kDocumentMessage, log.chain()}.failure(5, {fn::kClose, 1});
    return makeReply(Outcome::Failed, log.value());
}

// Opening

void postOpenedAndEnd(Block& block, OpenOutcome outcome, u32 second)
{
    postOpened(block.frame.owner(), PartKind::Note, outcome, 0, second);
    LibBusyDestroy(std::exchange(block.busy, nullptr));
}

/// Starts the open; the completion comes as kOpenCompleted. Nonzero after a logged failure.
u16 load(Block& block, HOBJ hNote, std::optional<u32> size, OpenOptions options, const ErrorLog& log)
{
    if (block.open) {
        if (block.isChanged())
            return log.failure(1).answer(u16{1});
        ErrorLog closing{fn::kClose, log.chain()};
        close(block, false, closing);
    }
    block.usCreationValue = options.storageGroup;
    block.readOnly = options.has(OpenOptions::kReadOnly);
    block.update = options.has(OpenOptions::kUpdate);
    block.noteSize = size.value_or(0);
    block.sizeKnown = size.has_value();
    block.usCloseMode = kDiscardChanges;
    block.entryField.setText({});
    block.noteField.setText({});
    block.hNote = hNote;
    block.noNote = hNote == 0;
    block.hAccess = 0;

    const std::string opening = messageText(text::kOpening);
    if (opening.empty())
        return log.failure(2, called::kLoadMsg).answer(u16{1});
    block.busy = LibBusyCreate(block.frame.parent(), opening, log.chain());
    if (!block.busy)
        return log.failure(21).answer(u16{1});
    block.busy->usReturnCode = Code::Ok;

    if (block.noNote || (block.prefetch && block.prefetch->hAccess != 0)) {
        if (!block.noNote)
            block.busy->usAux = block.prefetch->hAccess;
        block.client.post(kOpenCompleted, 0, block.busy);
        return 0;
    }
    const OpenMode mode = block.update ? OpenMode::Update : OpenMode::Read;
    const Code started = LmsOpenObject(hNote, mode, AccessMode::Normal, 0, 0, block.busy->cancelHandle(),
                                       kAsynchronous, block.client.handle(), kOpenCompleted, block.busy);
    if (started != Code::Ok) {
        LibBusyDestroy(std::exchange(block.busy, nullptr));
        return log.failure(3, {called::kLmsOpenObject, started}).answer(u16{1});
    }
    block.callRunning = true;
    block.client.startTimer(kBusyTimer, kBusyDelay);
    return 0;
}

OpenOutcome openFailure(Code code)
{
    switch (code) {
    case Code::Cancelled:
        return OpenOutcome::Cancelled;
    case Code::OpenConflict:
        return OpenOutcome::InUse;
    case Code::CommunicationFailed:
        return OpenOutcome::ServerUnreachable;
    default:
        return OpenOutcome::Failed;
    }
}

/// Logs the failure, gives back what this load took, and says how it ended.
OpenOutcome loadFailure(Block& block, Cause cause, ErrorChain* chain)
{
    ErrorLog{fn::kLoadFailure, chain}.failure(0, cause);
    if (block.hAccess != 0 && !block.prefetchHolds()) {
        if (const Code code = closeObject(block.hAccess, kDiscardChanges); code != Code::Ok)
            ErrorLog{fn::kCloseAfterLoad, chain}.failure(1, {called::kLmsCloseObject, code});
        block.hAccess = 0;
    }
    block.noteField.setReadOnly(false);
    return cause.code.value == toNumber(Code::CommunicationFailed) ? OpenOutcome::ServerUnreachable
                                                                   : OpenOutcome::Failed;
}

/// The note's text: the block that was read ahead, or else read now through the open handle.
std::optional<TextBlock> readText(Block& block, OpenOutcome& failure, ErrorChain* chain)
{
    if (block.prefetch && block.prefetch->pText)
        return TextBlock{TextBlock::Owner{std::exchange(block.prefetch->pText, nullptr)}, block.noteSize};

    TextBlock text{TextBlock::Owner{static_cast<char*>(LibHugeAlloc(block.noteSize, chain))}, 0};
    if (!text.text) {
        failure = loadFailure(block, called::kLibMemAlloc, chain);
        return std::nullopt;
    }
    LmsStatus status;
    if (const Code code = callSync(LmsSeekObject, &status, block.hAccess, SeekOrigin::Start, 0);
        code != Code::Ok) {
        failure = loadFailure(block, {called::kLmsSeekObject, status}, chain);
        return std::nullopt;
    }
    if (const Code code =
            callSync(LmsReadObject, &status, block.hAccess, text.text.get(), block.noteSize, &text.size);
        code != Code::Ok) {
        failure = loadFailure(block, {called::kLmsReadObject, status}, chain);
        return std::nullopt;
    }
    return text;
}

std::optional<u32> sizeBySeek(HOBJACC hAccess)
{
    LmsStatus status;
    if (callSync(LmsSeekObject, &status, hAccess, SeekOrigin::End, 0) != Code::Ok)
        return std::nullopt;
    return static_cast<u32>(status.ulValue);
}

void setLimitsAndAccess(Block& block)
{
    const int noteLength = block.noteField.length();
    if (block.appendMode && !block.noNote) {
        block.entryField.setLimit(std::max(0, kEntryFieldLimit - noteLength));
    } else {
        // The limit bounds the whole text, so that a note shown whole can be saved whole again.
        block.noteField.setLimit(std::max(kNoteFieldLimit, noteLength));
    }
    const bool history = block.appendMode && !block.noNote;
    block.noteField.setReadOnly(!block.update || block.readOnly || history);
    block.entryField.setReadOnly(!block.update || block.readOnly);
}

/// Puts the note into the fields. Opened, or the outcome of a logged failure.
OpenOutcome show(Block& block, ErrorChain* chain)
{
    std::string header;
    if (!block.appendMode && block.update && !block.readOnly) {
        std::optional<std::string> made = entryHeader(block.usUserNumber);
        if (!made)
            return loadFailure(block, fn::kEntryHeader, chain);
        header = std::move(*made);
        block.noteField.insertAt(0, header);
        block.noteField.select(0, 0);
    }

    if (block.noNote) {
        const int end = static_cast<int>(header.size());
        block.noteField.select(end, end);
    } else {
        block.hAccess = block.busy->usAux;
        if (block.prefetch)
            block.prefetch->hAccess = block.hAccess;
        if (block.prefetch && block.prefetch->pText)
            block.noteSize = block.prefetch->ulSize;
        else if (!block.sizeKnown)
            block.noteSize = sizeBySeek(block.hAccess).value_or(0);
        if (block.noteSize + header.size() > static_cast<u32>(kNoteFieldLimit)) {
            MsgBox(block.client, text::kNoRoomForHeader, win::box::kInformation, 0);
            block.noteField.erase(0, static_cast<int>(header.size()));
            header.clear();
        }
        if (block.noteSize != 0) {
            OpenOutcome failure = OpenOutcome::Failed;
            std::optional<TextBlock> text = readText(block, failure, chain);
            if (!text)
                return failure;
            block.noteField.insertAt(0, std::string_view{text->text.get(), text->size});
            const int end = static_cast<int>(text->size + header.size());
            block.noteField.select(end, end);
        }
        block.open = true;
    }

    setLimitsAndAccess(block);
    block.clearChanged();
    block.scrollPending = true;
    layOut(block, block.client.size());
    block.client.post(kScrollToEnd);
    const win::MultiLineField editable = block.editableField();
    (editable ? editable : block.noteField).setFocus();
    return OpenOutcome::Opened;
}

void openCompleted(Block& block, BusyRecord* busy)
{
    if (!busy || busy != block.busy)
        return;
    block.callRunning = false;
    block.client.stopTimer(kBusyTimer);
    ErrorChain chain = busy->ulLogEntry;
    const Code code = busy->usReturnCode;
    OpenOutcome outcome = openFailure(code);
    if (code == Code::Ok || (isWarning(code) && !block.update))
        outcome = show(block, &chain);
    else if (block.hAccess == 0 && isDone(code))
        block.hAccess = busy->usAux;
    postOpenedAndEnd(block, outcome, outcome == OpenOutcome::Opened ? block.usCreationValue : chain);
}

void openMessage(Block& block, const OpenRequest* request, OpenOptions options)
{
    ErrorLog log{fn::kDocumentMessage};
    block.part = request ? request->pPartRecord : nullptr;
    block.prefetch = block.part ? block.part->pNotePrefetch : nullptr;
    const HOBJ hNote = request ? request->hNote : 0;

    std::optional<u32> size;
    if (hNote != 0 && block.prefetch && block.prefetch->hAccess != 0)
        size = block.prefetch->ulSize;
    if (hNote != 0 && !options.has(OpenOptions::kSkipAvailabilityTest)) {
        ObjectState state = ObjectState::Available;
        if (block.prefetch && block.prefetch->hAccess != 0) {
            state = block.prefetch->state;
            options.storageGroup = block.prefetch->usStorageGroup;
        } else {
            u32 queried = 0;
            state = LibQueryObjectState(hNote, options.storageGroup, queried, log.chain());
            size = queried;
            if (block.prefetch) {
                block.prefetch->state = state;
                block.prefetch->ulSize = queried;
                block.prefetch->usStorageGroup = options.storageGroup;
            }
        }
        if (state == ObjectState::Failed || state == ObjectState::ServerUnreachable) {
            log.failure(0, {called::kLibQueryObjectState, state});
            postOpened(block.frame.owner(), PartKind::Note,
                       state == ObjectState::Failed ? OpenOutcome::Failed : OpenOutcome::ServerUnreachable, 0,
                       log.value());
            return;
        }
        if (state == ObjectState::NeedsMounting) {
            postOpened(block.frame.owner(), PartKind::Note, OpenOutcome::NotAvailable);
            return;
        }
    }

    ErrorLog loading{fn::kLoad, log.chain()};
    if (const u16 answer = load(block, hNote, size, options, loading); answer != 0) {
        log.failure(1, {fn::kLoad, answer});
        postOpened(block.frame.owner(), PartKind::Note, OpenOutcome::Failed, 0, log.value());
    }
}

// Saving

/// The whole text to store: the note, or in split mode the history, a header and the new entry.
std::string textToWrite(const Block& block)
{
    const std::string note = block.noteField.text();
    if (block.appendMode && !block.noNote) {
        const std::string entry = block.entryField.text();
        const std::string header = entryHeader(block.usUserNumber).value_or("");
        if (note.size() + header.size() + entry.size() > kLargestNote)
            return note + entry;
        return note + header + entry;
    }
    if (block.appendMode)
        return entryHeader(block.usUserNumber).value_or("") + note;
    return note;
}

/// Stores the text and commits it. False after a logged failure, which leaves the committed note as it was.
bool write(Block& block, bool createdNow, const std::string& text, ErrorChain* chain)
{
    const ErrorLog log{fn::kWrite, chain};

    LmsStatus status = log.status();
    if (!createdNow) {
        if (callSync(LmsSeekObject, &status, block.hAccess, SeekOrigin::Start, 0) != Code::Ok)
            return log.failure(55, {called::kLmsSeekObject, status}).answer(false);
        if (callSync(LmsResizeObject, &status, block.hAccess, u32{0}) != Code::Ok)
            return log.failure(4, {called::kLmsSeekObject, status}).answer(false);
    }
    u32 written = 0;
    const Code code = callSync(LmsWriteObject, &status, block.hAccess, text.data(),
                               static_cast<u32>(text.size()), &written);
    if (code != Code::Ok || written != text.size()) {
        const LoggedFailure failure = log.failure(5, {called::kLmsWriteObject, status});
        if (code == Code::CommunicationFailed)
            failure.box(block.client, shared::kServerUnreachable, shared::kServerUnreachable, {},
                        win::box::kHelp);
        return false;
    }
    if (callSync(LmsReopenObject, &status, block.hAccess, OpenMode::Update, u16{0}, kCommitChanges) !=
        Code::Ok)
        return log.failure(6, {called::kLmsReopenObject, status}).answer(false);

    if (block.part && block.prefetch) {
        block.prefetch->hAccess = block.hAccess;
        block.prefetch->ulSize = written;
    }
    block.noteSize = written;
    block.clearChanged();
    return true;
}

/// After the first entry of a note in append mode: the note shows as one that was opened with a history.
void showHistory(Block& block, const std::string& stored)
{
    const bool typing = win::focusWindow() == block.noteField;
    block.noteField.setText(stored);
    block.entryField.setText({});
    setLimitsAndAccess(block);
    block.clearChanged();
    block.scrollPending = true;
    layOut(block, block.client.size());
    block.client.post(kScrollToEnd);
    if (typing)
        block.entryField.setFocus();
}

void saveCompleted(Block& block, BusyRecord* busy)
{
    if (!busy || busy != block.busy)
        return;
    const bool createdNow = std::exchange(block.creating, false);
    block.callRunning = false;
    ErrorChain chain = busy->ulLogEntry;
    const ErrorLog log{fn::kDocumentMessage, &chain};
    Outcome outcome = Outcome::Done;
    if (busy->usReturnCode == Code::Ok) {
        block.hAccess = busy->usAux;
        block.hNote = static_cast<HOBJ>(busy->ulValue);
        block.update = true;
        block.open = true;
        // Read while the note is still new, or its first entry would be taken for its history.
        std::string text = textToWrite(block);
        text.resize(std::min<size_t>(text.size(), kLargestNote));
        const bool firstEntry = block.appendMode && block.noNote;
        block.noNote = false;
        if (write(block, createdNow, text, &chain)) {
            block.usCloseMode = kCommitChanges;
            if (firstEntry)
                showHistory(block, text);
        } else {
            // What the failed write left in the object is never committed.
            block.usCloseMode = kDiscardChanges;
            log.failure(3, {fn::kWrite, 1}).box(block.frame, text::kSaveFailed, kSaveFailedBox);
            outcome = Outcome::Failed;
        }
    } else {
        log.failure(4, {called::kLmsCreateObject, busy->usReturnCode})
            .box(block.frame, text::kSaveFailed, kSaveFailedBox);
        outcome = Outcome::Failed;
    }
    postSaved(block.frame.owner(), PartKind::Note, outcome, block.hNote, chain);
    LibBusyDestroy(std::exchange(block.busy, nullptr));
}

/// Deletes the note object. Nonzero after a logged failure, which leaves the note as it was.
u16 deleteNote(Block& block, ErrorChain* chain)
{
    const ErrorLog log{fn::kDelete, chain};
    if (!block.open)
        return 0;
    if (block.prefetchHolds()) {
        if (const Code code = closeObject(block.hAccess, kDiscardChanges); code != Code::Ok)
            return log.failure(0, {called::kLmsCloseObject, code}).answer(u16{1});
        block.prefetch->hAccess = 0;
        block.open = false;
    } else {
        ErrorLog closing{fn::kClose, chain};
        if (!close(block, false, closing))
            return log.failure(0, {fn::kClose, 1}).answer(u16{1});
    }
    LmsStatus status = log.status();
    if (callSync(LmsDeleteObject, &status, block.hNote) != Code::Ok)
        return log.failure(1, {called::kLmsDeleteObject, status}).answer(u16{1});

    if (block.prefetch) {
        LibMemFree(block.prefetch->pText);
        *block.prefetch = {};
    }
    if (block.part)
        block.part->hNote = 0;
    block.noNote = true;
    block.hNote = 0;
    block.hAccess = 0;
    block.clearChanged();
    setLimitsAndAccess(block);
    layOut(block, block.client.size());
    return 0;
}

void saveMessage(Block& block)
{
    const win::Window owner = block.frame.owner();
    if (block.readOnly) {
        postSaved(owner, PartKind::Note, Outcome::Failed, block.hNote);
        return;
    }
    if (!block.isChanged()) {
        postSaved(owner, PartKind::Note, Outcome::Done, block.hNote);
        return;
    }
    ErrorLog log{fn::kSave};
    const bool hasText = (block.appendMode && !block.noNote) || !block.noteField.text().empty();
    if (!hasText) {
        if (deleteNote(block, log.chain()) != 0) {
            postSaved(owner, PartKind::Note, Outcome::Failed, block.hNote, log.value());
            return;
        }
        postSaved(owner, PartKind::Note, Outcome::Done, 0);
        return;
    }

    const std::string saving = messageText(text::kSaving);
    if (saving.empty())
        log.failure(0, called::kLoadMsg);
    else
        block.busy = LibBusyCreate(block.frame, saving, log.chain());
    if (block.busy && block.open) {
        block.busy->usReturnCode = Code::Ok;
        block.busy->usAux = block.hAccess;
        block.busy->ulValue = block.hNote;
        block.client.post(kSaveCompleted, 0, block.busy);
        return;
    }
    if (block.busy) {
        const Code started = LmsCreateObject(0, nullptr, 0, 0, block.usCreationValue, nullptr,
                                             AccessMode::Normal, block.busy->cancelHandle(), 1, kAsynchronous,
                                             block.client.handle(), kSaveCompleted, block.busy);
        if (started == Code::Ok) {
            block.callRunning = true;
            block.creating = true;
            return;
        }
        log.failure(1, {called::kLmsCreateObject, started});
        LibBusyDestroy(std::exchange(block.busy, nullptr));
    } else if (!saving.empty()) {
        log.failure(11, called::kLibBusyCreate);
    }
    ErrorLog{fn::kDocumentMessage, log.chain()}.failure(2, {fn::kSave, 1});
    postSaved(owner, PartKind::Note, Outcome::Failed, block.hNote, log.value());
}

void deleteMessage(Block& block)
{
    ErrorLog log{fn::kDelete};
    const u16 answer = deleteNote(block, log.chain());
    if (answer != 0)
        ErrorLog{fn::kDocumentMessage, log.chain()}.failure(6, {fn::kDelete, answer});
    PartResult{PartKind::Note, answer, 0, answer != 0 ? log.value() : 0}.post(block.frame.owner(), kDeleted);
}

/// Waits on its own thread until the object store has finished with the record, then gives back what the
/// call obtained: the window that started it is gone.
void finishOrphan(BusyPtr busy, Call call)
{
    while (poll(*busy) == Code::Pending)
        kernel::sleep(kOrphanPoll);
    // The notice to the window that is gone was not posted, which is only a warning.
    if (!isDone(busy->usReturnCode))
        return;
    closeObject(busy->usAux, kDiscardChanges);
    if (call == Call::Create) {
        LmsStatus status;
        callSync(LmsDeleteObject, &status, static_cast<HOBJ>(busy->ulValue));
    }
}

} // namespace

void releaseCalls(Block& block)
{
    block.client.stopTimer(kBusyTimer);
    if (block.busy) {
        LibBusyHide(block.busy);
        if (!block.callRunning) {
            LibBusyDestroy(std::exchange(block.busy, nullptr));
        } else {
            const Call call = block.creating ? Call::Create : Call::Open;
            if (StartThread(finishOrphan, kWorkerStack, BusyPtr{block.busy}, call) == kNoThread) {
                // Without a thread the record must outlive the call, so it is left behind.
            }
            block.busy = nullptr;
        }
    }
    if (block.open && !block.prefetchHolds())
        closeObject(block.hAccess, block.usCloseMode);
    block.open = false;
}

std::optional<win::Answer> documentMessage(Block& block, const win::Message& message)
{
    switch (message.id) {
    case DOCWIN_OPEN:
        openMessage(block, message.first.as<const OpenRequest*>(), OpenOptions::from(message.second));
        return 0;
    case DOCWIN_REOPEN:
        saveMessage(block);
        return 0;
    case DOCWIN_QUERYSTATE:
        return makeReply(block.isChanged() ? WindowState::Changed : WindowState::Unchanged);
    case DOCWIN_CLOSE:
        return closeMessage(block, message.first.as<CloseKind>() == CloseKind::Destroy);
    case DOCWIN_RELEASE:
        return closeMessage(block, false);
    case DOCWIN_WRITEVALUES:
        return 0;
    case kDelete:
        deleteMessage(block);
        return 0;
    case kOpenCompleted:
        openCompleted(block, message.second.as<BusyRecord*>());
        return 0;
    case kSaveCompleted:
        saveCompleted(block, message.second.as<BusyRecord*>());
        return 0;
    default:
        return std::nullopt;
    }
}

} // namespace lumaris::note

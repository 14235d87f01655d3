// Saving and deleting the note: the text to store, its write, and the history shown afterwards.
#include "desktop/browsers/note_block.h"
#include "desktop/browsers/note_document.h"
#include "desktop/browsers/note_ids.h"
#include "desktop/common/error_log.h"
#include "desktop/common/thread.h"
#include "outside/desktop-common/memory.h"
#include "store/access.h"
#include "store/catalog.h"

#include <algorithm>

namespace lumaris::note {
namespace {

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

} // namespace

void saveCompleted(Block& block, BusyRecord* busy)
{
    if (!busy || busy != block.busy)
        return;
    const bool createdNow = std::exchange(block.creating, false);
    block.callRunning = false;
    block.saving = false;
    ErrorChain chain = busy->ulLogEntry;
    const ErrorLog log{fn::kDocumentMessage, &chain};
    Outcome outcome = Outcome::Done;
    if (std::exchange(block.stopped, false)) {
        if (createdNow)
            giveBack(*busy, Call::Create);
        outcome = Outcome::Failed;
    } else if (busy->usReturnCode == Code::Ok) {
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
    // An emptying while a box of this save was up concerns this save alone.
    block.stopped = false;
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
    // A save already under way answers for this request too; a second one would make a second note object and
    // leave the first one's record and access behind.
    if (block.busy && block.saving)
        return;
    // The note that an open still brings would replace what this save is to store.
    if (block.busy) {
        const ErrorLog refused{fn::kDocumentMessage};
        refused.failure(8);
        postSaved(owner, PartKind::Note, Outcome::Failed, block.hNote, refused.value());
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
    block.saving = block.busy != nullptr;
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
        block.saving = false;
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

} // namespace lumaris::note

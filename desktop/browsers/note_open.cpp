// Opening the note: reading its text, from the prefetch or the object store, and showing it in the fields.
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

struct TextBlock {
    struct Free {
        void operator()(char* text) const { LibMemFree(text); }
    };
    using Owner = std::unique_ptr<char, Free>;
    Owner text;
    u32 size = 0;
};

void holdInput(const Block& block, bool held)
{
    block.noteField.setReadOnly(held);
    block.entryField.setReadOnly(held);
}

void postOpenedAndEnd(Block& block, OpenOutcome outcome, u32 second)
{
    postOpened(block.frame.owner(), PartKind::Note, outcome, 0, second);
    LibBusyDestroy(std::exchange(block.busy, nullptr));
    block.stopped = false;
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
    // The note goes in front of whatever the fields hold when it arrives, so they take no input until then.
    holdInput(block, true);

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
        holdInput(block, false);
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
            // An owner that emptied the window while the box was up has no more use for this note.
            if (std::exchange(block.stopped, false)) {
                if (!block.prefetchHolds())
                    closeObject(block.hAccess, kDiscardChanges);
                block.hAccess = 0;
                return OpenOutcome::Cancelled;
            }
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

} // namespace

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

void openCompleted(Block& block, BusyRecord* busy)
{
    if (!busy || busy != block.busy)
        return;
    block.callRunning = false;
    block.client.stopTimer(kBusyTimer);
    ErrorChain chain = busy->ulLogEntry;
    const Code code = busy->usReturnCode;
    OpenOutcome outcome = openFailure(code);
    if (std::exchange(block.stopped, false)) {
        if (!block.prefetch || block.prefetch->hAccess != busy->usAux)
            giveBack(*busy, Call::Open);
        outcome = OpenOutcome::Cancelled;
    } else if (code == Code::Ok || (isWarning(code) && !block.update))
        outcome = show(block, &chain);
    else if (block.hAccess == 0 && isDone(code))
        block.hAccess = busy->usAux;
    // A note that is shown has set the fields' access; without one they take input as before the load.
    if (outcome != OpenOutcome::Opened)
        holdInput(block, false);
    postOpenedAndEnd(block, outcome, outcome == OpenOutcome::Opened ? block.usCreationValue : chain);
}

void openMessage(Block& block, const OpenRequest* request, OpenOptions options)
{
    ErrorLog log{fn::kDocumentMessage};
    // The call that runs keeps the window's record; a second one in its place would leave the first one's
    // note open and its record behind.
    if (block.busy) {
        log.failure(7);
        postOpened(block.frame.owner(), PartKind::Note, OpenOutcome::Failed, 0, log.value());
        return;
    }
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

} // namespace lumaris::note

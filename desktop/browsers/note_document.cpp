// The note window's side of the document messages: their dispatch and the close. The open and the save
// have files of their own; what a call still uses when the window goes is given back here.
#include "desktop/browsers/note_document.h"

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

} // namespace

Code closeObject(HOBJACC hAccess, u16 closeMode)
{
    LmsStatus status;
    return callSync(LmsCloseObject, &status, hAccess, closeMode);
}

void giveBack(const BusyRecord& busy, Call call)
{
    if (!isDone(busy.usReturnCode) || busy.usAux == 0)
        return;
    closeObject(busy.usAux, kDiscardChanges);
    if (call == Call::Create) {
        LmsStatus status;
        callSync(LmsDeleteObject, &status, static_cast<HOBJ>(busy.ulValue));
    }
}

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
        // The text that a running save would store and the note that a running open would show are gone.
        block.stopped = block.busy != nullptr;
        block.noteField.setText({});
        block.entryField.setText({});
        block.clearChanged();
    }
    return true;
}

namespace {

win::Answer closeMessage(Block& block, bool destroyFrame)
{
    ErrorLog log{fn::kClose};
    if (close(block, destroyFrame, log))
        return makeReply(Outcome::Done);
    ErrorLog{fn::kDocumentMessage, log.chain()}.failure(5, {fn::kClose, 1});
    return makeReply(Outcome::Failed, log.value());
}

/// Waits on its own thread until the object store has finished with the record, then gives back what the
/// call obtained: the window that started it is gone.
void finishOrphan(BusyPtr busy, Call call)
{
    while (poll(*busy) == Code::Pending)
        kernel::sleep(kOrphanPoll);
    // The notice to the window that is gone was not posted, which is only a warning.
    giveBack(*busy, call);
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

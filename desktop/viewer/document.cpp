// The document of a view window: the hooks that open it ahead, and its open, create, save and close.
#include "desktop/viewer/view.h"
#include "outside/desktop-common/items.h"
#include "outside/desktop-common/memory.h"
#include "outside/imaging/page_image.h"

namespace lumaris {

using namespace viewer;

namespace viewer {
namespace {

// Null when the window was opened without a part record, or when the record has no prefetch yet,
// so callers test the result before they use it.
ViewerPrefetch* prefetchOf(const ViewWindow& view)
{
    return view.partRecord ? view.partRecord->pViewerPrefetch : nullptr;
}

// The pointer goes to the call by address, and a null record is left alone. The status is not
// handed on to the caller.
void freePage(PageMemory*& record)
{
    if (record) {
        LmsStatus status;
        callSync(LmsFreePageMem, &status, &record);
    }
}

// Resets fields only. It closes no class object and frees no page, so a caller that still holds
// those must close and release them first, or their handles are lost. The flags emptied and
// forUpdate and the options are left for the caller to set.
void forgetDocument(ViewWindow& view)
{
    view.hDocument = 0;
    view.hClsObj = 0;
    view.pageCount = 0;
    view.target = 0;
    view.current = 0;
    view.changed = false;
    view.savedPageCount = 0;
    view.objectStateWord = 0;
}

// Reports document 0 and puts the error chain where the message for an opened document carries its
// state word.
void postOpenFailure(ViewWindow& view, OpenOutcome outcome)
{
    postOpened(view.owner, PartKind::Viewer, outcome, 0, view.chain);
}

void createDocument(ViewWindow& view, OpenOptions options)
{
    ErrorLog log{fn::kDocumentMessage, &view.chain};
    // The old class object is closed before forgetDocument sets its handle to zero.
    if (view.hClsObj != 0)
        closeClassObject(view, fn::kCreate, 0);
    releaseTable(view, nullptr);
    forgetDocument(view);
    view.emptied = false;
    view.options = options;
    view.forUpdate = true;
    Request* request = newRequest(view, 0, false);
    beginBusy(view, kDocuments);
    const Code code = LmsCreateClsObj(static_cast<u8>(view.contentClass), nullptr, 0, 0, options.storageGroup,
                                      nullptr, AccessMode::Normal, kNoCancel, kKeepOpen, kAsynchronous,
                                      notifyOf(view), kDocumentCreated, request);
    // A call that could not start sends no completion of its own, so the same message is posted
    // here with the error in it. documentCreated then ends the busy state and reports in one place
    // for both cases.
    if (code != Code::Ok) {
        request->usReturnCode = code;
        view.client.post(kDocumentCreated, 0, request);
    }
}

/// False when it could not start.
bool startOpen(ViewWindow& view, u32 hDocument, OpenOptions options)
{
    // isAvailable has just stored this word for the document about to open, and forgetDocument
    // sets it to zero, so it is carried across.
    const u16 stateWord = view.objectStateWord;
    forgetDocument(view);
    view.objectStateWord = stateWord;
    view.hDocument = hDocument;
    view.emptied = false;
    view.options = options;
    view.forUpdate = false;
    view.busyIndication.reset(LibBusyCreate(view.owner, messageText(text::kOpening), &view.chain));
    // Returns before a request exists and before the window is marked busy, so the caller has no
    // completion to wait for.
    if (!view.busyIndication)
        return false;
    Request* request = newRequest(view, 0, false);
    beginBusy(view, kDocuments);
    view.client.startTimer(kBusyTimer, kBusyDelay);

    const ViewerPrefetch* prefetch = prefetchOf(view);
    // The hook has opened the class object already. Its handle and page count go into the fields
    // that documentOpened reads after a real open, so both ways end in the same handler.
    if (prefetch && prefetch->hClsObj != 0) {
        request->usAux = prefetch->hClsObj;
        request->ulValue = prefetch->ulPageCount;
        view.client.post(kDocumentOpened, 0, request);
        return true;
    }
    const Code code = LmsOpenClsObj(hDocument, OpenMode::Read, AccessMode::Normal, 0, 0,
                                    view.busyIndication->cancelHandle(), kAsynchronous, notifyOf(view),
                                    kDocumentOpened, request);
    // As in createDocument, a failed start is turned into a completion, and the function still
    // returns true because documentOpened will tell the owner.
    if (code != Code::Ok) {
        request->usReturnCode = code;
        view.client.post(kDocumentOpened, 0, request);
    }
    return true;
}

/// False when the document is not to be opened; the owner has been told why.
bool isAvailable(ViewWindow& view, u32 hDocument)
{
    ErrorLog log{fn::kDocumentMessage, &view.chain};
    const ViewerPrefetch* prefetch = prefetchOf(view);
    ObjectState state = ObjectState::Available;
    // A state word other than zero means that the hook has already asked for the state, which
    // saves a second query. With zero the state is asked for now.
    if (prefetch && prefetch->usObjectStateWord != 0) {
        state = static_cast<ObjectState>(prefetch->usObjectState);
        view.objectStateWord = prefetch->usObjectStateWord;
    } else {
        u32 size = 0;
        state = LibQueryObjectState(hDocument, view.objectStateWord, size, &view.chain);
    }
    switch (state) {
    case ObjectState::Failed:
    case ObjectState::ServerUnreachable:
        // Logged before the post, because postOpenFailure sends the chain that the log writes to.
        // A document that needs mounting is reported without a log entry.
        log.returning(1).failure(101, {called::kLibQueryObjectState, state});
        postOpenFailure(view, state == ObjectState::ServerUnreachable ? OpenOutcome::ServerUnreachable
                                                                      : OpenOutcome::Failed);
        return false;
    case ObjectState::NeedsMounting:
        postOpenFailure(view, OpenOutcome::NotAvailable);
        return false;
    default:
        return true;
    }
}

} // namespace

// A lost contact counts as a failure here, whatever isDone makes of that code.
bool objectCallSucceeded(Code code)
{
    return isDone(code) && code != kLostContact;
}

// When the contact was lost, the entry names no called function and uses the shared text about the
// server instead. Other failures name the function that returned them.
LoggedFailure logObjectCallFailure(ErrorLog& log, u16 sequence, StringId function, const LmsStatus& status)
{
    if (status.usReturnCode == kLostContact)
        return log.failure(sequence, {called::kNothing, status}, shared::kServerUnreachable);
    return log.failure(sequence, {function, status});
}

bool closeClassObject(ViewWindow& view, StringId function, u16 sequence, u16 mode)
{
    ErrorLog log{function, &view.chain};
    // The prefetch may still hold the same handle. It is cleared there too, so that VWPRECLOSE
    // does not close the object a second time.
    if (ViewerPrefetch* prefetch = prefetchOf(view); prefetch && prefetch->hClsObj == view.hClsObj)
        prefetch->hClsObj = 0;
    LmsStatus status;
    const Code code = callSync(LmsCloseClsObj, &status, view.hClsObj, mode);
    // Cleared whether or not the close succeeded, so a failed close is logged but not tried again.
    view.hClsObj = 0;
    if (!objectCallSucceeded(code)) {
        logObjectCallFailure(log, sequence, called::kLmsCloseClsObj, status);
        return false;
    }
    return true;
}

// Chooses between four cases: document 0 creates one, a new document is opened, one that was
// emptied is shown again from its open class object, and one already on show only gets its frame
// shown.
win::Answer openDocument(ViewWindow& view, const win::Message& message)
{
    ErrorLog log{fn::kDocumentMessage, &view.chain};
    if (!waitUntilIdle(view))
        return 0;
    const auto* request = message.first.as<const OpenRequest*>();
    const OpenOptions options = OpenOptions::from(message.second);
    view.partRecord = request->pPartRecord;
    // The hook's outcome is not looked at. If it opened nothing, startOpen finds no class object
    // in the prefetch and opens the document itself.
    if (view.partRecord && !view.partRecord->pViewerPrefetch)
        VWPREOPEN(view.partRecord);

    if (request->hDocument == 0) {
        createDocument(view, options);
        return 0;
    }
    if (!options.has(OpenOptions::kSkipAvailabilityTest) && !isAvailable(view, request->hDocument))
        return 0;
    readFitFlag(view);

    // Another document is on show. Forgetting it sets hDocument to zero, which leads into the
    // branch below that starts an open.
    if (view.hDocument != 0 && view.hDocument != request->hDocument) {
        if (view.hClsObj != 0)
            closeClassObject(view, fn::kOpen, 0);
        releaseTable(view, nullptr);
        forgetDocument(view);
    }
    if (view.hDocument == 0) {
        if (!startOpen(view, request->hDocument, options)) {
            log.failure(2, fn::kOpen);
            postOpenFailure(view, OpenOutcome::Failed);
        }
    } else if (view.emptied) {
        // The class object was kept open, so no new open is needed. With 12 pages, emptyWindow had
        // moved the 12 to savedPageCount and left pageCount at 0; it is put back here and page 1
        // is shown.
        view.emptied = false;
        view.options = options;
        view.pageCount = view.savedPageCount;
        view.target = 1;
        postOpened(view.owner, PartKind::Viewer, OpenOutcome::Opened, view.hDocument, view.objectStateWord);
        showPage(view, Step::Given, 1, true);
    }
    view.frame.show();
    return 0;
}

void documentOpened(ViewWindow& view, const win::Message& message)
{
    ErrorLog log{fn::kOpenCompleted, &view.chain};
    const auto request = takeRequest(view, message);
    if (!request)
        return;
    // The timer, the busy state and the indication end before the outcome is looked at, so that
    // success and failure both leave the window free again.
    view.client.stopTimer(kBusyTimer);
    endBusy(view, kDocuments);
    view.busyIndication.reset();
    if (!isDone(request->usReturnCode)) {
        OpenOutcome outcome = OpenOutcome::Failed;
        // A cancelled open and a document in use are ordinary outcomes and are not logged. Other
        // codes are logged, and a communication failure is told apart from the rest.
        if (request->usReturnCode == Code::Cancelled) {
            outcome = OpenOutcome::Cancelled;
        } else if (request->usReturnCode == Code::OpenConflict) {
            outcome = OpenOutcome::InUse;
        } else {
            log.failure(0, {called::kLmsOpenClsObj, *request});
            if (request->usReturnCode == Code::CommunicationFailed)
                outcome = OpenOutcome::ServerUnreachable;
        }
        // With the id at zero, a later open of the same document starts afresh and is not mistaken
        // for one already open.
        view.hDocument = 0;
        view.emptied = false;
        postOpenFailure(view, outcome);
        return;
    }
    view.hClsObj = request->usAux;
    view.pageCount = static_cast<u32>(request->ulValue);
    view.target = 1;
    postOpened(view.owner, PartKind::Viewer, OpenOutcome::Opened, view.hDocument, view.objectStateWord);

    ViewerPrefetch* prefetch = prefetchOf(view);
    // Equal handles mean that this completion came from the hook's prefetch and not from an
    // asynchronous open.
    if (prefetch && prefetch->hClsObj == view.hClsObj) {
        // The window takes the class object over, so that only one side ever closes it.
        prefetch->hClsObj = 0;
        // Pages count from 1. With 3 pages a fetched page 1 is used, while a page 4 would be freed
        // below and the window would start at page 1 in the usual way.
        if (prefetch->pPage && prefetch->ulPage >= 1 && prefetch->ulPage <= view.pageCount) {
            view.target = prefetch->ulPage;
            showPage(view, Step::Given, prefetch->ulPage, true, true);
            return;
        }
        freePage(prefetch->pPage);
        prefetch->fPrepared = false;
    }
    showPage(view, Step::Given, 1, true);
}

void documentCreated(ViewWindow& view, const win::Message& message)
{
    ErrorLog log{fn::kCreateCompleted, &view.chain};
    const auto request = takeRequest(view, message);
    if (!request)
        return;
    endBusy(view, kDocuments);
    if (!isDone(request->usReturnCode)) {
        log.failure(0, {called::kLmsCreateClsObj, *request});
        view.emptied = false;
        postOpenFailure(view, OpenOutcome::Failed);
        return;
    }
    view.hClsObj = request->usAux;
    view.hDocument = static_cast<u32>(request->ulValue);
    // A new document counts as changed from the start, so answerQueryState reports it so and
    // saveDocument commits it even if nothing is added.
    view.changed = true;
    postOpened(view.owner, PartKind::Viewer, OpenOutcome::Opened, view.hDocument, view.chain);
}

// Commits by reopening the class object for update, which keeps its handle in use. An unchanged
// document is reported as done without a call. After a failure the changed flag stays set, so the
// next save tries again.
win::Answer saveDocument(ViewWindow& view)
{
    ErrorLog log{fn::kDocumentMessage, &view.chain};
    if (view.changed) {
        LmsStatus status;
        if (!objectCallSucceeded(
                callSync(LmsReopenClsObj, &status, view.hClsObj, OpenMode::Update, 0, kCommitChanges))) {
            logObjectCallFailure(log, 67, called::kLmsReopenClsObj, status);
            postSaved(view.owner, PartKind::Viewer, Outcome::Failed, view.hDocument, 0);
            return 0;
        }
        view.forUpdate = true;
        view.changed = false;
    }
    postSaved(view.owner, PartKind::Viewer, Outcome::Done, view.hDocument, 0);
    return 0;
}

win::Answer answerQueryState(const ViewWindow& view)
{
    // Busy comes before changed, so a caller is not told about changes while work on the document
    // is still going on.
    if (isBusy(view) || loadingInBackground(view))
        return makeReply(WindowState::Busy);
    return makeReply(view.changed ? WindowState::Changed : WindowState::Unchanged);
}

win::Answer closeDocument(ViewWindow& view, const win::Message& message)
{
    // Copied at the start, so that the answer can be made after the wait or after the frame's
    // destruction without reading the view again.
    const ErrorChain chain = view.chain;
    // A close that came during the wait has done it all.
    if (!waitUntilIdle(view) && !view.client.alive())
        return makeReply(Outcome::Done, chain);
    // A first parameter other than zero ends the window for good. With zero the window is only
    // emptied, and the document and its class object stay open for a quick return through
    // openDocument.
    if (message.first.low() != 0) {
        writeFitFlag(view);
        if (view.hClsObj != 0)
            closeClassObject(view, fn::kClose, 0);
        releaseTable(view, nullptr);
        view.frame.destroy();
    } else {
        emptyWindow(view, message.second.value() != 0, nullptr);
    }
    return makeReply(Outcome::Done, chain);
}

// Closes the class object but keeps the window, unlike closeDocument, which either does both or
// neither.
win::Answer unloadDocument(ViewWindow& view)
{
    if (!waitUntilIdle(view) && !view.client.alive())
        return makeReply(Outcome::Done, view.chain);
    if (view.hClsObj != 0) {
        closeClassObject(view, fn::kDocumentMessage, 4);
        writeFitFlag(view);
        // The display is cleared only if it is this window's page that it shows, so another
        // window's page is left alone.
        if (display().present() && display().shown == view.client)
            clearDisplay();
    }
    emptyWindow(view, false, nullptr);
    // emptyWindow keeps the document's id for a quick return. That is not possible once the class
    // object is closed, so the id goes too and the next open starts from the beginning.
    view.hDocument = 0;
    view.hClsObj = 0;
    return makeReply(Outcome::Done, view.chain);
}

// Empties the window as closeDocument does without its end flag, but passes the part record from
// the message on to releaseTable.
win::Answer releaseDocument(ViewWindow& view, const win::Message& message)
{
    if (!waitUntilIdle(view) && !view.client.alive())
        return makeReply(Outcome::Done, view.chain);
    emptyWindow(view, message.second.value() != 0, message.first.as<PartRecord*>());
    return makeReply(Outcome::Done, view.chain);
}

void emptyWindow(ViewWindow& view, bool keepTitle, PartRecord* partRecord)
{
    releaseTable(view, partRecord);
    // Saved before the reset below, because openDocument takes the page count from here when the
    // same document comes back. The id and the class object are deliberately left as they are.
    view.savedPageCount = view.pageCount;
    view.pageCount = 0;
    view.target = 0;
    view.current = 0;
    view.emptied = true;
    view.changed = false;
    // Keeping the title also leaves out the repaint.
    if (!keepTitle) {
        repaint(view);
        view.frame.setText(view.initialTitle);
    }
}

} // namespace viewer

// Works in three steps: open the class object, fetch the page, prepare the page. Each is skipped
// when its result is already there, so a call after a failure takes up the work where it stopped.
HookOutcome VWPREOPEN(PartRecord* pPartRecord)
{
    ErrorChain chain = 0;
    if (!pPartRecord->pViewerPrefetch)
        pPartRecord->pViewerPrefetch = new (std::nothrow) ViewerPrefetch{};
    ViewerPrefetch* prefetch = pPartRecord->pViewerPrefetch;
    if (!prefetch)
        return HookOutcome::Failed;

    if (prefetch->hClsObj == 0) {
        prefetch->ulPage = 1;
        u32 size = 0;
        const ObjectState state =
            LibQueryObjectState(pPartRecord->hDocument, prefetch->usObjectStateWord, size, &chain);
        // Kept with the state word for isAvailable, which then need not ask again when the window
        // opens the document.
        prefetch->usObjectState = toNumber(state);
        if (state == ObjectState::NeedsMounting)
            return HookOutcome::NotAvailable;
        if (state == ObjectState::Failed || state == ObjectState::ServerUnreachable)
            return HookOutcome::Failed;

        LmsStatus status;
        // A synchronous open, so the caller waits here; the part record's semaphore is what can
        // cancel it.
        const Code code = callSync(LmsOpenClsObj, &status, pPartRecord->hDocument, OpenMode::Read,
                                   AccessMode::Normal, u16{0}, u16{0}, pPartRecord->hCancelSem.value());
        if (code == Code::Cancelled)
            return HookOutcome::NotAvailable;
        if (code == Code::OpenConflict)
            return HookOutcome::InUse;
        if (!isDone(code))
            return HookOutcome::Failed;
        prefetch->hClsObj = status.usAux;
        prefetch->ulPageCount = static_cast<u32>(status.ulValue);
    }
    if (!prefetch->pPage) {
        // The flag belongs to the page held before, so it is reset before a new one is fetched.
        prefetch->fPrepared = false;
        LmsStatus status;
        if (!isDone(callSync(LmsGetObjPage, &status, prefetch->hClsObj, &prefetch->pPage, prefetch->ulPage,
                             kNextPage)))
            return HookOutcome::Failed;
    }
    if (pPartRecord->fPreparePage && !prefetch->fPrepared) {
        LmsStatus status;
        if (!isDone(callSync(LmsLoadPage, &status, prefetch->pPage, kDisplayModeActualSize,
                             static_cast<const win::Size*>(nullptr), kSmooth, u16{0})))
            return HookOutcome::Failed;
        prefetch->fPrepared = true;
    }
    return HookOutcome::Done;
}

// Gives up the prepared page and fetches the same page again unprepared, while the class object
// stays open. There is nothing to do when no prepared page is held.
HookOutcome VWPREFREE(PartRecord* pPartRecord)
{
    ViewerPrefetch* prefetch = pPartRecord->pViewerPrefetch;
    if (!prefetch || !prefetch->fPrepared || !prefetch->pPage)
        return HookOutcome::Done;
    LmsStatus status;
    if (callSync(LmsFreePageMem, &status, &prefetch->pPage) != Code::Ok)
        return HookOutcome::Failed;
    // Set to null before the new fetch. If that fails, the prefetch holds no freed page, and the
    // next VWPREOPEN fetches it again.
    prefetch->pPage = nullptr;
    prefetch->fPrepared = false;
    if (!isDone(callSync(LmsGetObjPage, &status, prefetch->hClsObj, &prefetch->pPage, prefetch->ulPage,
                         kNextPage)))
        return HookOutcome::Failed;
    return HookOutcome::Done;
}

HookOutcome VWPRECLOSE(PartRecord* pPartRecord)
{
    ViewerPrefetch* prefetch = pPartRecord->pViewerPrefetch;
    if (!prefetch)
        return HookOutcome::Done;
    viewer::freePage(prefetch->pPage);
    // Zero when a view window has taken the class object over, and closing it is then the window's
    // task. The page is freed before its class object is closed.
    if (prefetch->hClsObj != 0) {
        LmsStatus status;
        callSync(LmsCloseClsObj, &status, prefetch->hClsObj, u16{0});
    }
    delete prefetch;
    // Cleared after the delete, so that prefetchOf finds nothing and a later VWPREOPEN makes a new
    // prefetch.
    pPartRecord->pViewerPrefetch = nullptr;
    return HookOutcome::Done;
}

} // namespace lumaris

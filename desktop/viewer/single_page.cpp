// The single-page modes, in which a producer of pages has one page shown at a time and pages stored into
// the open document.
#include "desktop/common/window_tools.h"
#include "desktop/viewer/view.h"
#include "outside/desktop-common/memory.h"
#include "outside/imaging/page_image.h"
#include "platform/window/events.h"

namespace lumaris {

using namespace viewer;

namespace viewer {
namespace {

// Runs the viewer's window procedure while pages are handed to it one at a time. Shown pages go
// through takeSingleRequest to preparePage, come back in singlePrepared and are answered from
// singlePaint. Pages to store pass through storePage, pageConverted and pageStored, linked by
// posted messages that carry a request. Both paths share the window's block: busy[kPages] counts
// work under way, view.single holds the page shown, and the page table may point to the same
// record. So a record is freed only after checking who else holds it, and beginBusy needs its
// endBusy in the handler that takes the result.
constexpr std::chrono::milliseconds kModeRetry{330};

void freeRecord(PageMemory*& record)
{
    if (record) {
        LmsStatus status;
        callSync(LmsFreePageMem, &status, &record);
    }
}

void postToOwner(const ViewWindow& view, win::MessageId id, u16 result, u32 value = 0)
{
    view.owner.post(id, result, value);
}

void postStoreResult(const ViewWindow& view, StoreResult result, u32 value = 0)
{
    postToOwner(view, kPageStoredPost, toNumber(result), value);
}

/// A record that failed to be stored is the window's to free, unless it is also the page shown.
void dropStored(ViewWindow& view, PageMemory*& record)
{
    if (record != view.single.record)
        freeRecord(record);
    // Cleared in both cases, so the request no longer points to a record that was freed here or
    // that view.single still holds.
    record = nullptr;
}

/// A page prepared but not yet painted is painted before it goes, so that its giver hears how it went.
void answerPendingPage(ViewWindow& view)
{
    if (view.resultPending && view.single.state == EntryState::Prepared)
        view.client.update();
}

void showSingle(ViewWindow& view, PageMemory* record)
{
    answerPendingPage(view);
    // The old record is freed only if nothing else needs it: it may be the very record given
    // again, or a stored page whose table entry still points to it.
    if (view.single.record && view.single.record != record &&
        std::ranges::none_of(view.table,
                             [&](const PageEntry& entry) { return entry.record == view.single.record; }))
        freeRecord(view.single.record);
    // Set only after answerPendingPage, since the paint it causes takes the flag for the page
    // before; set earlier, that page's answer would use up the new one's.
    view.resultPending = true;
    view.single = PageEntry{.page = kSinglePageNumber, .record = record, .state = EntryState::Fetched};
    preparePage(view, view.single, false);
}

void releaseShown(ViewWindow& view)
{
    ErrorLog log{fn::kReleaseShown, &view.chain};
    answerPendingPage(view);
    if (PageMemory* record = view.single.record) {
        // A stored page may be the same record; its entry forgets it too.
        for (PageEntry& entry : view.table)
            if (entry.record == record) {
                // Entries let go of the record before it is freed below, so none is left pointing
                // to freed memory.
                entry.record = nullptr;
                entry.state = EntryState::Empty;
            }
        LmsStatus status;
        if (callSync(LmsFreePageMem, &status, &view.single.record) != Code::Ok)
            log.failure(1, {called::kLmsFreePageMem, status});
    }
    // The entry is reset and the release answered with 1 even when freeing failed; the failure
    // goes only to the log.
    view.single = PageEntry{};
    repaint(view);
    postToOwner(view, kShownReleased, 1);
}

/// A page to show, or with none a release of the one shown. The page before may still be on its way to the
/// screen, its record in use by that work, so each waits until the window is idle; what comes during that
/// wait, or during a box of the page before, waits its turn behind it.
void takeSingleRequest(ViewWindow& view, std::optional<PageMemory*> request)
{
    view.singleRequests.push_back(request);
    // A call from a message handled during the wait below only queues its request; the outer
    // call's loop takes it. With pages A, B and C posted at once, B waits for A to be prepared, C
    // arrives in that wait and returns here, and the loop shows B, then C.
    if (view.takingSingleRequests)
        return;
    view.takingSingleRequests = true;
    while (!view.singleRequests.empty()) {
        if (!waitUntilIdle(view))
            return;
        // Taken off the queue before it is acted on, so requests that arrive meanwhile line up
        // behind it and it is not taken twice.
        const std::optional<PageMemory*> next = view.singleRequests.front();
        view.singleRequests.pop_front();
        if (next)
            showSingle(view, *next);
        else
            releaseShown(view);
        if (!view.client.alive())
            return;
    }
    view.takingSingleRequests = false;
}

void singlePaint(ViewWindow& view)
{
    ErrorLog log{fn::kSinglePaint, &view.chain};
    LmsStatus status;
    bool drawn = false;
    {
        auto painter = win::Painter::beginPaint(view.client);
        painter.fill(painter.area(), win::systemColor(win::SystemColor::Workspace));
        // While the image display shows another window's page, this window paints only its
        // background.
        const bool otherOnDisplay = display().present() && display().shown != view.client;
        if (otherOnDisplay || view.single.state != EntryState::Prepared) {
            // Scroll bars go only when there is no page at all; one still being prepared leaves
            // them as they are.
            if (!view.single.record) {
                view.frame.verticalScrollBar().disable();
                view.frame.horizontalScrollBar().disable();
            }
            return;
        }
        // The answer stays pending here, so a later paint that gets as far as drawing sends it.
        if (view.busy[kPages] != 0)
            return;
        drawn = drawPage(view, view.single, painter, status);
    }
    // The painter's scope has ended by now, so painting is over before the failure box or a new
    // layout.
    if (!drawn) {
        const LoggedFailure failure = log.failure(
            0, {display().present() ? called::kLmsDisplayPageOnDisplay : called::kLmsDisplayPage, status});
        showFailure(view, failure, status.usReturnCode, text::kSinglePageNotShown);
        if (std::exchange(view.resultPending, false))
            postToOwner(view, kPageShownPost, toNumber(ShowResult::Failed), view.chain);
        return;
    }
    // Taking the flag as it is tested gives one answer for each page shown, however often the
    // window is painted again.
    if (std::exchange(view.resultPending, false))
        postToOwner(view, kPageShownPost, toNumber(ShowResult::Shown));
    // With fit on, layout is skipped when the last one was fitted too and no scroll reset is
    // wanted; with fit off it follows each successful drawing.
    if (!view.fit || view.fit != view.fitOfLastLayout || view.resetScroll) {
        if (!view.fit)
            view.resetScroll = true;
        layOut(view, &view.single, view.client.size());
        view.fitOfLastLayout = view.fit;
    }
}

void storePage(ViewWindow& view, PageMemory* record, u32 position)
{
    ErrorLog log{fn::kStorePage, &view.chain};
    Request* request = newRequest(view, position, false);
    request->record = record;
    LmsStatus status;
    if (callSync(LmsQueryPageImgSegs, &status, record) != Code::Ok) {
        log.failure(1, {called::kLmsQueryPageImgSegs, status});
        dropStored(view, request->record);
        dropRequest(view, request);
        postStoreResult(view, StoreResult::Failed, view.chain);
        return;
    }
    auto* images = status.valueAs<ImageHandle>();
    // The first handle is copied out before the array is freed. Only this image is converted; a
    // page without images keeps a null handle and goes on unconverted.
    const ImageHandle image = status.usAux > 0 ? images[0] : nullptr;
    LibSegFree(images);

    const u8 contentClass = view.contentClass & 0xFF;
    // Bits per pel, staying at 1 if there is no image or its attributes can't be read; that
    // failure is logged but doesn't stop the store.
    u16 level = 1;
    if (image) {
        NormImageDesc* desc = nullptr;
        NormImageContent* content = nullptr;
        NormImageArea* area = nullptr;
        if (callSync(LmsQueryImgSegAttrs, &status, record, image, u16{0}, &desc, &content, &area) ==
            Code::Ok) {
            level = desc->bitsPerPel;
            // The colour table hangs from the description, so it is freed first.
            LibSegFree(desc->colourTable);
            LibSegFree(desc);
            LibSegFree(content);
            LibSegFree(area);
        } else {
            log.failure(2, {called::kLmsQueryImgSegAttrs, status});
        }
    }
    if (contentClass == kModcaClass)
        level = 1;
    beginBusy(view, kPages);
    // Chooses the conversion. A TIFF page of 8 bits skips it, and one of 1 bit gets the window's
    // compression; an indexed page of 8 bits gets Deflate; for kModcaClass the level was set to 1
    // above, so an 8-bit page is copied at level 1 with the window's compression.
    if (image && !(contentClass == kTiffClass && level >= 2)) {
        const Compression target =
            contentClass == kIndexedModcaClass && level > 1 ? Compression::Deflate : view.compression;
        const Code code = LmsCopyPageData(record, image, target, level, 0, 0, kAsynchronous, notifyOf(view),
                                          kPageConverted, request);
        if (code == Code::Ok)
            return;
        // A copy that could not start is reported through the same message as one that ended, so
        // pageConverted alone ends the busy state and handles the error.
        request->usReturnCode = code;
    }
    view.client.post(kPageConverted, 0, request);
}

void pageConverted(ViewWindow& view, const win::Message& message)
{
    ErrorLog log{fn::kStorePage, &view.chain};
    const auto request = takeRequest(view, message);
    if (!request)
        return;
    endBusy(view, kPages);
    // Only lack of memory ends the store here. After another failure the error is logged and the
    // record is stored as it is.
    if (request->usReturnCode != Code::Ok) {
        log.failure(1, {called::kLmsCopyPageData, *request});
        if (request->usReturnCode == Code::NoMemory) {
            dropStored(view, request->record);
            postStoreResult(view, StoreResult::NoMemory, view.chain);
            return;
        }
    }
    u32 position = request->page;
    // With 3 pages, a position of 9 becomes kAppendPage, while 3 is passed on unchanged.
    if (position > view.pageCount)
        position = kAppendPage;
    Request* store = newRequest(view, position, false);
    // The record moves to the second request, leaving the first with null, so just one of them
    // answers for it.
    store->record = std::exchange(request->record, nullptr);
    beginBusy(view, kPages);
    const Code code = LmsPutObjPage(view.hClsObj, &store->record, position, kInsertPage, kKeepPage,
                                    kAsynchronous, notifyOf(view), kPageStored, store);
    if (code != Code::Ok) {
        store->usReturnCode = code;
        view.client.post(kPageStored, 0, store);
    }
}

void pageStored(ViewWindow& view, const win::Message& message)
{
    const auto request = takeRequest(view, message);
    if (!request)
        return;
    endBusy(view, kPages);
    if (!isDone(request->usReturnCode)) {
        ErrorLog{fn::kPageStored, &view.chain}.failure(0, {called::kLmsPutObjPage, *request});
        dropStored(view, request->record);
        postStoreResult(view,
                        request->usReturnCode == Code::CommunicationFailed ? StoreResult::ServerUnreachable
                                                                           : StoreResult::Failed,
                        view.chain);
        return;
    }
    const auto number = static_cast<u32>(request->ulValue);
    // Pages from the new number on move up before the new entry is made, so no two entries share a
    // number. Storing at 1 in a document of 2 turns entries 1 and 2 into 2 and 3; an appended
    // page, numbered above the old count, moves none.
    if (number <= view.pageCount)
        for (PageEntry& entry : view.table)
            if (entry.page >= number)
                ++entry.page;
    PageEntry* entry = newEntry(view, number);
    ++view.pageCount;
    view.changed = true;
    view.target = 0;
    view.current = number;
    *entry = PageEntry{.page = number,
                       .record = std::exchange(request->record, nullptr),
                       .state = EntryState::Prepared,
                       .compression = view.compression};
    if (view.mode == Mode::StoreWithoutKeeping) {
        // If the page is also the one shown, its entry merely forgets the record, which
        // view.single goes on using; otherwise the page is released.
        if (entry->record == view.single.record) {
            entry->record = nullptr;
            entry->state = EntryState::Empty;
        } else {
            releasePage(view, number);
        }
    }
    // Keeps only the new page and its neighbours in memory, besides the page shown: after storing
    // page 5, pages 4 to 6 stay.
    for (PageEntry& other : view.table)
        if (other.page != 0 && (other.page + 1 < number || other.page > number + 1) && other.record &&
            other.record != view.single.record)
            releasePage(view, other.page);
    postStoreResult(view, StoreResult::Stored);
}

win::Answer closeWithResult(ViewWindow& view, const win::Message& message)
{
    ErrorLog log{fn::kDocumentMessage, &view.chain};
    // A close that came during the wait has done it all.
    if (!waitUntilIdle(view) && !view.client.alive())
        return 0;
    bool closed = false;
    // Changes are committed only if there are some. Without an open object nothing is closed, and
    // the owner is told Failed.
    if (view.hClsObj != 0)
        closed = closeClassObject(view, fn::kDocumentMessage, 3, view.changed ? kCommitChanges : 0);
    // Sent before the window is destroyed or emptied, while the owner and the document number are
    // still in the block.
    postSaved(view.owner, PartKind::Viewer, closed ? Outcome::Done : Outcome::Failed, view.hDocument, 0);
    // A nonzero first parameter destroys the window; zero keeps it, empty and without a document.
    if (message.first.value() != 0) {
        writeFitFlag(view);
        releaseTable(view, nullptr);
        view.frame.destroy();
    } else {
        emptyWindow(view, message.second.value() != 0, nullptr);
        view.hDocument = 0;
    }
    return 0;
}

void onCommand(ViewWindow& view, u16 command)
{
    PageEntry& entry = view.single;
    // Commands are dropped while work is under way. Without a page only the fit setting can be
    // changed, as the others act on its record.
    if (isBusy(view) || (!entry.record && command != cmd::kFit))
        return;
    switch (command) {
    case cmd::kRotate:
        rotate(view, entry);
        break;
    case cmd::kZoomIn:
        if (display().present())
            displayZoom(view, &entry, true);
        else
            zoomIn(view, &entry, false);
        break;
    case cmd::kDisplayZoomOut:
        displayZoom(view, &entry, false);
        break;
    case cmd::kZoomOut:
    case cmd::kNormalSize:
        zoomOut(view, &entry, command == cmd::kNormalSize);
        break;
    case cmd::kInvert:
        invert(view, entry);
        break;
    case cmd::kFit:
        toggleFit(view);
        break;
    default:
        break;
    }
}

} // namespace

void singlePrepared(ViewWindow& view, const win::Message& message)
{
    const auto* peek = message.second.as<const Request*>();
    // The pointer is only compared until it is found among the held requests, because a request
    // dropped meanwhile must not be read.
    if (std::ranges::none_of(view.requests, [peek](const auto& held) { return held.get() == peek; }))
        return;
    // A page of the document's table may finish in this mode too; its request is left untaken for
    // pagePrepared.
    if (peek->page != kSinglePageNumber) {
        pagePrepared(view, message);
        return;
    }
    const auto request = takeRequest(view, message);
    endBusy(view, kPages);
    if (!isDone(request->usReturnCode)) {
        const LoggedFailure failure = ErrorLog{fn::kSinglePrepared, &view.chain}.failure(
            0, {display().present() ? called::kLmsLoadPageOnDisplay : called::kLmsLoadPage, *request});
        showFailure(view, failure, request->usReturnCode, text::kSinglePageNotShown);
        if (std::exchange(view.resultPending, false))
            postToOwner(view, kPageShownPost, toNumber(ShowResult::Failed), view.chain);
        return;
    }
    if (!view.single.record)
        return;
    // singlePaint draws only an entry in this state, and the answer to the producer follows from
    // that paint.
    view.single.state = EntryState::Prepared;
    view.single.step = 1;
    repaint(view);
    view.client.post(win::msg::kPaint);
}

void setMode(ViewWindow& view, Mode mode)
{
    if (mode == view.mode) {
        postToOwner(view, kModeSet, 1);
        return;
    }
    // The mode stays unchanged and kModeSet is not posted yet; the wanted mode is kept and a timer
    // of 330 ms started.
    if (isBusy(view)) {
        view.pendingMode = mode;
        view.client.startTimer(kModeTimer, kModeRetry);
        return;
    }
    if (mode == Mode::Document) {
        view.client.subclass(VWVIEWWNDPROC);
        view.mode = mode;
        // Goes to the current page, or to the last if there is none: with no current page among 4,
        // page 4 is shown. An empty document shows nothing.
        const u32 page = view.current != 0 ? view.current : view.pageCount;
        view.current = 0;
        if (page != 0)
            showPage(view, Step::Given, page, true);
    } else {
        // The single-page modes share one window procedure, so it is put in place only when coming
        // from the document mode.
        if (view.mode == Mode::Document)
            view.client.subclass(VWPAGEVIEWWNDPROC);
        if (mode == Mode::ShowPages)
            view.target = 0;
        view.mode = mode;
    }
    postToOwner(view, kModeSet, 1);
}

win::Answer pageViewProc(const win::Message& message)
{
    ViewWindow* view = blockOf(message.window);
    if (!view)
        return VWVIEWWNDPROC(message);
    switch (message.id) {
    case win::msg::kCommand:
        onCommand(*view, win::CommandEvent::from(message).id);
        return 0;
    case win::msg::kPaint:
        singlePaint(*view);
        return 0;
    case win::msg::kVerticalScroll:
    case win::msg::kHorizontalScroll:
        scroll(*view, &view->single, message);
        return 0;
    // Nothing is laid out here; singlePaint passes the client size of the moment to layOut.
    case win::msg::kSize:
        return 0;
    case kPagePrepared:
        singlePrepared(*view, message);
        return 0;
    case kPageConverted:
        pageConverted(*view, message);
        return 0;
    case kPageStored:
        pageStored(*view, message);
        return 0;
    case kStorePage:
        storePage(*view, message.first.as<PageMemory*>(), static_cast<u32>(message.second.value()));
        return 0;
    case kReleaseShown:
        // An empty optional means a release, so it keeps its place in the same queue as the pages.
        takeSingleRequest(*view, std::nullopt);
        return 0;
    case kShowPage:
        takeSingleRequest(*view, message.first.as<PageMemory*>());
        return 0;
    // Replies 1 once the title is set, or 2 if its text could not be loaded, leaving the old
    // title.
    case kSetPageTitle: {
        std::array<char, 256> title{};
        if (!LoadMsg(text::kPageTitle, title, nullptr,
                     {static_cast<u32>(message.first.value()), static_cast<u32>(message.second.value())}))
            return LibMakeReply(2, 0);
        view->frame.setText(title.data());
        return LibMakeReply(1, 0);
    }
    case kQueryPosition:
        return win::Param::words(view->current, view->pageCount);
    case kCloseWithResult:
        return closeWithResult(*view, message);
    default:
        return VWVIEWWNDPROC(message);
    }
}

} // namespace viewer

win::Answer VWPAGEVIEWWNDPROC(const win::Message& message)
{
    return viewer::pageViewProc(message);
}

} // namespace lumaris

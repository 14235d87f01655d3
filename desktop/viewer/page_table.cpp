// The pages that a view window holds: the shown page and its neighbours, fetched and prepared in the
// background, and the moves between pages.
#include "desktop/common/window_tools.h"
#include "desktop/viewer/view.h"
#include "outside/desktop-common/memory.h"
#include "outside/imaging/page_image.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"

#include <algorithm>

namespace lumaris {

using namespace viewer;

namespace viewer {
namespace {

// Keeps the table of page records behind a view window and drives each page from a fetch, through
// preparation, to the screen. showPage picks the page and starts from whatever state its entry is
// in; fetchPage sends the request, pageFetched stores the record and hands it on to be prepared,
// and pagePrepared repaints and reads one page ahead. Both completions find their entry again by
// page number, because the table may have changed in the meantime. releaseTable passes the current
// page on to the part record's prefetch data, from which showPage can take it back without a
// fetch.
bool isNeighbour(u32 page, u32 of)
{
    return page + 1 >= of && page <= of + 1;
}

void freeRecord(PageMemory*& record)
{
    if (record) {
        LmsStatus status;
        callSync(LmsFreePageMem, &status, &record);
    }
}

/// A page that cannot be shown is the current page all the same, with its number and an empty client, so
/// that the number in the title is that of what the user looks at.
void showAsFailed(ViewWindow& view, u32 page, u32 document)
{
    // The box before it may have seen the window closed, or another document opened.
    if (!view.client.alive() || view.hDocument != document)
        return;
    // The failed page becomes current so that the next and previous steps count from it, and
    // target 0 leaves no page marked as the one being waited for.
    view.current = page;
    view.target = 0;
    setTitle(view, page, view.pageCount);
    view.frame.verticalScrollBar().disable();
    view.frame.horizontalScrollBar().disable();
    repaint(view);
    updateMenu(view);
}

/// Turns and inverts the data of a page that is shown fitted, as the user wants it.
void applyWanted(PageEntry& entry)
{
    const WaitPointer wait;
    // rotationApplied follows only when the call succeeds, so a failed turn still shows as a
    // difference between the two fields.
    if (entry.rotationWanted != entry.rotationApplied) {
        LmsStatus status;
        if (callSync(LmsRotatePage, &status, entry.record, static_cast<i32>(entry.rotationWanted)) ==
            Code::Ok)
            entry.rotationApplied = entry.rotationWanted;
    }
    // Inverting twice would restore the original, so a record that is already inverted is left
    // alone.
    if (entry.invertWanted && !entry.inverted) {
        LmsStatus status;
        if (callSync(LmsInvertPage, &status, entry.record) == Code::Ok)
            entry.inverted = true;
    }
}

/// The request of a completion; one for a page that is shown ends its busy time.
std::unique_ptr<Request> takeShown(ViewWindow& view, const win::Message& message)
{
    // Taking the request into a unique_ptr means that every early return of a completion frees it.
    // The busy time ends here, before the return code is looked at, so that failures end it too
    // and each beginBusy for a shown page has its counterpart.
    auto request = takeRequest(view, message);
    if (request && request->show)
        endBusy(view, kPages);
    return request;
}

} // namespace

// Running out of memory gets its own text whatever was being done; the caller's message and
// inserts are used for all other codes.
void showFailure(ViewWindow& view, const LoggedFailure& failure, Code code, StringId message, Inserts inserts)
{
    if (code == Code::NoMemory)
        failure.box(view.client, shared::kNoMemory, shared::kNoMemory);
    else
        failure.box(view.client, message, message, inserts, win::box::kInformation);
}

PageEntry* entryOf(ViewWindow& view, u32 page)
{
    // Page 0 marks a free slot in the table, so a search for it would return an unused entry as if
    // it were a page.
    if (page == 0)
        return nullptr;
    const auto found = std::ranges::find(view.table, page, &PageEntry::page);
    return found == view.table.end() ? nullptr : &*found;
}

// Takes a slot whose page is 0 before it lets the table grow. It does not look for an entry that
// already has this page, so call entryOf first, as showPage does; otherwise a page could be in the
// table twice.
PageEntry* newEntry(ViewWindow& view, u32 page)
{
    auto free = std::ranges::find(view.table, 0U, &PageEntry::page);
    if (free == view.table.end()) {
        view.table.emplace_back();
        free = std::prev(view.table.end());
    }
    *free = PageEntry{.page = page};
    return &*free;
}

PageEntry* currentEntry(ViewWindow& view)
{
    return entryOf(view, view.current);
}

// Finds an entry again after something may have changed the table. The old pointer is only
// compared by address, never followed, so it may be stale. The single entry lives outside the
// table and cannot be found by number.
PageEntry* entryAgain(ViewWindow& view, const PageEntry* before, u32 page)
{
    if (before == &view.single)
        return &view.single;
    return entryOf(view, page);
}

// The request belongs to the completion once it is sent. The result is true even when the call is
// refused, because that failure also arrives through kPageFetched.
bool fetchPage(ViewWindow& view, u32 page, bool show)
{
    Request* request = newRequest(view, page, show);
    request->background = !show;
    if (!show)
        ++view.backgroundLoads;
    if (show)
        beginBusy(view, kPages);
    const Code code = LmsGetObjPage(view.hClsObj, &request->record, page, kNextPage, kAsynchronous,
                                    notifyOf(view), kPageFetched, request);
    // A call that did not start sends no notice of its own. Posting the request with the code in
    // it lets pageFetched free it, end the busy time and report the error in one place.
    if (code != Code::Ok) {
        request->usReturnCode = code;
        view.client.post(kPageFetched, 0, request);
    }
    return true;
}

void showPage(ViewWindow& view, Step step, u32 page, bool show, bool prefetched)
{
    const u32 count = view.pageCount;
    // Both steps wrap round: with 12 pages, Next on page 12 gives 1 and Previous on page 1 gives
    // 12. Any other step uses the page passed in. In a document without pages Next gives 1, which
    // the range check below turns away.
    if (step == Step::Next)
        page = view.current >= count ? 1 : view.current + 1;
    else if (step == Step::Previous)
        page = view.current <= 1 ? count : view.current - 1;
    if (page < 1 || page > count)
        return;

    PageEntry* entry = entryOf(view, page);
    if (!entry)
        entry = newEntry(view, page);
    // Only a page that is to be shown moves the window of kept pages. Showing page 5 keeps 4, 5
    // and 6 and releases the rest; a read-ahead releases nothing. Released entries stay in the
    // table, so the entry pointer taken above remains good.
    if (show) {
        view.target = page;
        for (PageEntry& other : view.table)
            if (other.page != 0 && !isNeighbour(other.page, page))
                releasePage(view, other.page);
    }

    // An entry goes from Empty through Fetching and Fetched to Prepared, and each case does only
    // the work still left. A page already being fetched gets no second request.
    switch (entry->state) {
    case EntryState::Empty:
        entry->reset(page);
        entry->state = EntryState::Fetching;
        if (prefetched) {
            ViewerPrefetch* prefetch = view.partRecord ? view.partRecord->pViewerPrefetch : nullptr;
            Request* request = newRequest(view, page, show);
            if (show)
                beginBusy(view, kPages);
            // The record changes owner from the prefetch data to the request, and the exchange
            // leaves null behind so that it is not freed twice. The request is then posted as if a
            // fetch had ended, which is why the state was set to Fetching first: pageFetched
            // discards a record for any other state.
            request->record = std::exchange(prefetch->pPage, nullptr);
            request->prepared = std::exchange(prefetch->fPrepared, false);
            request->ulValue = page;
            view.client.post(kPageFetched, 0, request);
        } else {
            fetchPage(view, page, show);
        }
        break;
    case EntryState::Prepared:
        // Step 1 is what pagePrepared leaves behind, so such a page can be used as it is. A higher
        // step means that the page was prepared differently since, and it has to be prepared again
        // from an unturned start.
        if (entry->step > 1) {
            entry->rotationApplied = 0;
            preparePage(view, *entry, false);
        } else {
            // Nothing is left to prepare, but the message is posted all the same so that
            // repainting and reading ahead stay in pagePrepared alone.
            Request* request = newRequest(view, page, show);
            if (show)
                beginBusy(view, kPages);
            view.client.post(kPagePrepared, 0, request);
        }
        break;
    case EntryState::Fetched:
        // A read-ahead that found the window busy stopped here.
        if (show)
            preparePage(view, *entry, false);
        break;
    case EntryState::Fetching:
        break;
    }
}

// Frees the record but keeps the entry and its page number, as Empty, so that showPage can fetch
// it again. An entry without a record is left untouched, and so a fetch that is under way can
// still deliver.
void releasePage(ViewWindow& view, u32 page)
{
    ErrorLog log{fn::kReleasePage, &view.chain};
    PageEntry* entry = entryOf(view, page);
    if (page == 0 || page > view.pageCount || !entry || !entry->record)
        return;
    // The single entry can share this record, and must forget it before the memory goes.
    if (entry->record == view.single.record) {
        view.single.state = EntryState::Empty;
        view.single.record = nullptr;
    }
    LmsStatus status;
    if (callSync(LmsFreePageMem, &status, &entry->record) != Code::Ok) {
        log.failure(0, {called::kLmsFreePageMem, status});
        return;
    }
    entry->record = nullptr;
    entry->state = EntryState::Empty;
}

// Empties the table when the window lets go of its document. With a part record that has prefetch
// data, the current page is handed over instead of freed, so that showing it again needs no fetch.
void releaseTable(ViewWindow& view, PartRecord* partRecord)
{
    ViewerPrefetch* prefetch = partRecord ? partRecord->pViewerPrefetch : nullptr;
    u32 kept = 0;
    if (prefetch && view.current != 0) {
        PageEntry* entry = currentEntry(view);
        // The page kept from an earlier time is freed before the pointer to it is overwritten.
        freeRecord(prefetch->pPage);
        prefetch->ulPage = view.current;
        prefetch->ulPageCount = view.pageCount;
        prefetch->fPrepared = false;
        if (entry && entry->record) {
            prefetch->pPage = std::exchange(entry->record, nullptr);
            // A page prepared while fitted to the window does not count as prepared for later use.
            prefetch->fPrepared = entry->state == EntryState::Prepared && !view.fit;
            entry->state = EntryState::Empty;
            kept = view.current;
        }
    }
    // The handed-over page is left out here; its record now belongs to the prefetch data.
    for (PageEntry& entry : view.table) {
        if (entry.page != kept && entry.record) {
            if (entry.record == view.single.record) {
                view.single.state = EntryState::Empty;
                view.single.record = nullptr;
            }
            freeRecord(entry.record);
        }
    }
    view.table.clear();
    // The handle moves only if the part record stands for this same document and its prefetch data
    // holds either no handle or this one, so no other handle is overwritten. A prefetch pointer
    // implies a part record, so the last test may follow partRecord.
    if (prefetch && view.hClsObj != 0 && (prefetch->hClsObj == view.hClsObj || prefetch->hClsObj == 0) &&
        partRecord->hDocument == view.hDocument) {
        // The part record now holds the open document; the window forgets it.
        prefetch->hClsObj = view.hClsObj;
        view.hClsObj = 0;
        view.hDocument = 0;
    }
}

void pageFetched(ViewWindow& view, const win::Message& message)
{
    ErrorLog log{fn::kPageFetched, &view.chain};
    const auto request = takeShown(view, message);
    if (!request)
        return;
    PageEntry* entry = entryOf(view, request->page);
    // The entry may have gone or been reset since the request went out. The record then has no
    // other owner and must be freed here.
    if (!entry || entry->state != EntryState::Fetching) {
        freeRecord(request->record);
        return;
    }
    const Code code = request->usReturnCode;
    if (!isDone(code) || !request->record) {
        entry->state = EntryState::Empty;
        freeRecord(request->record);
        const LoggedFailure failure = log.failure(0, {called::kLmsGetObjPage, *request});
        if (request->show) {
            // The document is noted before the box opens, because messages run while the box is
            // up; showAsFailed compares it afterwards.
            const u32 document = view.hDocument;
            if (code == Code::CommunicationFailed)
                failure.box(view.client, shared::kServerUnreachable, shared::kServerUnreachable, {},
                            win::box::kHelp | win::box::kError);
            else
                showFailure(view, failure, code, text::kPageNotShown, {request->page});
            showAsFailed(view, request->page, document);
        }
        return;
    }
    entry->state = EntryState::Fetched;
    entry->record = std::exchange(request->record, nullptr);
    entry->compression = Compression::None;
    if (request->show)
        setTitle(view, request->page, view.pageCount);
    if (view.fit)
        applyWanted(*entry);
    preparePage(view, *entry, request->prepared);
}

void pagePrepared(ViewWindow& view, const win::Message& message)
{
    ErrorLog log{fn::kPagePrepared, &view.chain};
    const auto request = takeShown(view, message);
    if (!request)
        return;
    PageEntry* entry = entryOf(view, request->page);
    if (!isDone(request->usReturnCode)) {
        const LoggedFailure failure = log.failure(
            0, {display().present() ? called::kLmsLoadPageOnDisplay : called::kLmsLoadPage, *request});
        if (entry) {
            freeRecord(entry->record);
            entry->state = EntryState::Empty;
        }
        if (request->show) {
            const u32 document = view.hDocument;
            showFailure(view, failure, request->usReturnCode, text::kPageNotShown, {request->page});
            showAsFailed(view, request->page, document);
        }
        return;
    }
    if (!entry) {
        log.failure(1, fn::kPageTable, text::kNotInTable, {request->page});
        return;
    }
    // The page was released while it was being prepared. Without this return an entry with no
    // record would be marked Prepared.
    if (!entry->record)
        return;
    entry->state = EntryState::Prepared;
    entry->step = 1;
    if (request->show) {
        // Reading ahead stops after one page: showing page 3 of 10 starts page 4 with show false,
        // and the completion of page 4 does not come into this branch. The last page does not wrap
        // round to the first.
        repaint(view);
        if (request->page < view.pageCount)
            showPage(view, Step::Given, request->page + 1, false);
    }
}

} // namespace viewer

/// The dialog's data, which lives with the caller while the dialog runs.
struct GoToData {
    u32 pageCount = 0;
    // Page 1 and the first choice belong together, so that OK in an untouched dialog gives page 1.
    u32 page = 1;
    u16 choice = kFirstChoice;
};

// Runs the Go to page dialog on the caller's GoToData, whose pointer is kept in the dialog's
// window word. Messages that come before it is stored find null and get the default handling.
win::Answer VWGOTOPAGEDLGPROC(const win::Message& message)
{
    const win::Dialog dialog{message.window};
    auto* data = dialog.data<GoToData>();
    const win::EntryField field{dialog.child(kNumberField)};
    switch (message.id) {
    case win::msg::kInitDialog: {
        data = message.second.as<GoToData*>();
        if (!dialog.setWord(0, data))
            ErrorLog{fn::kDialog}.failure(0, called::kSetDialogWord);
        data->page = 1;
        field.setLimit(kLongestPageNumber);
        win::Button{dialog.child(kFirstChoice)}.setChecked();
        field.disable();
        LibPositionDialog(win::Window{}, dialog, DialogPlace::Centered);
        dialog.child(kFirstChoice).setFocus();
        return 1;
    }
    case win::msg::kControl: {
        const win::ControlEvent event = win::ControlEvent::from(message);
        if (!data)
            break;
        if (event.notice != win::Notice::Clicked)
            break;
        if (event.id == kFirstChoice || event.id == kLastChoice) {
            data->choice = event.id;
            // First and last settle the page at once. The number choice leaves it as it is until
            // OK, when the field is read.
            data->page = event.id == kFirstChoice ? 1 : data->pageCount;
            field.setText("");
            field.disable();
        } else if (event.id == kNumberChoice) {
            data->choice = event.id;
            field.enable();
            field.setFocus();
        }
        return 0;
    }
    case win::msg::kCommand:
        if (!data)
            break;
        // A bad number returns without ending the dialog, so the user can correct it. Commands
        // other than OK end it with 0, which goToPage takes as no choice.
        if (win::CommandEvent::from(message).id == win::kDialogOk) {
            if (data->choice == kNumberChoice && !readPageNumber(dialog, data->pageCount, data->page))
                return 0;
            dialog.end(1);
            return 0;
        }
        dialog.end(0);
        return 0;
    default:
        break;
    }
    return win::defaultDialogProc(message);
}

namespace viewer {

// Writes page only when the number is valid, so a refused entry leaves the old value. With 12
// pages, 1 and 12 are accepted, 0 and 13 are not.
bool readPageNumber(const win::Dialog& dialog, u32 pageCount, u32& page)
{
    u32 number = 0;
    if (!LibQueryNumericField(dialog, kNumberField, number) || number < 1 || number > pageCount) {
        MsgBox(dialog, text::kBadPageNumber, win::box::kInformation, text::kBadPageNumber);
        const win::EntryField field{dialog.child(kNumberField)};
        field.setFocus();
        field.selectAll();
        return false;
    }
    page = number;
    return true;
}

void goToPage(ViewWindow& view)
{
    // The data can live on the stack because the dialog has ended before this function goes on.
    // The window may have closed meanwhile, so it is checked before the view is used.
    GoToData data{.pageCount = view.pageCount};
    if (runDesktopDialog(kGoToDialog, VWGOTOPAGEDLGPROC, view.client, &data) != 1 || !view.client.alive())
        return;
    if (data.page != view.current) {
        view.target = data.page;
        showPage(view, Step::Given, data.page, true);
    }
}

} // namespace viewer

} // namespace lumaris

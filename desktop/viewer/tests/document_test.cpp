// What the viewer does to the stored document, and how it copes with pages that fail, many pages and a
// frame owner that does not wait.
#include "desktop/viewer/tests/view_fixture.h"
#include "outside/imaging/image.h"
#include "platform/kernel/scope.h"
#include "platform/kernel/semaphore.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"

namespace lumaris::viewer::test {
namespace {

using Documents = ViewFixture;
using enum Shade;

std::vector<imaging::Raster> numberedPages(u32 count)
{
    std::vector<imaging::Raster> pages;
    for (u32 number = 0; number < count; ++number)
        pages.push_back(samplePels(number + 1));
    return pages;
}

/// The seeds of samplePels, as the document now holds them.
std::vector<u32> storedOrder(HOBJ document)
{
    const Pages stored = readDocument(document);
    std::vector<u32> order;
    for (const imaging::Raster& page : stored) {
        u32 seed = 0;
        for (u32 candidate = 1; candidate <= 10 && seed == 0; ++candidate) {
            if (page == samplePels(candidate))
                seed = candidate;
        }
        order.push_back(seed);
    }
    return order;
}

/// Three pages with a black quarter each, top left, top right and bottom right; one of them cannot be shown.
HOBJ storeWithDamagedPage(u32 damaged)
{
    Document document;
    EXPECT_EQ(document.create(kTiffClass), Code::Ok);
    u32 number = 0;
    for (const u32 quarter : {0U, 1U, 3U}) {
        const access::PageRecord page =
            makePage(quarterPage(quarter), Compression::ModifiedHuffman, kPelsPerInch);
        if (++number == damaged) {
            EXPECT_EQ(ImgSetHeight(firstImage(*page), kSheet.height * 4), 0U);
        }
        EXPECT_EQ(document.put(page), Code::Ok);
    }
    EXPECT_EQ(document.close(), Code::Ok);
    return document.hObj;
}

class Editing : public Documents {
protected:
    HOBJ openForEditing(u32 pages, u8 classId = kTiffClass)
    {
        const HOBJ document =
            storePages(classId, numberedPages(pages),
                       classId == kTiffClass ? Compression::ModifiedHuffman : Compression::Mmr);
        createViewer(false);
        open(document, OpenOptions::kUpdate);
        EXPECT_TRUE(showsPage(1, pages));
        return document;
    }

    void goTo(u32 page, u32 count)
    {
        command(cmd::kGoToPage);
        const win::Dialog dialog = driver.waitForDialog(kGoToDialog);
        driver.click(dialog.child(kNumberChoice));
        win::EntryField{dialog.child(kNumberField)}.setText(std::to_string(page));
        driver.click(dialog.child(win::kDialogOk));
        ASSERT_TRUE(showsPage(page, count));
    }

    /// Runs the move dialog with a choice, and the number for kNumberChoice.
    void moveTo(u16 choice, u32 number = 0)
    {
        command(cmd::kMovePage);
        const win::Dialog dialog = driver.waitForDialog(kMoveDialog);
        ASSERT_TRUE(dialog);
        driver.click(dialog.child(choice));
        if (choice == kNumberChoice)
            win::EntryField{dialog.child(kNumberField)}.setText(std::to_string(number));
        driver.click(dialog.child(win::kDialogOk));
    }

    bool saved()
    {
        view.send(DOCWIN_REOPEN);
        return driver.waitUntil([this] { return lastPosted(DOCWIN_REOPENED).has_value(); }) &&
               lastPosted(DOCWIN_REOPENED)->code == 0;
    }
};

TEST_F(Editing, DeletesPagesAndStoresThatOnlyWhenSaved)
{
    const HOBJ document = openForEditing(3);
    const FileBytes before = storedBytes(document);
    goTo(3, 3);

    command(cmd::kDeletePage);
    const auto ask = driver.waitForBox();
    ASSERT_TRUE(ask);
    EXPECT_EQ(ask->id, kEditBoxWindow);
    driver.answerBox(win::BoxAnswer::Yes);
    // The last page went, so page 1 is shown.
    ASSERT_TRUE(showsPage(1, 2));
    EXPECT_TRUE(lastPosted(kPagesRenumbered));
    EXPECT_EQ(queryState(view), WindowState::Changed);
    EXPECT_EQ(storedBytes(document), before);

    ASSERT_TRUE(saved());
    EXPECT_EQ(queryState(view), WindowState::Unchanged);
    EXPECT_EQ(storedOrder(document), (std::vector<u32>{1, 2}));
}

TEST_F(Editing, ADiscardedDeleteLeavesTheObjectAsItWas)
{
    const HOBJ document = openForEditing(2);
    const FileBytes before = storedBytes(document);
    command(cmd::kDeletePage);
    driver.answerBox(win::BoxAnswer::Yes);
    ASSERT_TRUE(showsPage(1, 1));
    EXPECT_TRUE(sendClose(view, CloseKind::Destroy));
    EXPECT_EQ(storedBytes(document), before);
}

TEST_F(Editing, KeepsTheOnlyPageAndAsksBeforeDeleting)
{
    const HOBJ document = openForEditing(2);
    command(cmd::kDeletePage);
    driver.answerBox(win::BoxAnswer::No);
    ASSERT_TRUE(showsPage(1, 2));

    command(cmd::kDeletePage);
    driver.answerBox(win::BoxAnswer::Yes);
    ASSERT_TRUE(showsPage(1, 1));
    command(cmd::kDeletePage);
    const auto refusal = driver.waitForBox();
    ASSERT_TRUE(refusal);
    EXPECT_NE(refusal->text.find("only page"), std::string::npos);
    driver.answerBox(win::BoxAnswer::Ok);
    ASSERT_TRUE(saved());
    EXPECT_EQ(storedOrder(document), (std::vector<u32>{2}));
}

TEST_F(Editing, MovesPagesToEveryKindOfPosition)
{
    struct Case {
        u32 from;
        u16 choice;
        u32 number;
        u32 shownAfter;
        std::vector<u32> order;
    };
    const Case cases[] = {
        {3, kFirstChoice, 0, 1, {3, 1, 2, 4}},  {1, kLastChoice, 0, 4, {2, 3, 4, 1}},
        {2, kNumberChoice, 3, 3, {1, 3, 2, 4}}, {3, kNumberChoice, 2, 2, {1, 3, 2, 4}},
        {2, kNumberChoice, 4, 4, {1, 3, 4, 2}},
    };
    for (const Case& c : cases) {
        const HOBJ document = openForEditing(4);
        if (c.from != 1)
            goTo(c.from, 4);
        moveTo(c.choice, c.number);
        ASSERT_TRUE(showsPage(c.shownAfter, 4)) << c.from << " to " << c.number;
        EXPECT_FALSE(lastPosted(kPagesRenumbered));
        ASSERT_TRUE(saved());
        EXPECT_EQ(storedOrder(document), c.order) << c.from << " to " << c.number;
        ASSERT_TRUE(sendClose(view, CloseKind::Destroy));
        std::scoped_lock lock{mutex};
        posted.clear();
    }
}

// The pages of a document of another class than the window's new ones are stored as they came.
TEST_F(Editing, MovesAGreyPageOfAnotherClassWithoutConvertingIt)
{
    std::vector<imaging::Raster> pages;
    for (u32 seed = 1; seed <= 2; ++seed)
        pages.push_back(samplePels(seed, {64, 48, 8}));
    const HOBJ document = storePages(kIndexedModcaClass, pages, Compression::Deflate);
    createViewer(false);
    open(document, OpenOptions::kUpdate);
    ASSERT_TRUE(showsPage(1, 2));
    moveTo(kLastChoice);
    ASSERT_TRUE(showsPage(2, 2));
    ASSERT_TRUE(saved());
    EXPECT_EQ(readDocument(document), (Pages{pages[1], pages[0]}));
}

// A fitted page is inverted in its data, which its move must not store.
TEST_F(Editing, MovesAnInvertedFittedPageAsItIsStored)
{
    const HOBJ document = storePages(kTiffClass, numberedPages(3));
    createViewer(true);
    open(document, OpenOptions::kUpdate);
    ASSERT_TRUE(showsPage(1, 3));
    command(cmd::kInvert);
    ASSERT_TRUE(idle() && driver.waitForIdle());
    moveTo(kLastChoice);
    ASSERT_TRUE(showsPage(3, 3));
    ASSERT_TRUE(saved());
    EXPECT_EQ(storedOrder(document), (std::vector<u32>{2, 3, 1}));
}

TEST_F(Editing, AFailedMoveLosesNoPage)
{
    const HOBJ document = openForEditing(3, kModcaClass);
    // A record that is no page object cannot be stored.
    currentEntry(block())->record->rawPage = 1;
    moveTo(kLastChoice);
    const auto box = driver.waitForBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->id, text::kNotMoved);
    driver.answerBox(win::BoxAnswer::Ok);
    ASSERT_TRUE(showsPage(1, 3));
    EXPECT_EQ(queryState(view), WindowState::Unchanged);
    ASSERT_TRUE(saved());
    EXPECT_EQ(storedOrder(document), (std::vector<u32>{1, 2, 3}));
}

// A page that could not be shown has no record to move; a move that comes all the same is refused before it
// changes anything.
TEST_F(Editing, AMoveIsNeitherOfferedNorDoneOnAPageThatCouldNotBeShown)
{
    createViewer(false);
    open(storeWithDamagedPage(2), OpenOptions::kUpdate);
    ASSERT_TRUE(showsPage(1, 3));
    command(cmd::kNextPage);
    ASSERT_EQ(driver.waitForBox().value().id, text::kPageNotShown);
    driver.answerBox(win::BoxAnswer::Ok);
    ASSERT_TRUE(idle());
    view.send(win::msg::kInitMenu, kMenu);
    EXPECT_FALSE(top.menu().isItemEnabled(cmd::kMovePage));
    EXPECT_TRUE(top.menu().isItemEnabled(cmd::kDeletePage));

    command(cmd::kMovePage);
    const auto refused = driver.waitForBox();
    ASSERT_TRUE(refused && refused->id == text::kNotMoved);
    driver.answerBox(win::BoxAnswer::Ok);
    ASSERT_TRUE(idle());
    EXPECT_FALSE(onViewThread([](const ViewWindow& b) { return b.forUpdate; }));
    EXPECT_TRUE(sendClose(view, CloseKind::Destroy));
}

// The owner may put another document into the window while its question or dialog is up; the answer was
// about a page of the one before, and changes no page of the one that came.
TEST_F(Editing, AnEditAnsweredAfterAnotherDocumentCameChangesNothing)
{
    openForEditing(3);
    goTo(2, 3);
    const HOBJ second = storePages(kTiffClass, numberedPages(3), Compression::ModifiedHuffman);

    command(cmd::kDeletePage);
    ASSERT_EQ(driver.waitForBox().value().id, kEditBoxWindow);
    open(second, OpenOptions::kUpdate);
    ASSERT_TRUE(driver.waitUntil([this] {
        return onViewThread([](const ViewWindow& b) { return b.current == 1 && b.pageCount == 3; });
    }));
    ASSERT_TRUE(driver.answerBox(win::BoxAnswer::Yes));
    ASSERT_TRUE(showsPage(1, 3));
    EXPECT_EQ(queryState(view), WindowState::Unchanged) << "a page of the second document was deleted";

    goTo(2, 3);
    command(cmd::kMovePage);
    const win::Dialog dialog = driver.waitForDialog(kMoveDialog);
    ASSERT_TRUE(dialog);
    open(storePages(kTiffClass, numberedPages(3), Compression::ModifiedHuffman), OpenOptions::kUpdate);
    ASSERT_TRUE(driver.waitUntil([this] {
        return onViewThread([](const ViewWindow& b) { return b.current == 1 && b.pageCount == 3; });
    }));
    driver.click(dialog.child(kLastChoice));
    driver.click(dialog.child(win::kDialogOk));
    ASSERT_TRUE(idle());
    EXPECT_FALSE(driver.openBox());
    EXPECT_EQ(queryState(view), WindowState::Unchanged) << "a page of the third document was moved";
    EXPECT_FALSE(lastPosted(kPagesRenumbered));
}

TEST_F(Editing, IsOfferedOnlyForDocumentsOpenedForChange)
{
    createViewer(false);
    struct Case {
        u32 pages;
        u16 options;
        bool editable;
        bool paging;
    };
    const Case cases[] = {
        {3, OpenOptions::kUpdate, true, true}, {3, 0, false, true}, {1, OpenOptions::kUpdate, false, false}};
    for (const Case& c : cases) {
        open(storePages(kTiffClass, numberedPages(c.pages)), c.options);
        ASSERT_TRUE(showsPage(1, c.pages));
        view.send(win::msg::kInitMenu, kMenu);
        const win::Menu menu = top.menu();
        EXPECT_EQ(menu.isItemEnabled(cmd::kDeletePage), c.editable) << c.pages << " " << c.options;
        EXPECT_EQ(menu.isItemEnabled(cmd::kMovePage), c.editable);
        EXPECT_EQ(menu.isItemEnabled(cmd::kNextPage), c.paging);
        EXPECT_EQ(menu.isItemEnabled(cmd::kGoToPage), c.paging);
        EXPECT_TRUE(menu.isItemEnabled(cmd::kRotate));
    }
    // Its owner is no panel or file room, so it may be closed only by the owner.
    EXPECT_FALSE(win::Frame::around(view).systemMenu().isItemEnabled(toNumber(win::SystemCommand::Close)));
    // Once the index form has written its values, the pages stay as they are.
    view.send(DOCWIN_WRITEVALUES);
    open(storePages(kTiffClass, numberedPages(2)), OpenOptions::kUpdate);
    ASSERT_TRUE(showsPage(1, 2));
    view.send(win::msg::kInitMenu, kMenu);
    EXPECT_FALSE(top.menu().isItemEnabled(cmd::kDeletePage));
}

// In a panel's list or the file room the office decides; a new machine says no.
TEST_F(Editing, IsOfferedInAPanelsListOnlyWhereTheOfficeAllowsIt)
{
    const HOBJ document = storePages(kTiffClass, numberedPages(2));
    for (const OwnerType owner : {OwnerType::Panel, OwnerType::FileRoom}) {
        ownerType = toNumber(owner);
        for (const bool allowed : {false, true}) {
            profile::write(profile::Name::Documents, profile::Name::PageEditing, allowed ? "1" : "0");
            createViewer(false);
            open(document, OpenOptions::kUpdate);
            ASSERT_TRUE(showsPage(1, 2));
            view.send(win::msg::kInitMenu, kMenu);
            EXPECT_EQ(top.menu().isItemEnabled(cmd::kDeletePage), allowed) << toNumber(owner);
            EXPECT_EQ(top.menu().isItemEnabled(cmd::kMovePage), allowed) << toNumber(owner);
            ASSERT_TRUE(sendClose(view, CloseKind::Destroy));
        }
    }
}

TEST_F(Documents, ZoomStopsAtTheTenthStep)
{
    createViewer(false);
    open(storePages(kTiffClass, {quarterPage(0)}));
    ASSERT_TRUE(showsPage(1, 1));
    for (u32 step = 2; step <= kHighestStep + 2; ++step) {
        command(cmd::kZoomIn);
        ASSERT_TRUE(idle() && driver.waitForIdle());
    }
    EXPECT_EQ(currentEntry(block())->step, kHighestStep);
    view.send(win::msg::kInitMenu, kMenu);
    EXPECT_FALSE(top.menu().isItemEnabled(cmd::kZoomIn));
    EXPECT_TRUE(top.menu().isItemEnabled(cmd::kZoomOut));
}

TEST_F(Documents, APageThatCannotBeShownIsCurrentWithItsNumberAndThePagingGoesOn)
{
    // The first page fails as the document opens, the second once it is read ahead and again when shown.
    struct Case {
        u32 damaged;
        int x, y; // black on the page shown next
    };
    for (const Case c : {Case{1, 200, 100}, Case{2, 200, 300}}) {
        const HOBJ document = storeWithDamagedPage(c.damaged);
        createViewer(true);
        open(document);
        if (c.damaged != 1) {
            ASSERT_TRUE(showsPage(1, 3));
            command(cmd::kNextPage);
        }
        const auto box = driver.waitForBox();
        ASSERT_TRUE(box) << c.damaged;
        EXPECT_EQ(box->id, text::kPageNotShown);
        driver.answerBox(win::BoxAnswer::Ok);
        ASSERT_TRUE(driver.waitUntil([&] {
            return onViewThread([](const ViewWindow& b) { return b.current; }) == c.damaged &&
                   queryState(view) != WindowState::Busy;
        }));
        EXPECT_EQ(win::Frame::around(view).text(), "Document - Page " + std::to_string(c.damaged) + " of 3");
        ASSERT_TRUE(driver.waitForIdle());
        EXPECT_EQ(at(60, 100), Desk) << c.damaged;
        view.send(win::msg::kInitMenu, kMenu);
        EXPECT_FALSE(top.menu().isItemEnabled(cmd::kRotate));
        EXPECT_TRUE(top.menu().isItemEnabled(cmd::kNextPage));

        command(cmd::kNextPage);
        ASSERT_TRUE(showsPage(c.damaged + 1, 3));
        EXPECT_EQ(at(c.x, c.y), Black) << c.damaged;
        EXPECT_TRUE(sendClose(view, CloseKind::Destroy));
    }
}

TEST_F(Documents, PagingThroughAThousandPagesKeepsThreeInMemory)
{
    constexpr u32 kPages = 1000;
    Document document;
    ASSERT_EQ(document.create(kTiffClass), Code::Ok);
    const imaging::Raster small = quarterPage(0, {16, 24, 1});
    for (u32 page = 0; page < kPages; ++page)
        ASSERT_EQ(document.insert(small), Code::Ok);
    ASSERT_EQ(document.close(), Code::Ok);

    createViewer(true);
    open(document.hObj);
    ASSERT_TRUE(showsPage(1, kPages));
    size_t most = 0;
    for (u32 page = 2; page <= kPages; ++page) {
        command(cmd::kNextPage);
        ASSERT_TRUE(showsPage(page, kPages));
        most = std::max(most, pagesInMemory());
    }
    EXPECT_EQ(most, 3U);
}

// The owner may release, unload or close the window while pages load; nothing may leak or be used after it
// is freed, which the sanitizers check.
TEST_F(Documents, ReleasesUnloadsAndClosesWhilePagesLoad)
{
    const HOBJ document = storePages(kTiffClass, numberedPages(3));
    createViewer(true);
    PartRecord part{.hDocument = document};
    for (const win::MessageId end : {DOCWIN_RELEASE, DOCWIN_UNLOAD, DOCWIN_CLOSE}) {
        open(document, 0, &part);
        command(cmd::kNextPage);
        if (end == DOCWIN_RELEASE)
            EXPECT_EQ(ReplyValue::from(view.send(end, &part)).code, 0);
        else
            EXPECT_EQ(ReplyValue::from(view.send(end, CloseKind::Empty)).code, 0);
        EXPECT_NE(queryState(view), WindowState::Busy);
        EXPECT_TRUE(block().table.empty());
    }

    // A released document stays open in the part record with its current page, and its hook closes both.
    open(document, 0, &part);
    ASSERT_TRUE(showsPage(1, 3));
    EXPECT_EQ(ReplyValue::from(view.send(DOCWIN_RELEASE, &part)).code, 0);
    ASSERT_NE(part.pViewerPrefetch, nullptr);
    const ClassObjectHandle handed = part.pViewerPrefetch->hClsObj;
    EXPECT_NE(handed, 0);
    EXPECT_EQ(block().hClsObj, 0) << "only one side may close it";
    EXPECT_NE(part.pViewerPrefetch->pPage, nullptr);
    EXPECT_EQ(part.pViewerPrefetch->ulPage, 1U);
    EXPECT_EQ(VWPRECLOSE(&part), HookOutcome::Done);
    EXPECT_EQ(part.pViewerPrefetch, nullptr);
    LmsStatus status;
    EXPECT_EQ(callSync(LmsCloseClsObj, &status, handed, u16{0}), Code::HandleNotOpen) << "still open";
    EXPECT_TRUE(sendClose(view, CloseKind::Destroy));
}

TEST_F(Documents, ShowsAPrefetchedPageWithoutFetchingItAgain)
{
    const HOBJ document = storePages(kTiffClass, {quarterPage(0), quarterPage(1)});
    PartRecord part{.hDocument = document, .fPreparePage = true};
    ASSERT_EQ(VWPREOPEN(&part), HookOutcome::Done);
    ASSERT_NE(part.pViewerPrefetch, nullptr);
    const PageMemory* prefetched = part.pViewerPrefetch->pPage;
    ASSERT_NE(prefetched, nullptr);

    createViewer(true);
    open(document, 0, &part);
    ASSERT_TRUE(showsPage(1, 2));
    EXPECT_EQ(entryOf(block(), 1)->record, prefetched);
    EXPECT_EQ(part.pViewerPrefetch->pPage, nullptr);
    EXPECT_EQ(part.pViewerPrefetch->hClsObj, 0);
    EXPECT_EQ(at(60, 100), Black);

    // Handed back, the document and the page go to the block, and its hook closes them once.
    EXPECT_EQ(ReplyValue::from(view.send(DOCWIN_RELEASE, &part)).code, 0);
    EXPECT_NE(part.pViewerPrefetch->hClsObj, 0);
    EXPECT_NE(part.pViewerPrefetch->pPage, nullptr);
    EXPECT_EQ(block().hClsObj, 0);
    EXPECT_EQ(VWPRECLOSE(&part), HookOutcome::Done);
}

TEST_F(Documents, ReopensAnEmptiedWindowOnItsDocumentWithoutAnotherOpen)
{
    const HOBJ document = storePages(kTiffClass, numberedPages(2));
    createViewer(true);
    open(document);
    ASSERT_TRUE(showsPage(1, 2));
    command(cmd::kNextPage);
    ASSERT_TRUE(showsPage(2, 2));
    const ClassObjectHandle handle = block().hClsObj;
    {
        std::scoped_lock lock{mutex};
        posted.clear();
    }
    // The same document again posts nothing.
    open(document);
    EXPECT_TRUE(driver.waitForIdle());
    EXPECT_FALSE(lastPosted(DOCWIN_OPENED));

    EXPECT_TRUE(sendClose(view, CloseKind::Empty));
    EXPECT_EQ(win::Frame::around(view).text(), "Document");
    open(document);
    ASSERT_TRUE(showsPage(1, 2));
    EXPECT_EQ(block().hClsObj, handle);
    EXPECT_TRUE(lastPosted(DOCWIN_OPENED));
}

TEST_F(Documents, ReportsADocumentThatCannotBeOpened)
{
    createViewer(true);
    open(0x7FFFFF, OpenOptions::kSkipAvailabilityTest);
    ASSERT_TRUE(driver.waitUntil([this] { return lastPosted(DOCWIN_OPENED).has_value(); }));
    EXPECT_EQ(lastPosted(DOCWIN_OPENED)->code, toNumber(OpenOutcome::Failed));
    EXPECT_NE(lastPosted(DOCWIN_OPENED)->second, 0U);
    EXPECT_EQ(queryState(view), WindowState::Unchanged);
}

TEST_F(Documents, CreatesADocumentThatCountsAsChangedUntilSaved)
{
    createViewer(true);
    open(0);
    ASSERT_TRUE(driver.waitUntil([this] { return lastPosted(DOCWIN_OPENED).has_value(); }));
    const Posted created = *lastPosted(DOCWIN_OPENED);
    ASSERT_EQ(created.code, toNumber(OpenOutcome::Opened));
    EXPECT_NE(created.first, 0U);
    EXPECT_EQ(queryState(view), WindowState::Changed);
    view.send(DOCWIN_REOPEN);
    ASSERT_TRUE(driver.waitUntil([this] { return lastPosted(DOCWIN_REOPENED).has_value(); }));
    EXPECT_EQ(queryState(view), WindowState::Unchanged);
}

} // namespace
} // namespace lumaris::viewer::test

namespace lumaris::viewer::test {
namespace {

// A producer of pages drives the window in its single-page modes; the test plays it.
class SinglePages : public ViewFixture {
protected:
    bool answered(win::MessageId id)
    {
        return driver.waitUntil([this, id] { return lastPosted(id).has_value(); });
    }
    /// A viewer in the mode that shows the pages it is given, over a new document.
    bool showPagesOfANewDocument()
    {
        createViewer(false);
        open(0);
        if (!answered(DOCWIN_OPENED))
            return false;
        view.send(kSetMode, Mode::ShowPages);
        return answered(kModeSet);
    }

    u16 answerOf(win::MessageId id)
    {
        const auto message = lastPosted(id);
        std::scoped_lock lock{mutex};
        std::erase_if(posted, [id](const Posted& p) { return p.id == id; });
        return message ? message->code : 0;
    }
};

TEST_F(SinglePages, StoresPagesWhereTheyAreWantedIntoANewDocument)
{
    createViewer(false);
    open(0);
    ASSERT_TRUE(answered(DOCWIN_OPENED));
    const HOBJ document = lastPosted(DOCWIN_OPENED)->first;

    view.send(kSetMode, Mode::StorePages);
    ASSERT_TRUE(answered(kModeSet));
    EXPECT_EQ(answerOf(kModeSet), 1);
    const std::pair<u32, u32> stores[] = {{1, 0}, {2, 0}, {3, 1}, {4, 9}};
    for (const auto& [seed, position] : stores) {
        view.send(kStorePage, makePage(samplePels(seed), Compression::None, kPelsPerInch).release(),
                  position);
        ASSERT_TRUE(answered(kPageStoredPost));
        EXPECT_EQ(answerOf(kPageStoredPost), toNumber(StoreResult::Stored)) << seed;
    }
    const win::Param position{view.send(kQueryPosition).value()};
    EXPECT_EQ(position.high(), 4);
    EXPECT_EQ(position.low(), 4);
    EXPECT_EQ(queryState(view), WindowState::Changed);

    view.send(kCloseWithResult, 0, 0);
    ASSERT_TRUE(answered(DOCWIN_REOPENED));
    EXPECT_EQ(lastPosted(DOCWIN_REOPENED)->code, 0);
    EXPECT_EQ(storedOrder(document), (std::vector<u32>{3, 1, 2, 4}));
}

// A close with result waits until the viewer is idle too; a close that comes meanwhile leaves it nothing
// to close or to report.
TEST_F(SinglePages, AClosingDuringTheWaitOfACloseWithResultLeavesItNothingToDo)
{
    createViewer(false);
    open(0);
    ASSERT_TRUE(answered(DOCWIN_OPENED));
    view.send(kSetMode, Mode::StorePages);
    ASSERT_TRUE(answered(kModeSet));
    ui->run([this] { ++block().busy[kPages]; });
    view.post(kCloseWithResult, 1);
    ASSERT_TRUE(driver.waitForIdle());
    view.post(DOCWIN_CLOSE, CloseKind::Destroy);
    ASSERT_TRUE(driver.waitForIdle());
    ASSERT_TRUE(view.alive());
    ui->run([this] { --block().busy[kPages]; });
    ASSERT_TRUE(driver.waitForIdle());
    EXPECT_FALSE(view.alive());
    EXPECT_FALSE(lastPosted(DOCWIN_REOPENED));
}

TEST_F(SinglePages, ShowsAGivenPageAndReleasesItAlsoOnceStored)
{
    ASSERT_TRUE(showPagesOfANewDocument());

    PageMemory* page = makePage(quarterPage(0), Compression::None, kPelsPerInch).release();
    view.send(kShowPage, page);
    ASSERT_TRUE(answered(kPageShownPost));
    EXPECT_EQ(answerOf(kPageShownPost), 1);
    EXPECT_EQ(view.send(kQueryShownPage).as<PageMemory*>(), page);
    EXPECT_EQ(at(50, 70), Black);
    EXPECT_EQ(at(150, 70), White);

    // The shown record is stored too; releasing it takes it from the page table as well.
    view.send(kStorePage, page, 0);
    ASSERT_TRUE(answered(kPageStoredPost));
    EXPECT_EQ(answerOf(kPageStoredPost), toNumber(StoreResult::Stored));
    view.send(kReleaseShown);
    ASSERT_TRUE(answered(kShownReleased));
    EXPECT_TRUE(std::ranges::none_of(block().table, [page](const PageEntry& e) { return e.record == page; }));
    EXPECT_EQ(view.send(kQueryShownPage).as<PageMemory*>(), nullptr);

    view.send(kSetMode, Mode::Document);
    ASSERT_TRUE(answered(kModeSet));
    ASSERT_TRUE(showsPage(1, 1));
    EXPECT_EQ(view.send(kQueryShownPage).value(), 0U);
    EXPECT_EQ(at(50, 70), Black);
}

// A producer that does not wait for the answer gives the next page while the last one is still being
// prepared: that one is finished first, and each is answered.
TEST_F(SinglePages, APageGivenWhileTheLastIsStillBeingPreparedIsShownInItsTurn)
{
    ASSERT_TRUE(showPagesOfANewDocument());

    PageMemory* first = makePage(quarterPage(0), Compression::None, kPelsPerInch).release();
    PageMemory* second = makePage(quarterPage(1), Compression::None, kPelsPerInch).release();
    // Both are queued before the window takes the first, so the second comes ahead of the first's end.
    view.call([&] {
        view.post(kShowPage, first);
        view.post(kShowPage, second);
    });
    ASSERT_TRUE(driver.waitUntil([this] {
        std::scoped_lock lock{mutex};
        return std::ranges::count(posted, kPageShownPost, &Posted::id) == 2;
    }));
    ASSERT_TRUE(idle());
    {
        std::scoped_lock lock{mutex};
        EXPECT_TRUE(std::ranges::all_of(posted, [](const Posted& p) {
            return p.id != kPageShownPost || p.code == toNumber(ShowResult::Shown);
        }));
    }
    EXPECT_FALSE(driver.openBox());
    EXPECT_EQ(view.send(kQueryShownPage).as<PageMemory*>(), second);
    EXPECT_EQ(onViewThread([](const ViewWindow& b) { return b.single.state; }), EntryState::Prepared);
    EXPECT_EQ(at(50, 70), White) << "the first page is still shown";
}

// Each page given waits until the page before is on the screen, and whatever comes during that wait takes
// its turn after it: the window ends with what it was given last, a page or a release.
TEST_F(SinglePages, PagesAndAReleaseGivenInQuickSuccessionAreTakenInTheirOrder)
{
    ASSERT_TRUE(showPagesOfANewDocument());

    for (const bool releaseLast : {false, true}) {
        SCOPED_TRACE(releaseLast ? "two pages and a release" : "three pages");
        {
            std::scoped_lock lock{mutex};
            posted.clear();
        }
        std::vector<PageMemory*> given;
        for (u32 n = 0; n < (releaseLast ? 2U : 3U); ++n)
            given.push_back(makePage(quarterPage(n % 2), Compression::None, kPelsPerInch).release());
        // All are queued before the window takes the first, so the later ones come during its wait.
        view.call([&] {
            for (PageMemory* page : given)
                view.post(kShowPage, page);
            if (releaseLast)
                view.post(kReleaseShown);
        });
        ASSERT_TRUE(driver.waitUntil([&] {
            std::scoped_lock lock{mutex};
            return std::ranges::count(posted, kPageShownPost, &Posted::id) == std::ssize(given) &&
                   (!releaseLast || std::ranges::count(posted, kShownReleased, &Posted::id) == 1);
        }));
        ASSERT_TRUE(idle());
        EXPECT_EQ(view.send(kQueryShownPage).as<PageMemory*>(), releaseLast ? nullptr : given.back())
            << "an earlier request was taken last";
    }
}

// The given page is not in the store, so a zoom that fails prepares it again at the first step.
TEST_F(SinglePages, AZoomThatFailsShowsTheGivenPageAgainUnzoomed)
{
    ASSERT_TRUE(showPagesOfANewDocument());
    view.send(kShowPage, makePage(quarterPage(0), Compression::None, kPelsPerInch).release());
    ASSERT_TRUE(answered(kPageShownPost));
    ASSERT_EQ(at(50, 130), Black);
    ASSERT_EQ(at(250, 70), Desk);

    command(cmd::kZoomIn);
    ASSERT_TRUE(idle());
    ASSERT_EQ(onViewThread([](const ViewWindow& b) { return b.single.step; }), 2U);
    ASSERT_EQ(at(50, 130), White);
    ASSERT_EQ(at(250, 70), White) << "the page fills the window";

    // The page-image library refuses a record without its page, so the next zoom fails.
    PageHandle handle = nullptr;
    view.call([&] { handle = std::exchange(block().single.record->page, nullptr); });
    command(cmd::kZoomIn);
    ASSERT_EQ(driver.waitForBox().value().id, text::kNotZoomedIn);
    view.call([&] { block().single.record->page = handle; });
    ASSERT_TRUE(driver.answerBox(win::BoxAnswer::Ok));
    ASSERT_TRUE(idle());
    EXPECT_EQ(onViewThread([](const ViewWindow& b) { return b.single.step; }), 1U);
    EXPECT_EQ(at(50, 130), Black);
    EXPECT_EQ(at(250, 70), Desk) << "shown at the first step, as its entry says";
    EXPECT_FALSE(driver.openBox());
}

} // namespace
} // namespace lumaris::viewer::test

namespace lumaris::viewer::test {
namespace {

using Failures = ViewFixture;

// A close may come while the window waits to be idle for another message, or shows the box of a page that
// failed: the message that waited goes on with nothing, and nothing touches the freed block, which the
// sanitizers check.
TEST_F(Failures, AClosingDuringAnotherMessagesWaitLeavesThatMessageNothingToDo)
{
    const HOBJ first = storePages(kTiffClass, numberedPages(2));
    const HOBJ second = storePages(kTiffClass, numberedPages(1));
    const OpenRequest another{.hDocument = second};
    PartRecord part{.hDocument = first};
    const std::tuple<win::MessageId, win::Param, win::Param> waiting[] = {
        {DOCWIN_OPEN, &another, OpenOptions{0, kDefaultStorageGroup}.param()},
        {DOCWIN_CLOSE, CloseKind::Destroy, {}},
        {DOCWIN_UNLOAD, {}, {}},
        {DOCWIN_RELEASE, &part, {}},
    };
    for (const auto& [id, one, two] : waiting) {
        createViewer(true);
        open(first);
        ASSERT_TRUE(showsPage(1, 2));
        // Posted, each is under way once the thread is idle again: the first waits, the close inside it too.
        ui->run([this] { ++block().busy[kPages]; });
        view.post(id, one, two);
        ASSERT_TRUE(driver.waitForIdle());
        view.post(DOCWIN_CLOSE, CloseKind::Destroy);
        ASSERT_TRUE(driver.waitForIdle());
        ASSERT_TRUE(view.alive());
        ui->run([this] { --block().busy[kPages]; });
        ASSERT_TRUE(driver.waitForIdle());
        EXPECT_FALSE(view.alive()) << id;
        EXPECT_EQ(part.pViewerPrefetch, nullptr) << id;
        const std::scoped_lock lock{mutex};
        EXPECT_EQ(std::ranges::count(posted, DOCWIN_OPENED, &Posted::id), 1) << id;
        posted.clear();
    }
}

TEST_F(Failures, AClosingWhileTheBoxOfAFailedPageIsUpEndsTheBox)
{
    createViewer(true);
    open(storeWithDamagedPage(1));
    ASSERT_EQ(driver.waitForBox().value().id, text::kPageNotShown);
    EXPECT_TRUE(sendClose(view, CloseKind::Destroy));
    ASSERT_TRUE(driver.waitForIdle());
    EXPECT_FALSE(view.alive() || driver.openBox());
}

TEST_F(Failures, AZoomThatFailsLeavesAloneTheDocumentThatWasOpenedWhileItsBoxWasUp)
{
    createViewer(false);
    open(storePages(kTiffClass, numberedPages(2)));
    ASSERT_TRUE(showsPage(1, 2));
    command(cmd::kNextPage);
    ASSERT_TRUE(showsPage(2, 2));
    // The page-image library refuses a record without its page, so the zoom fails.
    PageHandle page = nullptr;
    view.call([&] { page = std::exchange(currentEntry(block())->record->page, nullptr); });
    command(cmd::kZoomIn);
    ASSERT_EQ(driver.waitForBox().value().id, text::kNotZoomedIn);
    view.call([&] { currentEntry(block())->record->page = page; });

    // The owner opens another document meanwhile, whose first page is shown.
    open(storePages(kTiffClass, numberedPages(3)));
    ASSERT_TRUE(showsPage(1, 3));
    const ErrorChain before = onViewThread([](const ViewWindow& b) { return b.chain; });
    ASSERT_TRUE(driver.answerBox(win::BoxAnswer::Ok));
    ASSERT_TRUE(showsPage(1, 3));
    EXPECT_FALSE(driver.openBox());
    EXPECT_EQ(onViewThread([](const ViewWindow& b) { return b.chain; }), before) << "nothing more failed";
    EXPECT_EQ(onViewThread([](ViewWindow& b) { return currentEntry(b)->step; }), 1U);
}

TEST_F(Failures, APageThatFailsLeavesAloneTheDocumentThatWasOpenedWhileItsBoxWasUp)
{
    createViewer(false);
    open(storeWithDamagedPage(2));
    ASSERT_TRUE(showsPage(1, 3));
    command(cmd::kNextPage);
    ASSERT_EQ(driver.waitForBox().value().id, text::kPageNotShown);

    open(storePages(kTiffClass, numberedPages(4)));
    ASSERT_TRUE(showsPage(1, 4));
    ASSERT_TRUE(driver.answerBox(win::BoxAnswer::Ok));
    EXPECT_TRUE(showsPage(1, 4));
}

TEST_F(Failures, AnswersBusyWhileAPageLoads)
{
    createViewer(true);
    open(storePages(kTiffClass, numberedPages(3)));
    ASSERT_TRUE(showsPage(1, 3));
    ui->run([this] { ++block().busy[kPages]; });
    EXPECT_EQ(queryState(view), WindowState::Busy);
    ui->run([this] { --block().busy[kPages]; });
    EXPECT_EQ(queryState(view), WindowState::Unchanged);

    // A real load, of a changed document: the TIFF handler reads no page while another thread holds
    // its table lock, so the page that is read ahead after the next one stays on its way.
    ui->run([this] { block().changed = true; });
    EXPECT_EQ(queryState(view), WindowState::Changed);
    auto tables = kernel::NamedSemaphore::open("\\SEM\\LMSTIFF\\objects.sem");
    ASSERT_TRUE(tables);
    ASSERT_EQ(tables->request(), kernel::Error::None);
    {
        const kernel::ScopeExit release{[&] { tables->clear(); }};
        command(cmd::kNextPage);
        EXPECT_TRUE(driver.waitUntil([&] { return queryState(view) == WindowState::Busy; }));
        driver.waitForIdle();
        EXPECT_EQ(queryState(view), WindowState::Busy);
    }
    ASSERT_TRUE(showsPage(2, 3));
    EXPECT_TRUE(driver.waitUntil([&] { return queryState(view) == WindowState::Changed; }));
}

} // namespace
} // namespace lumaris::viewer::test

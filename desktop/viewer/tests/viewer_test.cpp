// Showing a document: opening it, paging, zooming, scrolling, turning and inverting, as a user sees it.
#include "desktop/viewer/tests/view_fixture.h"
#include "outside/imaging/samples/samples.h"
#include "outside/imaging/text_conversion.h"
#include "platform/kernel/file.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"

namespace lumaris::viewer::test {
namespace {

using Viewer = ViewFixture;
using enum Shade;

const std::vector<imaging::Raster> kThreePages{quarterPage(0), quarterPage(1), quarterPage(3)};

// Fitted into 300 by 400, a sheet of two inches by three is 267 by 400: its black quarter is 133 by 200.
struct Probe {
    int x;
    int y; // from the top
};
constexpr Probe kTopLeft{60, 100};
constexpr Probe kTopRight{200, 100};
constexpr Probe kBottomRight{200, 300};
constexpr Probe kBesideFitted{290, 200};

void resizeClient(win::Window view, win::Size size)
{
    const win::Frame frame = win::Frame::around(view);
    const win::Rect rect = frame.rect();
    const win::Size outer = frame.sizeForClient(size);
    frame.place({rect.x, rect.y, outer.width, outer.height});
}

Shade shadeAt(const win::Image& image, Probe probe)
{
    return shadeOf(image.at({probe.x, image.size().height - 1 - probe.y}));
}

TEST_F(Viewer, OpensADocumentAndShowsItsFirstPageFitted)
{
    const HOBJ document = storePages(kTiffClass, kThreePages);
    createViewer(true);
    open(document);
    ASSERT_TRUE(showsPage(1, 3));

    const auto opened = lastPosted(DOCWIN_OPENED);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->code, toNumber(OpenOutcome::Opened));
    EXPECT_EQ(opened->first, document);

    const win::Image image = picture();
    EXPECT_EQ(shadeAt(image, kTopLeft), Black);
    EXPECT_EQ(shadeAt(image, kTopRight), White);
    EXPECT_EQ(shadeAt(image, kBottomRight), White);
    EXPECT_EQ(shadeAt(image, kBesideFitted), Desk);
    EXPECT_FALSE(win::Frame::around(view).verticalScrollBar().isEnabled());
    savePicture("fitted");
}

TEST_F(Viewer, PagesThroughAndWrapsRound)
{
    createViewer(true);
    open(storePages(kTiffClass, kThreePages));
    ASSERT_TRUE(showsPage(1, 3));

    struct Case {
        u16 command;
        u32 page;
        Probe black;
    };
    const Case cases[] = {
        {cmd::kNextPage, 2, kTopRight},     {cmd::kNextPage, 3, kBottomRight},
        {cmd::kNextPage, 1, kTopLeft},      {cmd::kPreviousPage, 3, kBottomRight},
        {cmd::kPreviousPage, 2, kTopRight},
    };
    for (const Case& c : cases) {
        command(c.command);
        ASSERT_TRUE(showsPage(c.page, 3)) << c.page;
        EXPECT_EQ(shadeAt(picture(), c.black), Black) << c.page;
        EXPECT_LE(pagesInMemory(), 3U);
    }
}

TEST_F(Viewer, GoesToAPageByItsNumberAndRefusesOthers)
{
    createViewer(true);
    open(storePages(kTiffClass, kThreePages));
    ASSERT_TRUE(showsPage(1, 3));

    command(cmd::kGoToPage);
    const win::Dialog dialog = driver.waitForDialog(kGoToDialog);
    ASSERT_TRUE(dialog);
    driver.click(dialog.child(kNumberChoice));
    for (const char* wrong : {"0", "4", "x"}) {
        win::EntryField{dialog.child(kNumberField)}.setText(wrong);
        driver.click(dialog.child(win::kDialogOk));
        const auto box = driver.waitForBox();
        ASSERT_TRUE(box) << wrong;
        EXPECT_EQ(box->id, text::kBadPageNumber);
        driver.answerBox(win::BoxAnswer::Ok);
    }
    win::EntryField{dialog.child(kNumberField)}.setText("3");
    driver.click(dialog.child(win::kDialogOk));
    EXPECT_TRUE(showsPage(3, 3));
}

TEST_F(Viewer, ZoomsScrollsTurnsAndInvertsAtActualSize)
{
    // At actual size the sheet is 192 by 288, and its black quarter 96 by 144.
    createViewer(false);
    open(storePages(kTiffClass, {quarterPage(0)}));
    ASSERT_TRUE(showsPage(1, 1));
    EXPECT_EQ(at(50, 70), Black);
    EXPECT_EQ(at(150, 70), White);
    EXPECT_EQ(at(250, 70), Desk);

    // Twice the size, with the centre of the window kept as far as the page allows: 384 by 576, scrolled to
    // its right and bottom edges.
    command(cmd::kZoomIn);
    ASSERT_TRUE(idle() && driver.waitForIdle());
    EXPECT_EQ(currentEntry(block())->step, 2U);
    const win::Frame frame = win::Frame::around(view);
    EXPECT_TRUE(frame.verticalScrollBar().isEnabled());
    EXPECT_EQ(frame.horizontalScrollBar().position(), 84);
    EXPECT_EQ(frame.verticalScrollBar().position(), 176);
    EXPECT_EQ(at(50, 50), Black);
    EXPECT_EQ(at(150, 50), White);
    EXPECT_EQ(at(50, 150), White);

    // A page up scrolls to the top; the black quarter reaches down to 288.
    driver.press(win::Key::PageUp);
    ASSERT_TRUE(driver.waitForIdle());
    EXPECT_EQ(frame.verticalScrollBar().position(), 0);
    EXPECT_EQ(at(50, 280), Black);
    EXPECT_EQ(at(50, 300), White);

    command(cmd::kNormalSize);
    ASSERT_TRUE(idle() && driver.waitForIdle());
    EXPECT_EQ(at(50, 70), Black);

    command(cmd::kRotate);
    const win::Dialog dialog = driver.waitForDialog(kRotateDialog);
    ASSERT_TRUE(dialog);
    driver.click(dialog.child(kRotate0 + 1));
    driver.click(dialog.child(win::kDialogOk));
    ASSERT_TRUE(idle() && driver.waitForIdle());
    // A quarter turn clockwise: 288 by 192, with the black quarter at the top right.
    EXPECT_EQ(at(50, 50), White);
    EXPECT_EQ(at(250, 50), Black);
    EXPECT_EQ(at(250, 150), White);

    command(cmd::kInvert);
    ASSERT_TRUE(idle() && driver.waitForIdle());
    EXPECT_EQ(at(50, 50), Black);
    EXPECT_EQ(at(250, 50), White);
    savePicture("turned-and-inverted");

    // Inverting again gives the page back as it was.
    command(cmd::kInvert);
    ASSERT_TRUE(idle() && driver.waitForIdle());
    EXPECT_EQ(at(50, 50), White);
    EXPECT_EQ(at(250, 50), Black);
}

TEST_F(Viewer, TurnsAndInvertsFittedPagesOnceAndKeepsThatWhilePaging)
{
    createViewer(true);
    open(storePages(kTiffClass, {quarterPage(0), quarterPage(0)}));
    ASSERT_TRUE(showsPage(1, 2));

    // A fitted page has nothing to scroll, before and after the page is drawn anew.
    const auto scrollable = [&] {
        return block().frame.verticalScrollBar().isEnabled() ||
               block().frame.horizontalScrollBar().isEnabled();
    };
    EXPECT_FALSE(scrollable());
    command(cmd::kInvert);
    ASSERT_TRUE(idle() && driver.waitForIdle());
    EXPECT_EQ(shadeAt(picture(), kTopLeft), White);
    EXPECT_EQ(shadeAt(picture(), kTopRight), Black);
    EXPECT_FALSE(scrollable());

    command(cmd::kNextPage);
    ASSERT_TRUE(showsPage(2, 2));
    EXPECT_EQ(shadeAt(picture(), kTopLeft), Black);
    command(cmd::kNextPage);
    ASSERT_TRUE(showsPage(1, 2));
    EXPECT_EQ(shadeAt(picture(), kTopLeft), White);

    command(cmd::kInvert);
    ASSERT_TRUE(idle() && driver.waitForIdle());
    EXPECT_EQ(shadeAt(picture(), kTopLeft), Black);
}

// Two quick presses of the invert key both pass the menu's check before the first invert runs; the second
// comes while the viewer is busy with the first, and does nothing.
TEST_F(Viewer, ACommandThatComesWhileItIsBusyDoesNothing)
{
    createViewer(true);
    open(storePages(kTiffClass, {quarterPage(0)}));
    ASSERT_TRUE(showsPage(1, 1));
    ui->run([this] {
        command(cmd::kInvert);
        command(cmd::kInvert);
    });
    ASSERT_TRUE(idle() && driver.waitForIdle());
    EXPECT_EQ(shadeAt(picture(), kTopLeft), White);
    EXPECT_EQ(shadeAt(picture(), kTopRight), Black);
    EXPECT_TRUE(onViewThread([](ViewWindow& b) { return currentEntry(b)->inverted; }));
}

// The next page comes while the rotate dialog for this one is up, and reads ahead a page that the table
// makes room for; the turn still goes to the page it was chosen for, which is shown again.
TEST_F(Viewer, TurnsThePageItWasAskedForWhilePagesComeMeanwhile)
{
    createViewer(true);
    open(storePages(kTiffClass, {quarterPage(0), quarterPage(1), quarterPage(2)}));
    ASSERT_TRUE(showsPage(1, 3));
    // Asked on the window's thread, which changes the table.
    const auto holds = [this](u32 page) {
        bool held = false;
        ui->run(
            [&] { held = entryOf(block(), page) && entryOf(block(), page)->state == EntryState::Prepared; });
        return held;
    };
    ASSERT_TRUE(driver.waitUntil([&] { return holds(2); }));
    bool full = false;
    ui->run([&] { full = block().table.size() == block().table.capacity(); });
    ASSERT_TRUE(full) << "the next entry moves the table";
    command(cmd::kRotate);
    const win::Dialog dialog = driver.waitForDialog(kRotateDialog);
    ASSERT_TRUE(dialog);
    command(cmd::kNextPage);
    ASSERT_TRUE(driver.waitUntil([&] { return holds(3); }));
    driver.click(dialog.child(kRotate0 + 1));
    driver.click(dialog.child(win::kDialogOk));
    // The turned page is shown.
    ASSERT_TRUE(showsPage(1, 3));
    EXPECT_EQ(entryOf(block(), 1)->rotationWanted, 90);
    EXPECT_EQ(entryOf(block(), 1)->rotationApplied, 90);
    EXPECT_EQ(entryOf(block(), 2)->rotationWanted, 0);
}

// Each kind of stored page shows its ink where it lies on the paper.
TEST_F(Viewer, ShowsEveryKindOfStoredPage)
{
    imaging::Raster grey = imaging::Raster::blank({192, 288, 8});
    for (u32 y = 0; y < 288; ++y)
        for (u32 x = 0; x < 192; ++x)
            grey.setPel(x, y, x < 96 && y < 144 ? 255 : 0); // without a colour table a pel is ink
    const std::pair<const char*, HOBJ> documents[] = {
        {"TIFF", storePages(kTiffClass, {quarterPage(0)})},
        {"MO:DCA", storePages(kModcaClass, {quarterPage(0)}, Compression::Mmr)},
        {"grey MO:DCA", storePages(kIndexedModcaClass, {grey}, Compression::Deflate)},
        {"grey TIFF", storePages(kTiffClass, {grey}, Compression::None)},
        {"grey MO:DCA with a trailer", storePages(kModcaClass, {grey}, Compression::Deflate)},
    };
    createViewer(true);
    for (const auto& [name, document] : documents) {
        open(document);
        ASSERT_TRUE(showsPage(1, 1)) << name;
        EXPECT_EQ(shadeAt(picture(), kTopLeft), Black) << name;
        EXPECT_EQ(shadeAt(picture(), kBottomRight), White) << name;
    }
}

// A scan reduced to fit keeps its small print as grey, rather than losing strokes.
TEST_F(Viewer, ShowsAReducedScanWithItsSmallPrintInGrey)
{
    const samples::Document letter = samples::letter(7, 2);
    Document document;
    ASSERT_EQ(document.create(kTiffClass), Code::Ok);
    for (const imaging::Raster& page : letter.pages)
        ASSERT_EQ(document.put(makePage(page, Compression::ModifiedHuffman, samples::kPelsPerInch)),
                  Code::Ok);
    ASSERT_EQ(document.close(), Code::Ok);

    createViewer(true);
    resizeClient(view, {425, 550});
    open(document.hObj);
    ASSERT_TRUE(showsPage(1, 2));
    const win::Image image = picture();
    std::map<Shade, int> shades;
    for (const u32 pixel : image.pixels())
        ++shades[shadeOf(win::Color::rgb(pixel & 0xFFFFFF))];
    EXPECT_GT(shades[Grey], shades[Black]);
    EXPECT_GT(shades[White], shades[Grey]);
    savePicture("letter-fitted");

    command(cmd::kFit);
    ASSERT_TRUE(showsPage(1, 2));
    command(cmd::kZoomIn);
    ASSERT_TRUE(idle() && driver.waitForIdle());
    savePicture("letter-zoomed");
}

TEST_F(Viewer, ShowsTheTextOfAnImportedFile)
{
    ASSERT_EQ(kernel::writeWholeFile("C:\\NOTE.TXT", std::string(40, 'W') + "\n\fSecond page\n"),
              kernel::Error::None);
    LmsStatus status;
    ASSERT_EQ(callSync(LMSFILETOPTOCA, &status, "C:\\NOTE.TXT", 0, kDefaultStorageGroup, nullptr, nullptr),
              Code::Ok);
    const auto document = static_cast<HOBJ>(status.ulValue);

    createViewer(true);
    open(document);
    ASSERT_TRUE(showsPage(1, 2));
    const win::Image image = picture();
    int inked = 0;
    for (int x = 0; x < kClient.width; ++x)
        for (int y = kClient.height - 60; y < kClient.height; ++y)
            inked += shadeOf(image.at({x, y})) == Black || shadeOf(image.at({x, y})) == Grey;
    EXPECT_GT(inked, 40);
    savePicture("text-page");
}

} // namespace
} // namespace lumaris::viewer::test

namespace lumaris::viewer::test {
namespace {

using enum Shade;
using Layout = ViewFixture;

TEST_F(Layout, FitsThePageAndItsNeighboursAgainWhenTheWindowGrows)
{
    createViewer(true);
    open(storePages(kTiffClass, {quarterPage(0), quarterPage(1)}));
    ASSERT_TRUE(showsPage(1, 2));
    ASSERT_TRUE(driver.waitUntil([this] {
        return onViewThread(
            [](ViewWindow& b) { return entryOf(b, 2) && entryOf(b, 2)->state == EntryState::Prepared; });
    }));

    // 600 by 800 takes a sheet of two inches by three at 266 pels to the inch: its quarters are 266 by 400.
    resizeClient(view, {600, 800});
    ASSERT_TRUE(showsPage(1, 2));
    EXPECT_EQ(at(250, 380), Black);
    EXPECT_EQ(at(290, 380), White);
    command(cmd::kNextPage);
    ASSERT_TRUE(showsPage(2, 2));
    EXPECT_EQ(at(250, 380), White);
    EXPECT_EQ(at(290, 380), Black);
}

TEST_F(Layout, ASizeChangeDuringALoadWaitsForIt)
{
    createViewer(true);
    open(storePages(kTiffClass, {quarterPage(0)}));
    ASSERT_TRUE(showsPage(1, 1));
    ui->run([this] { ++block().busy[kPages]; });
    resizeClient(view, {600, 800});
    ASSERT_TRUE(driver.waitForIdle());
    EXPECT_TRUE(block().relayoutPending);
    EXPECT_NE(at(250, 380), Black);

    ui->run([this] { --block().busy[kPages]; });
    ASSERT_TRUE(driver.fireTimer(view, kRelayoutTimer));
    ASSERT_TRUE(showsPage(1, 1));
    EXPECT_FALSE(block().relayoutPending);
    EXPECT_EQ(at(250, 380), Black);
}

class Zooming : public ViewFixture {
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        createViewer(false);
        open(storePages(kTiffClass, {quarterPage(0)}));
        ASSERT_TRUE(showsPage(1, 1));
    }
    std::pair<i32, i32> positions() const
    {
        const win::Frame frame = win::Frame::around(view);
        return {frame.horizontalScrollBar().position(), frame.verticalScrollBar().position()};
    }
};

TEST_F(Zooming, AtAPointPickedWithThePointer)
{
    // Escape gives the pick up.
    command(cmd::kZoomAtPoint);
    ASSERT_TRUE(driver.waitForIdle());
    driver.press(win::Key::Escape);
    ASSERT_TRUE(idle() && driver.waitForIdle());
    EXPECT_EQ(currentEntry(block())->step, 1U);

    // A click near the page's right edge is taken in so far that the whole rectangle of 150 by 200 lies on
    // the page; that point then comes to the window's centre, as far as the page reaches.
    command(cmd::kZoomAtPoint);
    ASSERT_TRUE(driver.waitForIdle());
    driver.movePointer(view, {250, 300});
    driver.click(view, win::Point{250, 300});
    ASSERT_TRUE(idle() && driver.waitForIdle());
    EXPECT_EQ(currentEntry(block())->step, 2U);
    EXPECT_EQ(positions(), std::pair(84, 0));
}

TEST_F(Zooming, ThePointerBeyondTheWindowScrollsTheZoomedPage)
{
    command(cmd::kZoomIn);
    ASSERT_TRUE(idle() && driver.waitForIdle());
    ASSERT_EQ(positions(), std::pair(84, 176));

    command(cmd::kZoomAtPoint);
    ASSERT_TRUE(driver.waitForIdle());
    driver.movePointer(view, {-20, 200});
    ASSERT_TRUE(driver.waitForIdle());
    driver.press(win::Key::Escape);
    ASSERT_TRUE(idle() && driver.waitForIdle());
    // A quarter of the window's width.
    EXPECT_EQ(positions(), std::pair(84 - kClient.width / 4, 176));
    EXPECT_EQ(currentEntry(block())->step, 2U);
    EXPECT_FALSE(block().autoScroll);
}

TEST_F(Zooming, ThePageFollowsTheSliderWhileItIsDraggedAndStaysWithinTheBar)
{
    command(cmd::kZoomIn);
    ASSERT_TRUE(idle() && driver.waitForIdle());
    ASSERT_EQ(positions(), std::pair(84, 176));

    // While the slider is dragged its bar keeps the old value: only the report says where it is.
    const auto drag = [&](win::ScrollCommand command, win::MessageId bar, i32 position) {
        view.post(win::ScrollEvent{command, position}.message(bar));
    };
    drag(win::ScrollCommand::SliderTrack, win::msg::kVerticalScroll, 40);
    drag(win::ScrollCommand::SliderTrack, win::msg::kHorizontalScroll, 10);
    ASSERT_TRUE(idle() && driver.waitForIdle());
    EXPECT_EQ(positions(), std::pair(10, 40));
    EXPECT_EQ(currentEntry(block())->vertical, 40);
    // The black quarter, 192 by 288 at this step, now ends 40 higher.
    EXPECT_EQ(at(50, 240), Black);
    EXPECT_EQ(at(50, 256), White);

    // Let go beyond the end, the page stops at its bottom edge.
    drag(win::ScrollCommand::SliderPosition, win::msg::kVerticalScroll, 1000);
    ASSERT_TRUE(idle() && driver.waitForIdle());
    EXPECT_EQ(positions(), std::pair(10, 176));
}

} // namespace
} // namespace lumaris::viewer::test

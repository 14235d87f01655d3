// Showing a document: opening it, paging, zooming, scrolling, turning and inverting, as a user sees it.
#include "desktop/viewer/tests/view_fixture.h"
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
}

TEST_F(Viewer, TurnsAndInvertsFittedPagesOnceAndKeepsThatWhilePaging)
{
    createViewer(true);
    open(storePages(kTiffClass, {quarterPage(0), quarterPage(0)}));
    ASSERT_TRUE(showsPage(1, 2));

    command(cmd::kInvert);
    ASSERT_TRUE(idle() && driver.waitForIdle());
    EXPECT_EQ(shadeAt(picture(), kTopLeft), White);
    EXPECT_EQ(shadeAt(picture(), kTopRight), Black);

    command(cmd::kNextPage);
    ASSERT_TRUE(showsPage(2, 2));
    EXPECT_EQ(shadeAt(picture(), kTopLeft), Black);
    command(cmd::kNextPage);
    ASSERT_TRUE(showsPage(1, 2));
    EXPECT_EQ(shadeAt(picture(), kTopLeft), White);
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
    };
    createViewer(true);
    for (const auto& [name, document] : documents) {
        open(document);
        ASSERT_TRUE(showsPage(1, 1)) << name;
        EXPECT_EQ(shadeAt(picture(), kTopLeft), Black) << name;
        EXPECT_EQ(shadeAt(picture(), kBottomRight), White) << name;
    }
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

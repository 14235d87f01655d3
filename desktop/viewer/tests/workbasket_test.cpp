// A user opens documents from a workbasket's list window and looks at them: the list window is the real
// frame owner here, and the viewer's pull-down stands in its menu bar.
#include "desktop/viewer/view.h"
#include "outside/desktop-common/memory.h"
#include "outside/imaging/samples/samples.h"
#include "outside/imaging/text_conversion.h"
#include "outside/list-window/list_object.h"
#include "platform/kernel/file.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/driver.h"
#include "tests/support/documents.h"
#include "tests/support/office_machine.h"

#include <atomic>
#include <cstdlib>

namespace lumaris::viewer {
namespace {

// Given to both LobjCreate and LobjOpen, so one branch of the owner's window procedure counts the
// notices of both calls.
constexpr win::MessageId kNotice = win::msg::kUser + 1;
constexpr win::WindowId kTableId = 100;
constexpr u16 kOpenCommand = 5701;
// Atomic because the owner's window procedure raises it on the owner's thread while the test
// thread polls it.
std::atomic<int> notices = 0;

// SetUp stores a three-page scan and a two-page text, puts both into the inbox workbasket and
// opens its list. A test then calls openRow, which only starts the opening, and shows, which waits
// until the viewer has settled on the expected page.
class FromTheWorkbasket : public test::OfficeMachine {
protected:
    void SetUp() override
    {
        OfficeMachine::SetUp();
        const samples::Document letter = samples::letter(3, 3);
        test::Document scan;
        ASSERT_EQ(scan.create(kTiffClass), Code::Ok);
        for (const imaging::Raster& page : letter.pages)
            ASSERT_EQ(scan.put(test::makePage(page, Compression::ModifiedHuffman, samples::kPelsPerInch)),
                      Code::Ok);
        ASSERT_EQ(scan.close(), Code::Ok);
        // The form feed before "Page two" starts a new page, which is why the tests expect "Page 1
        // of 2" for this item.
        ASSERT_EQ(kernel::writeWholeFile(
                      "C:\\MINUTES.TXT",
                      "Minutes of the meeting of 12 March\n\n"
                      "1. The roof of the east bay is mended.\n"
                      "2. The claim goes to the insurer this week.\n\fPage two of the minutes.\n"),
                  kernel::Error::None);
        LmsStatus status;
        ASSERT_EQ(
            callSync(LMSFILETOPTOCA, &status, "C:\\MINUTES.TXT", 0, kDefaultStorageGroup, nullptr, nullptr),
            Code::Ok);
        // The order matters to the tests: openRow(0) must reach the scan and openRow(1) the text.
        for (const auto& [stored, number] :
             {std::pair{scan.hObj, "1"}, std::pair{static_cast<HOBJ>(status.ulValue), "2"}})
            test::putInWorkbasket(office.inbox,
                                  test::makeDocumentFor(stored, office.invoice, {{office.number, number}}));

        // The counter outlives each fixture, so a count left by an earlier test would upset the
        // wait for exactly two notices below.
        notices = 0;
        win::registerClass("WorkbasketOwner", {[](const win::Message& m) {
                               if (m.id != kNotice)
                                   return win::defaultProc(m);
                               ++notices;
                               return win::Answer{};
                           }});
        // The owner answers the list's sends on a thread of its own, as a desktop's panel would.
        ownerThread = std::make_unique<win::Driver::Thread>(
            [this] { owner = win::createWindow({.className = "WorkbasketOwner"}); });
        // Both list calls get this record's address, and the list's window is read from it, so it
        // has to stay allocated until TearDown has seen that window go.
        record.reset(static_cast<ListRecord*>(LibSegAlloc(sizeof(ListRecord), nullptr)));
        ASSERT_EQ(LobjCreate(owner, office.admin, kNotice, record.get()), 0);
        ASSERT_TRUE(driver.waitUntil([&] { return record->list.alive(); }));
        ASSERT_EQ(
            LobjOpen(owner, record->list, office.inbox, ListDisplay::ListOnly, false, kNotice, record.get()),
            0);
        // The second notice says that the fill has ended.
        ASSERT_TRUE(driver.waitUntil([&] { return notices == 2 && table().count() == 2; }));
        frame = win::Frame::around(record->list);
        frame.place({0, 0, 1100, 800});
        ASSERT_TRUE(driver.waitForIdle());
    }

    // The order matters: the list sends to its owner, so the owner's thread may end only once the
    // list window is gone.
    void TearDown() override
    {
        if (record->list.alive())
            frame.destroy();
        EXPECT_TRUE(driver.waitUntil([&] { return !record->list.alive(); }));
        ownerThread.reset();
        OfficeMachine::TearDown();
    }

    win::Table table() const { return win::Table{record->list.child(kTableId)}; }

    // Looks through the list window's children for a frame whose client has the viewer's class,
    // and returns an empty window if there is none. The search runs anew on each call, so a
    // polling caller notices a viewer that appears later.
    win::Window viewerFrame() const
    {
        for (const win::Window child : record->list.children())
            if (win::Frame{child}.client().className() == kWindowClass)
                return child;
        return {};
    }

    win::Window viewer() const { return win::Frame{viewerFrame()}.client(); }

    // The title alone proves little: after a zoom or a turn it reads as before, so the first wait
    // can pass at once. The waits for the end of the busy state and for an idle driver are what
    // let the caller measure the finished picture.
    bool shows(std::string_view title)
    {
        return (driver.waitUntil([&] {
            const win::Window frame = viewerFrame();
            // A send from this thread lets it serve what the list's thread asks of it meanwhile.
            static_cast<void>(table().count());
            return frame.isVisible() && frame.text() == title;
        }) && driver.waitUntil([&] { return queryState(viewer()) != WindowState::Busy; }) &&
                driver.waitForIdle());
    }

    // The index counts from 0. The command acts on the selection, so the selection must have
    // arrived first; the command is posted, so this returns before the document is open.
    void openRow(int index)
    {
        const win::RowKey key = table().rows()[static_cast<size_t>(index)];
        table().select({&key, 1});
        ASSERT_TRUE(driver.waitUntil([&] { return table().selectedRows().size() == 1; }));
        record->list.post(win::msg::kCommand, kOpenCommand);
    }

    // Does nothing unless LUMARIS_SCREENSHOTS names a folder. The picture is of the whole list
    // frame, not just the viewer.
    void save(const std::string& name) const
    {
        if (const char* folder = std::getenv("LUMARIS_SCREENSHOTS"))
            driver.saveScreenshot(frame, std::string{folder} + "/viewer-" + name + ".png");
    }

    /// How many pixels of the viewer are darker than mid grey.
    int inked() const
    {
        // Only bits 8 to 15 of a pixel are tested, which is enough for grey, where the colour
        // parts are equal: 0x7F7F7F counts as dark, 0x808080 does not.
        const win::Image image = driver.grab(viewer());
        return static_cast<int>(
            std::ranges::count_if(image.pixels(), [](u32 pixel) { return ((pixel >> 8) & 0xFF) < 128; }));
    }

    win::Driver driver;
    std::unique_ptr<win::Driver::Thread> ownerThread;
    win::Window owner;
    win::Frame frame;
    kernel::SegmentPtr<ListRecord> record;
};

TEST_F(FromTheWorkbasket, AScanAndATextFileArePagedZoomedTurnedAndInverted)
{
    openRow(0);
    ASSERT_TRUE(shows("Document - Page 1 of 3"));
    // The user clicks into the page, which makes the viewer the active window.
    driver.click(viewer());
    ASSERT_TRUE(driver.waitForIdle());
    EXPECT_TRUE(frame.menu().contains(kMenu));
    const win::Frame viewerFrame = win::Frame::around(viewer());
    EXPECT_EQ(viewerFrame.verticalScrollBar().state().position, 0);
    EXPECT_EQ(viewerFrame.horizontalScrollBar().state().position, 0);
    // The baseline for two later checks: paging away and back must give exactly this count, and
    // inverting must more than double it.
    const int inkOfFirst = inked();
    EXPECT_GT(inkOfFirst, 0);
    save("workbasket-scan");

    ASSERT_TRUE(driver.chooseMenuItem(frame, cmd::kNextPage));
    ASSERT_TRUE(shows("Document - Page 2 of 3"));
    ASSERT_TRUE(driver.chooseMenuItem(frame, cmd::kPreviousPage));
    ASSERT_TRUE(shows("Document - Page 1 of 3"));
    EXPECT_EQ(inked(), inkOfFirst);

    // Fit is off at first, so the page can be enlarged.
    ASSERT_TRUE(driver.chooseMenuItem(frame, cmd::kZoomIn));
    ASSERT_TRUE(shows("Document - Page 1 of 3"));
    EXPECT_TRUE(win::Frame::around(viewer()).verticalScrollBar().isEnabled());
    save("workbasket-zoomed");
    // Undoes the enlargement, so that the ink count after inverting compares with the baseline at
    // the same size.
    ASSERT_TRUE(driver.chooseMenuItem(frame, cmd::kNormalSize));
    ASSERT_TRUE(shows("Document - Page 1 of 3"));

    ASSERT_TRUE(driver.chooseMenuItem(frame, cmd::kRotate));
    const win::Dialog rotate = driver.waitForDialog(kRotateDialog);
    ASSERT_TRUE(rotate);
    // The choices go up in quarter turns from kRotate0, so adding 2 picks 180 degrees, the value
    // checked below.
    driver.click(rotate.child(kRotate0 + 2));
    driver.click(rotate.child(win::kDialogOk));
    ASSERT_TRUE(shows("Document - Page 1 of 3"));
    EXPECT_EQ(currentEntry(*blockOf(viewer()))->rotationApplied, 180);
    ASSERT_TRUE(driver.chooseMenuItem(frame, cmd::kInvert));
    ASSERT_TRUE(shows("Document - Page 1 of 3"));
    // A page is mostly paper, so swapping black and white leaves far more dark pixels than the
    // text had.
    EXPECT_GT(inked(), 2 * inkOfFirst);
    save("workbasket-turned-inverted");

    // The page count in the title tells the documents apart: "of 2" cannot match the scan still on
    // show.
    openRow(1);
    ASSERT_TRUE(shows("Document - Page 1 of 2"));
    EXPECT_GT(inked(), 0);
    save("workbasket-text");
    driver.click(viewer());
    ASSERT_TRUE(driver.waitForIdle());
    ASSERT_TRUE(driver.chooseMenuItem(frame, cmd::kNextPage));
    ASSERT_TRUE(shows("Document - Page 2 of 2"));
}

} // namespace
} // namespace lumaris::viewer

namespace lumaris::viewer {
namespace {

// A text page is always shown whole. The list places its windows once the item has opened, so the
// viewer that opens the list's first item must fit its page into the place it is shown in.
TEST_F(FromTheWorkbasket, TheFirstItemOfTheListShowsItsTextPageWhole)
{
    openRow(1);
    ASSERT_TRUE(shows("Document - Page 1 of 2"));
    // The fit switch is off, so the sizes below show that a text page is fitted without it.
    ASSERT_FALSE(blockOf(viewer())->fit);
    LmsStatus status;
    ASSERT_EQ(callSync(LmsQueryPageSize, &status, currentEntry(*blockOf(viewer()))->record), Code::Ok);
    // The call hands over the size in a segment, which this pointer frees.
    const kernel::SegmentPtr<PageSizeInfo> page{status.valueAs<PageSizeInfo>()};
    const win::Size client = viewer().size();
    EXPECT_LE(page->width, client.width);
    EXPECT_LE(page->height, client.height);
    // The page must also touch the window in one direction. In a window of 800 by 600, a page of
    // 450 by 600 passes, while 400 by 500 lies inside but fails here.
    EXPECT_TRUE(page->width == client.width || page->height == client.height)
        << page->width << " by " << page->height << " in " << client.width << " by " << client.height;
}

} // namespace
} // namespace lumaris::viewer

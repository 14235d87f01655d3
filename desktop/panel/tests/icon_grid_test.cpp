/*
 * Drives an icon grid in a real frame with simulated keys, mouse clicks and resizing, and checks
 * its selection, scroll bar, texts and notices. The fixture's makeGrid builds the frame, fills the
 * grid and gives it the focus, so a test calls it before anything else. The grid reports to
 * hostProc, which records the notices in a list shared by the tests, while the selection is read
 * back by message. A test lets the driver become idle before it looks at the notices.
 */
#include "desktop/panel/icon_grid.h"
#include "outside/desktop-common/memory.h"
#include "platform/window/all.h"
#include "platform/window/driver.h"
#include "tests/support/base_machine.h"

#include <atomic>
#include <thread>

namespace lumaris {
namespace {

// A static in a function, since hostProc is a plain function and cannot reach the fixture.
// makeGrid clears it, or one test would count another's notices.
std::vector<std::pair<win::MessageId, int>>& notices()
{
    static std::vector<std::pair<win::MessageId, int>> all;
    return all;
}

win::Answer hostProc(const win::Message& m)
{
    if (m.id == grid::kOpenSelected || m.id == grid::kEnded) {
        notices().emplace_back(m.id, m.first.as<int>());
        return 0;
    }
    return win::defaultProc(m);
}

class IconGrid : public test::BaseMachine {
protected:
    /// A grid of `count` items in a client of that width, which makes one column when it is narrow.
    void makeGrid(int count, int width)
    {
        notices().clear();
        win::registerClass("GridHost", {hostProc, 0, 4});
        frame = win::createFrame(
            {.flags = win::frame::kTitleBar | win::frame::kVerticalScroll, .clientClass = "GridHost"});
        frame.place(win::Rect::at({20, 20}, frame.sizeForClient({width, 420})));
        std::vector<grid::PanelItem> items;
        for (int i = 0; i < count; ++i)
            items.push_back({"Item " + std::to_string(i), 24004});
        ASSERT_TRUE(grid::makeGrid(frame.client(), items, 0, nullptr));
        // Keys go to the window with the focus, so without these two calls driver.press might not
        // reach the grid.
        frame.activate();
        frame.client().setFocus();
    }

    int selection() const { return frame.client().send(grid::kQuerySelection).as<int>(); }

    int opened() const
    {
        return static_cast<int>(
            std::ranges::count(notices(), grid::kOpenSelected, &std::pair<win::MessageId, int>::first));
    }

    win::Driver driver;
    win::Frame frame;
};

struct KeyCase {
    win::Key key;
    u16 modifiers;
    int from;
    int to;
    bool alarm;
};

TEST_F(IconGrid, KeysMoveTheSelectionInOneColumn)
{
    makeGrid(5, 20);
    // A key that has nowhere to go keeps the selection and sounds the alarm: Up from 0, Down from
    // 4. Space and the keys with Ctrl must do neither.
    const KeyCase cases[] = {
        {win::Key::Down, 0, 0, 1, false},
        {win::Key::Up, 0, 1, 0, false},
        {win::Key::Up, 0, 0, 0, true},
        {win::Key::End, 0, 0, 4, false},
        {win::Key::Down, 0, 4, 4, true},
        {win::Key::Right, 0, 4, 4, true},
        {win::Key::Home, 0, 4, 0, false},
        {win::Key::Left, 0, 0, 0, true},
        {win::Key::Tab, 0, 0, 1, false},
        {win::Key::Backtab, win::key::kShift, 1, 0, false},
        {win::Key::Tab, win::key::kCtrl, 0, 0, false},
        {win::Key::PageDown, 0, 0, 0, true},
        {win::Key::Down, win::key::kCtrl, 4, 4, false},
        {win::Key::Space, 0, 4, 4, false},
    };
    for (const KeyCase& c : cases) {
        frame.client().send(grid::kSelect, c.from);
        // The driver's count runs on from case to case, so each key is judged by the rise since
        // just before it.
        const int alarms = driver.alarmCount();
        driver.press(c.key, c.modifiers);
        EXPECT_EQ(selection(), c.to) << "key " << toNumber(c.key) << " from " << c.from;
        EXPECT_EQ(driver.alarmCount() > alarms, c.alarm) << "key " << toNumber(c.key) << " from " << c.from;
    }
}

TEST_F(IconGrid, ColumnsFollowTheWindowsWidth)
{
    makeGrid(12, 640);
    // Down from item 0 lands on the first item of the second row, whose index is the number of
    // columns. With 4 columns that is 4; Right then gives 5, and Up gives 1.
    driver.press(win::Key::Down);
    const int columns = selection();
    ASSERT_GT(columns, 1) << "a wide window has several columns";
    driver.press(win::Key::Right);
    EXPECT_EQ(selection(), columns + 1);
    driver.press(win::Key::Up);
    EXPECT_EQ(selection(), 1);

    // Narrowed to less than a cell, the same grid has one column, and the selection stays.
    frame.place(win::Rect::at(frame.rect().origin(), frame.sizeForClient({10, 200})));
    ASSERT_TRUE(driver.waitForIdle());
    EXPECT_EQ(selection(), 1);
    driver.press(win::Key::Down);
    EXPECT_EQ(selection(), 2);
    driver.press(win::Key::End);
    driver.press(win::Key::PageUp);
    EXPECT_LT(selection(), 11);
}

TEST_F(IconGrid, TheScrollBarShowsOnlyWhileSomeRowsAreOutOfView)
{
    // Four items fill at most two rows of a wide window, and four rows of a narrow one, of which one shows.
    makeGrid(4, 640);
    const win::ScrollBar bar = frame.verticalScrollBar();
    const auto resize = [&](win::Size client) {
        frame.place(win::Rect::at(frame.rect().origin(), frame.sizeForClient(client)));
        // The scroll bar is the only part of this frame expected to take width, so the difference
        // is its thickness while it shows and 0 while it is hidden.
        return frame.size().width - frame.client().size().width;
    };
    EXPECT_FALSE(bar.isVisible());
    EXPECT_EQ(resize({100, 100}), win::metric::kScrollBarThickness);
    EXPECT_TRUE(bar.isVisible());
    EXPECT_EQ(resize({640, 420}), 0);
    EXPECT_FALSE(bar.isVisible());
}

TEST_F(IconGrid, EnterAndADoubleClickOpenTheSelectedItem)
{
    makeGrid(3, 20);
    driver.press(win::Key::Down);
    driver.press(win::Key::Newline);
    ASSERT_TRUE(driver.waitForIdle());
    ASSERT_EQ(opened(), 1);
    EXPECT_EQ(notices().back().second, 1);

    // The caption of the first item lies just under its icon, at the top of the window.
    const int icon = win::metric::iconSize();
    const int line = win::Font{}.metrics().lineHeight;
    // Heights count from the bottom, so the way down is subtracted: a gap of a third of an icon,
    // the icon, and half a line. With an icon of 48, a line of 16 and a height of 420, y is 420 -
    // 16 - 48 - 8 = 348.
    const win::Point caption{4, frame.client().size().height - icon / 3 - icon - line / 2};
    driver.doubleClick(frame.client(), caption);
    ASSERT_TRUE(driver.waitForIdle());
    EXPECT_EQ(selection(), 0);
    ASSERT_EQ(opened(), 2);
    EXPECT_EQ(notices().back().second, 0);
}

TEST_F(IconGrid, AnEmptyGridSelectsAndOpensNothing)
{
    makeGrid(1, 400);
    const kernel::SegmentPtr<grid::GridResult> deleted{
        frame.client().send(grid::kDelete, 0).as<grid::GridResult*>()};
    ASSERT_TRUE(deleted);
    EXPECT_EQ(deleted->fSuccess, 1);
    // Here -1 stands for no selection. Enter, End and a resize must leave it so, and the first
    // item inserted is selected at once.
    EXPECT_EQ(selection(), -1);
    driver.press(win::Key::Newline);
    driver.press(win::Key::End);
    frame.resize({300, 200});
    ASSERT_TRUE(driver.waitForIdle());
    EXPECT_EQ(opened(), 0);
    EXPECT_EQ(selection(), -1);

    const grid::PanelItem item{"Back", 24004};
    const kernel::SegmentPtr<grid::GridResult> inserted{
        frame.client().send(grid::kInsert, &item, 0).as<grid::GridResult*>()};
    EXPECT_EQ(inserted->fSuccess, 1);
    EXPECT_EQ(selection(), 0);
}

TEST_F(IconGrid, ItemTextsChangeFromAnyThreadAndBadRequestsFail)
{
    makeGrid(2, 400);
    // outside and empty start as true, so that a call that never ran cannot pass for a refusal.
    bool changed = false;
    bool outside = true;
    bool empty = true;
    std::thread worker{[&] {
        changed = grid::setItemText(frame.client(), 1, "Inbox (12)");
        outside = grid::setItemText(frame.client(), 2, "Nothing");
        empty = grid::setItemText(frame.client(), 0, "");
    }};
    std::atomic<bool> done = false;
    // The grid's thread must keep dispatching while the worker's calls wait for it, so it cannot
    // join the worker itself. The waiter does that, sets done and posts a message, without which
    // the loop could go on waiting with done already set.
    std::thread waiter{[&] {
        worker.join();
        done = true;
        frame.client().post(win::msg::kUser);
    }};
    // The worker's calls run here, on the grid's thread.
    win::dispatchUntil([&] { return done.load(); });
    waiter.join();
    EXPECT_TRUE(changed);
    EXPECT_FALSE(outside);
    EXPECT_FALSE(empty);
    EXPECT_EQ(grid::itemText(frame.client(), 1), "Inbox (12)");
    EXPECT_EQ(grid::itemText(frame.client(), 0), "Item 0");
    EXPECT_FALSE(grid::makeGrid(frame.client(), std::vector<grid::PanelItem>{{"Again", 1}}, 0, nullptr));

    EXPECT_EQ(frame.client().send(grid::kEnd).as<int>(), 1);
    ASSERT_TRUE(driver.waitForIdle());
    // After kEnd the client must no longer give the answer -1, and the host must have been told by
    // kEnded.
    EXPECT_NE(frame.client().send(grid::kQueryIsGrid).as<int>(), -1);
    EXPECT_EQ(notices().back().first, grid::kEnded);
}

} // namespace
} // namespace lumaris

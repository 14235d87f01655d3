#include "desktop/common/progress_indicator.h"
#include "desktop/common/window_tools.h"
#include "outside/desktop-common/resource_ids.h"
#include "platform/window/driver.h"
#include "tests/support/base_machine.h"

#include <algorithm>

namespace lumaris {
namespace {

class WindowTools : public test::BaseMachine {
protected:
    static win::Frame makeFrame(std::string_view clientClass)
    {
        win::registerClass(clientClass, {win::defaultProc});
        const win::Frame frame = win::createFrame({.clientClass = clientClass});
        frame.place(win::Rect{40, 40, 300, 200});
        return frame;
    }

    /// A still indicator of 40 by 40, to be turned by hand.
    static win::Window makeIndicator()
    {
        registerProgressIndicator();
        const win::Window indicator = win::createWindow({.className = kProgressIndicatorClass,
                                                         .parent = makeFrame("Host").client(),
                                                         .style = win::style::kVisible,
                                                         .rect = {0, 0, 40, 40}});
        indicator.stopTimer(0);
        return indicator;
    }

    win::Driver driver;
};

TEST_F(WindowTools, AFrameIsFoundByItsClientAndBroughtForwardUnlessItIsHidden)
{
    const win::Driver::Thread ui{[] {
        makeFrame("Other").activate();
        const win::Frame list = makeFrame("List");
        EXPECT_EQ(framesWithClient("List"), std::vector{list});

        list.minimize();
        bringForward(list);
        EXPECT_FALSE(list.isMinimized());
        EXPECT_EQ(win::kDesktop.activeChild(), list);

        list.hide();
        bringForward(list);
        EXPECT_FALSE(list.isVisible());
    }};
    EXPECT_EQ(cascadeRect({301, 600}, 4), (win::Rect{120, 80, 200, 400}));
    EXPECT_EQ(cascadeRect({301, 600}, 6), cascadeRect({301, 600}, 0));
}

TEST_F(WindowTools, ScopedHelpGivesTheEarlierInstanceBack)
{
    const win::Driver::Thread ui{[] {
        const win::Frame frame = makeFrame("List");
        ASSERT_TRUE(LibHelpAttach(frame, nullptr));
        const auto earlier = win::HelpInstance::of(frame);
        {
            const ScopedHelp help{frame};
            EXPECT_NE(win::HelpInstance::of(frame), earlier);
        }
        EXPECT_EQ(win::HelpInstance::of(frame), earlier);
        EXPECT_TRUE(showHelp(frame.client(), shared::kListKeysHelp));
    }};
}

TEST_F(WindowTools, ADialogHasTheArrowEvenUnderAWaitPointer)
{
    const WaitPointer wait;
    int result = 0;
    const win::Driver::Thread ui{[&] { result = runDesktopDialog(shared::kListChoiceDialog, nullptr, {}); }};
    const win::Dialog dialog = driver.waitForDialog(shared::kListChoiceDialog);
    EXPECT_EQ(win::pointerShape(), win::PointerShape::Arrow);

    driver.click(dialog.child(shared::kNewListButton));
    EXPECT_EQ(result, shared::kNewListButton);
    EXPECT_EQ(win::pointerShape(), win::PointerShape::Wait);
}

TEST_F(WindowTools, TheProgressIndicatorTurnsOnceInEighteenTicks)
{
    win::Window indicator;
    const win::Driver::Thread ui{[&] { indicator = makeIndicator(); }};
    const auto after = [&](int ticks) {
        for (int tick = 0; tick < ticks; ++tick)
            indicator.send(win::msg::kTimer);
        driver.waitForIdle();
        return driver.grab(indicator);
    };

    const win::Image start = after(0);
    EXPECT_FALSE(std::ranges::equal(after(9).pixels(), start.pixels()));
    EXPECT_TRUE(std::ranges::equal(after(9).pixels(), start.pixels()));
}

TEST_F(WindowTools, TheProgressIndicatorKeepsItsCentreWhenResized)
{
    win::Window indicator;
    const win::Driver::Thread ui{[&] { indicator = makeIndicator(); }};
    driver.waitForIdle();
    const win::Image small = driver.grab(indicator);
    ui.run([&] { indicator.resize({80, 80}); });
    driver.waitForIdle();
    const win::Image large = driver.grab(indicator);
    ASSERT_EQ(large.size(), (win::Size{80, 80}));
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(large.at({x, y}), small.at({x, y})) << x << "," << y;
    }
}

} // namespace
} // namespace lumaris

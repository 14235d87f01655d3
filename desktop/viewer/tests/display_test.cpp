// A workstation with a dedicated image display: the active viewer shows its page there, and zooms there.
// The display is the process's, so these tests have a program of their own.
#include "base/utility/config.h"
#include "desktop/viewer/tests/view_fixture.h"

namespace lumaris::viewer::test {
namespace {

class OnTheDisplay : public ViewFixture {
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        LmsStatus status;
        ASSERT_EQ(writeConfigText(kMachineSettings, kSimulatedDisplayKey, "300x400", &status), Code::Ok);
    }
    win::Image screen() const { return driver.grab(driver.find(kSimulatedDisplayClass)); }
};

TEST_F(OnTheDisplay, ShowsThePageThereAndZoomsThereByOneStep)
{
    createViewer(true);
    ASSERT_TRUE(display().present());
    open(storePages(kTiffClass, {quarterPage(0)}));
    ASSERT_TRUE(showsPage(1, 1));
    // Fitted into 300 by 400: the black quarter is 133 by 200, at the top left.
    EXPECT_EQ(shadeOf(screen().at({60, 300})), Shade::Black);
    EXPECT_EQ(shadeOf(screen().at({200, 300})), Shade::White);

    view.send(win::msg::kInitMenu, kMenu);
    const win::Menu menu = top.menu();
    EXPECT_FALSE(menu.contains(cmd::kFit));
    EXPECT_FALSE(menu.contains(cmd::kZoomAtPoint));
    EXPECT_TRUE(menu.isItemEnabled(cmd::kZoomIn));
    EXPECT_FALSE(menu.isItemEnabled(cmd::kDisplayZoomOut));

    command(cmd::kZoomIn);
    ASSERT_TRUE(idle() && driver.waitForIdle());
    EXPECT_EQ(currentEntry(block())->step, 2U);
    view.send(win::msg::kInitMenu, kMenu);
    EXPECT_FALSE(menu.isItemEnabled(cmd::kZoomIn));
    EXPECT_TRUE(menu.isItemEnabled(cmd::kDisplayZoomOut));
    // Twice the size: the black quarter now reaches past 200 across and down.
    EXPECT_EQ(shadeOf(screen().at({220, 300})), Shade::Black);

    command(cmd::kDisplayZoomOut);
    ASSERT_TRUE(idle() && driver.waitForIdle());
    EXPECT_EQ(currentEntry(block())->step, 1U);
    EXPECT_EQ(shadeOf(screen().at({200, 300})), Shade::White);

    // Unloading the shown window clears the display.
    view.send(DOCWIN_UNLOAD);
    ASSERT_TRUE(driver.waitForIdle());
    EXPECT_NE(shadeOf(screen().at({60, 300})), Shade::Black);
}

} // namespace
} // namespace lumaris::viewer::test

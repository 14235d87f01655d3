// What a program's starter asks of its first frame.
#include "platform/kernel/file.h"
#include "platform/kernel/process.h"
#include "platform/window/system.h"

#include <gtest/gtest.h>

namespace lumaris::win {
namespace {

using kernel::FirstFrame;
using kernel::FramePlace;
using kernel::FrameStart;

TEST(FirstFrame, TakesTheStateAndPlaceThatItsStarterAsked)
{
    // The probe shows its frame at 200, 150, 480 by 300 in its normal state.
    const struct {
        FirstFrame frame;
        const char* outcome;
    } cases[] = {
        {{}, "shown 200 150 480 300"},
        {{FrameStart::Minimized, {}}, "shown minimized 200 150 480 300"},
        {{FrameStart::Minimized, FramePlace{60, 80, 400, 250}}, "shown minimized 60 80 400 250"},
        {{FrameStart::Maximized, FramePlace{10, 20, 300, 200}}, "shown maximized 10 20 300 200"},
        {{FrameStart::Invisible, {}}, "hidden 200 150 480 300"},
        {{FrameStart::Visible, FramePlace{-5, 30, 640, 400}}, "shown -5 30 640 400"},
    };
    for (const auto& [frame, outcome] : cases) {
        auto probe = kernel::ChildProcess::start("window-probe", {},
                                                 {.environment = {std::string{kUnattendedVariable} + "=1"},
                                                  .outputFile = "C:\\FRAME.TXT",
                                                  .firstFrame = frame});
        ASSERT_TRUE(probe);
        EXPECT_TRUE(probe->wait()->succeeded());
        EXPECT_EQ(*kernel::readWholeFile("C:\\FRAME.TXT"), std::string{outcome} + '\n');
    }
}

} // namespace
} // namespace lumaris::win

// A window program for the tests to start. It shows a frame where it likes, says how the frame came out,
// and ends, or with "stay" runs until it is asked to end.
#include "platform/kernel/process.h"
#include "platform/window/frame.h"
#include "platform/window/queue.h"

#include <iostream>

using namespace lumaris;

int main(int argc, char** argv)
{
    kernel::runMain(argc, argv, [](const kernel::Arguments& arguments) {
        const win::AnchorBlock anchor;
        const win::MessageQueue queue;
        const win::Frame frame =
            win::createFrame({.flags = win::frame::kStandard & ~win::frame::kMenu, .title = "Probe"});
        if (!frame)
            return kernel::kExitFailure;
        frame.place(win::Rect{200, 150, 480, 300});
        const win::Placement placement = frame.placement();
        const win::Rect normal = frame.restoreRect();
        std::cout << ((placement.flags & win::place::kShow) ? "shown" : "hidden")
                  << (frame.isMinimized() ? " minimized" : "") << (frame.isMaximized() ? " maximized" : "")
                  << ' ' << normal.x << ' ' << normal.y << ' ' << normal.width << ' ' << normal.height
                  << std::endl;
        if (!arguments.empty() && arguments[0] == "stay")
            win::runMessageLoop();
        return kernel::kExitSuccess;
    });
}

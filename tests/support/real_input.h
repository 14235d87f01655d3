// Real keys and clicks, through xdotool, for a helper process whose windows show on an X server of the test's
// own. Each action waits until every thread with windows is idle, and a failed one is told to the parent.
#pragma once

#include "platform/window/driver.h"
#include "tests/support/helper_process.h"

namespace lumaris::test {

inline void xdotool(const win::Driver& driver, const kernel::Arguments& arguments)
{
    driver.waitForIdle();
    if (run("xdotool", arguments).exitCode != 0)
        tellParent("xdotool failed");
}

/// The point is in the window's coordinates, whose origin is its lower left corner.
inline void movePointerTo(const win::Driver& driver, win::Window window, win::Point point)
{
    const win::Point at = window.mapTo(win::kDesktop, point);
    xdotool(driver,
            {"mousemove", std::to_string(at.x), std::to_string(win::kDesktop.size().height - 1 - at.y)});
}

inline void clickAt(const win::Driver& driver, win::Window window, win::Point point, int times = 1)
{
    movePointerTo(driver, window, point);
    xdotool(driver, {"click", "--repeat", std::to_string(times), "1"});
}

inline void typeText(const win::Driver& driver, const std::string& text)
{
    xdotool(driver, {"type", "--delay", "0", text});
}

/// Each name is pressed and released in turn, once what the last one brought about has been handled.
inline void pressKeys(const win::Driver& driver, const std::vector<std::string>& names)
{
    for (const std::string& name : names)
        xdotool(driver, {"key", name});
}

} // namespace lumaris::test

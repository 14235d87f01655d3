// Stands in for a dedicated image display: a window of fixed size with a thread of its own. A process has one
// at most. Any thread may call; the calls that answer false found it closed, or could not open it.
#pragma once

#include "platform/window/image.h"

#include <optional>

namespace lumaris::imaging {

// From the machine's settings; nothing when they turn no display on.
std::optional<win::Size> simulatedDisplaySize();

// Opening one that is open succeeds.
bool openSimulatedDisplay(win::Size size);
bool closeSimulatedDisplay();

// A picture of the display's size to draw on; empty while the display is closed.
win::Image blankSimulatedDisplay();

// An empty picture clears the display.
bool showOnSimulatedDisplay(win::Image picture);

} // namespace lumaris::imaging

// Lets the user place a rectangle with the pointer or the arrow keys. Call it on the window's thread.
#pragma once

#include "platform/window/message.h"

namespace lumaris::win {

struct Tracking {
    Point origin = {}; ///< The rectangle's lower left corner at the start, in the window's coordinates.
    Size size = {};
    int border = 3;
    int keyboardStep = 10;
    bool movePointer = true; ///< Starts with the pointer in the rectangle's centre.
    /// The filter hook. It sees every msg::kPointerMove, in DESKTOP coordinates and also outside the window.
    std::function<void(const Message&)> filter = {};
};

/// A modal loop that keeps dispatching posted messages. The rectangle's centre follows the pointer. A click,
/// or an Enter that is typed or posted to the window, gives the rectangle; Escape and a quit message give
/// nothing.
std::optional<Rect> trackRectangle(Window window, const Tracking& tracking);

} // namespace lumaris::win

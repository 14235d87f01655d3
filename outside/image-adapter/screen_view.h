// A window that shows a plane through a display-type adapter. Its paint asks QORNVXC to repaint the
// window from the plane, which puts the pels onto the adapter's screen; the window then shows what that
// screen holds where it lies, as the adapter's own output would on its hardware. The thread that makes
// the window must have started QORNVXC, and owns the plane.
#pragma once

#include "platform/kernel/types.h"
#include "platform/window/window.h"

#include <string_view>

namespace lumaris::adapter {

inline constexpr std::string_view kScreenViewClass = "AdapterScreenView";

/// What a window of the class shows: a plane and its size in pels.
struct ScreenViewPage {
    u32 plane = 0;
    u32 width = 0;
    u32 lines = 0;
};

/// Registers the class. A window of it takes a pointer to its ScreenViewPage as its creation data; a page
/// larger than the window scrolls with the scroll bars of its frame. Closing it ends the thread's message
/// loop.
bool registerScreenView();

} // namespace lumaris::adapter

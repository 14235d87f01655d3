// A window that shows a plane through a display-type adapter. Its paint asks QORNVXC to repaint the
// window from the plane, which puts the pels onto the adapter's screen; the window then shows what that
// screen holds where it lies, as the adapter's own output would on its hardware. The thread that makes
// the window must have started QORNVXC, and owns the plane.
#pragma once

#include "platform/window/window.h"

#include <string_view>

namespace lumaris::adapter {

inline constexpr std::string_view kScreenViewClass = "AdapterScreenView";

/// Registers the class. A window of it takes the plane's handle as its creation data; closing it ends the
/// thread's message loop.
bool registerScreenView();

} // namespace lumaris::adapter

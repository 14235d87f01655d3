// Printing on the printer of the image adapter's port: each page goes into a bitplane of the adapter and
// from there onto paper. One thread of the process at a time.
#pragma once

#include "outside/capture/print_pages.h"

#include <string>
#include <vector>

namespace lumaris::capture {

/// The resolution at which the adapter's printer takes a page.
inline constexpr u32 kAdapterPrinterDpi = 200;

/// Empty, or what failed.
std::string printOnAdapter(const std::vector<PrintPage>& pages);

/// Shows the page across the adapter's two display windows, whose pictures go to its device directory; on
/// a display-type adapter also in a window of the desktop, until that is closed. Empty, or what failed.
std::string showOnAdapter(const PrintPage& page);

} // namespace lumaris::capture

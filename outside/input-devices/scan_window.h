// The window of a scanner entry: the user picks a workbasket (his inbox at first), a page count where the
// scanner has no feeder, and scans; each page is reported on the status line as it comes, and the batch
// is filed as one document awaiting indexing. Scanning runs on a thread of its own; the window belongs to
// the thread that opened it.
#pragma once

#include "outside/input-devices/input_devices.h"
#include "platform/window/message.h"

namespace lumaris::inpt {

namespace scanwin {
constexpr win::WindowId kWorkbasketLabel = 101;
constexpr win::WindowId kWorkbasketList = 102;
constexpr win::WindowId kPagesLabel = 103;
constexpr win::WindowId kPages = 104;
constexpr win::WindowId kStatus = 105;
constexpr win::WindowId kScan = 110;
constexpr win::WindowId kSettings = 111;

/// Posted to the window: end it once the batch under way, if any, has stopped after its page.
constexpr win::MessageId kEnd = win::msg::kUser + 1;
} // namespace scanwin

/// The client of a new top-level frame titled as the entry; null when it cannot be made.
win::Window openScanWindow(win::Window owner, u16 userNumber, const DeviceEntry& entry);

} // namespace lumaris::inpt

// The batch that the desktop's commands scan straight into the user's inbox. A small window says how far
// it has come while a thread of its own scans, so the desktop goes on meanwhile; a failure is told in a
// box of the desktop's window. The window is owned by that window and ends with it, which stops the batch
// after the page under way and stores nothing.
#pragma once

#include "outside/input-devices/input_devices.h"

namespace lumaris::inpt {

/// Opens the window on the calling thread and starts the batch. False, after a box owned by `owner` that
/// says why, when it cannot be started.
bool runBatchWindow(win::Window owner, u16 userNumber, const DeviceEntry& entry);

} // namespace lumaris::inpt

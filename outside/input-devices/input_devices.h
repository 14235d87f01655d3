// QORTINPT: the windows that run the machine's input devices. No device is set up on a new machine, so
// each window only says so, and the other calls say so in a box. A window belongs to the thread that
// started it.
#pragma once

#include "outside/desktop-common/types.h"
#include "outside/input-devices/spool_devices.h"
#include "platform/window/window.h"

namespace lumaris {

/// A desktop's device table entry: the list's entry, with the window that runs it.
struct DeviceEntry {
    SplDevEntry device;
    bool fOpen = false;
    win::Window window;
};

extern "C" {

/// A top-level frame whose client class is panel::kInputDeviceClass; null after a failure. The client
/// answers panel::kQueryDeviceId, and posts panel::kDeviceWindowEnded to `owner` when it ends. A fax queue
/// starts the fax queue manager instead, and the client is that of a hidden frame that ends with it; brought
/// forward, that frame says that the manager is open.
win::Window InptStartDevice(win::Window owner, u16 usUserNumber, const DeviceEntry* pEntry);

/// Posts exactly one panel::kDeviceEndAnswered to `owner`, and then ends the window; a fax queue's window
/// first ends its manager.
bool InptEnd(win::Window owner, win::Window window);

/// For an entry that no scanner driver serves each of these tells the user that no scanner is set up, and
/// answers 0. After InptCheckDevice, InptRunDevice scans in a window owned by `owner` and answers at once;
/// InptDeviceSettings and InptPrepareDevice keep the settings of the user that `owner` names.
u16 InptCheckDevice(win::Window owner, u16 usUserNumber, const DeviceEntry* pEntry, void* pWork);
u16 InptSelectDevice(win::Window owner, void* pWork);
u16 InptRunDevice(u16 usUserNumber, const DeviceEntry* pEntry, void* pWork);
u16 InptDeviceSettings(win::Window owner, const DeviceEntry* pEntry);
u16 InptPrepareDevice(win::Window owner, const DeviceEntry* pEntry, void* pWork);

} // extern "C"

} // namespace lumaris

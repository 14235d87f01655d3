// The scan-parameters dialog of one model, which edits a copy of the caller's parameter record and writes
// it back only when the user keeps the choice. It runs modal on the calling thread.
#pragma once

#include "drivers/adapter-scanner/driver.h"
#include "platform/window/resources.h"
#include "platform/window/window.h"

namespace lumaris::drivers::vxc {

enum DialogOutcome : int { kDialogKept, kDialogSavedAs, kDialogCancelled, kDialogFailed };

DialogOutcome runScanDialog(const win::Resources& resources, win::Window owner, const Model& model,
                            u8* record, bool saveAs);

} // namespace lumaris::drivers::vxc

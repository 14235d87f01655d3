// The scan-parameters dialog of one model, which edits a copy of the caller's parameter record and writes
// it back only when the user keeps the choice. It runs modal on the calling thread.
#pragma once

#include "drivers/adapter-scanner/driver.h"
#include "platform/window/resources.h"
#include "platform/window/window.h"

#include <string_view>

namespace lumaris::drivers::vxc {

enum DialogOutcome : int { kDialogKept, kDialogSavedAs, kDialogCancelled, kDialogFailed };

/// `helpLibraries` lists the help libraries by name, apart by blanks; none names the model's own.
DialogOutcome runScanDialog(const win::Resources& resources, win::Window owner, const Model& model,
                            u8* record, bool saveAs, std::string_view helpLibraries);

} // namespace lumaris::drivers::vxc

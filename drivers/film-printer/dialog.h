// The film printer's settings dialog, which edits a working copy of the caller's 56-byte record and
// writes it back when the user ends with OK or save-as. It runs modal on the calling thread.
#pragma once

#include "platform/window/resources.h"
#include "platform/window/window.h"

namespace lumaris::drivers::film {

/// dialog::kAccepted, kSaveAs, kCancelled, or win::kDialogFailed when it could not be shown.
int runSettingsDialog(const win::Resources& resources, win::Window owner, u8* record, bool saveAs);

} // namespace lumaris::drivers::film

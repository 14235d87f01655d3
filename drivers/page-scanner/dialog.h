// The page scanner's settings dialog, which edits a working copy of a parameter record and writes it back
// only when the user ends with OK or save-as. It runs modal on the calling thread.
#pragma once

#include "drivers/page-scanner/settings.h"
#include "platform/window/resources.h"
#include "platform/window/window.h"

namespace lumaris::drivers::page {

/// The dialog's answer: dialog::kOk, kSaveAs, kCancel, kFailed, or win::kDialogFailed when it could not be
/// shown. The record changes only with the first two.
int runSettingsDialog(const win::Resources& resources, win::Window owner, Record record, bool saveAs);

} // namespace lumaris::drivers::page

// The GPIB scanner's settings dialog, which edits the caller's parameter record and writes the chosen
// settings into it only when the user ends with OK or save-as. It runs modal on the calling thread.
#pragma once

#include "platform/window/resources.h"
#include "platform/window/window.h"

#include <functional>
#include <string_view>

namespace lumaris::drivers::gpib {

/// The dialog's answer: dialog::kOk, kSaveAs, kCancel, kFailed, or win::kDialogFailed when it could not be
/// shown. The record changes only with the first two.
/// Without help the dialog still runs; `helpFailed` is told why, with the failure's code.
int runSettingsDialog(const win::Resources& resources, win::Window owner, u8* record,
                      std::string_view helpTitle, std::string_view helpFiles, bool saveAs,
                      const std::function<void(u32)>& helpFailed);

} // namespace lumaris::drivers::gpib

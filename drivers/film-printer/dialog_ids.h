// The ids that the film printer's settings dialog in QORNPPDG and the driver share.
#pragma once

#include "platform/kernel/types.h"

namespace lumaris::drivers::film::dialog {

inline constexpr u16 kMain = 256;
inline constexpr u16 kHelpTable = 11000;
inline constexpr u16 kKeysHelp = 11240;

/// Buttons.
inline constexpr u16 kOk = 1;
inline constexpr u16 kCancel = 2;
inline constexpr u16 kSaveAs = 264;
inline constexpr u16 kHelp = 11001;

/// The scale: 261 for 1, 262 for 0.
inline constexpr u16 kScaled = 261;
inline constexpr u16 kUnscaled = 262;
/// Turns every bit of the device block's first byte over.
inline constexpr u16 kFirstByte = 263;

/// The dialog's own answers.
inline constexpr int kAccepted = 0;
inline constexpr int kCancelled = 1;

/// The entry of the resource module that gives its dialog and help panels.
inline constexpr const char* kResourcesEntry = "ModuleResources";

} // namespace lumaris::drivers::film::dialog

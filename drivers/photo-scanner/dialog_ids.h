// The ids that the photo scanner's settings dialog in the resource module and the driver share.
#pragma once

#include "platform/kernel/types.h"

namespace lumaris::drivers::photo::dialog {

inline constexpr u16 kMain = 256;
inline constexpr u16 kHelpTable = 11000;
inline constexpr u16 kKeysHelp = 11240;

/// Buttons, whose ids are also the dialog's answers.
inline constexpr u16 kOk = 282;
inline constexpr u16 kSaveAs = 287;
inline constexpr u16 kCancel = 2;
inline constexpr u16 kHelp = 11001;
inline constexpr int kFailed = 1;

/// 125, 250 and 500 dpi, resolution codes 2, 1 and 0.
inline constexpr u16 kResolutions[] = {273, 274, 275};
inline constexpr u16 kGrey = 277;
inline constexpr u16 kColour = 278;
inline constexpr u16 kInches = 280;
inline constexpr u16 kCentimetres = 281;

/// A scroll bar and the text field that shows its value.
struct Bar {
    u16 bar;
    u16 text;
};
inline constexpr Bar kAreaLeft{261, 263};
inline constexpr Bar kAreaTop{262, 264};
inline constexpr Bar kAreaWidth{268, 270};
inline constexpr Bar kAreaHeight{269, 271};

/// The entry of the resource module that gives its dialog and help panels.
inline constexpr const char* kResourcesEntry = "ModuleResources";

} // namespace lumaris::drivers::photo::dialog

// The ids that the GPIB scanner's settings dialog in the resource modules and the driver share.
#pragma once

#include "platform/kernel/types.h"

namespace lumaris::drivers::gpib::dialog {

inline constexpr u16 kMain = 10000;
inline constexpr u16 kHelpTable = 12000;
inline constexpr u16 kKeysHelp = 11240;

/// Buttons, whose ids are also the dialog's answers.
inline constexpr u16 kOk = 257;
inline constexpr u16 kCancel = 256;
inline constexpr u16 kSaveAs = 10001; ///< in the second build's dialog only
inline constexpr u16 kHelp = 12001;
inline constexpr int kFailed = 1;

/// Resolutions 300, 200, 150, 100 and 75 dpi.
inline constexpr u16 kResolutions[] = {281, 282, 283, 284, 285};

inline constexpr u16 kColour = 261;
inline constexpr u16 kGrey = 262;
inline constexpr u16 kBilevel = 263;

/// Polarity 1 and 2, offered for black and white only.
inline constexpr u16 kPolarities[] = {273, 305};

/// A button and the setting it stands for.
struct Choice {
    u16 button;
    u8 value;
};
/// Sharpness 1 to 4, in the order of the template, whose index maps 1, 2, 3, 4 to 1, 4, 2, 3.
inline constexpr Choice kSharpness[] = {{302, 1}, {276, 4}, {274, 2}, {304, 3}};
/// The paper sizes in the order of the template, whose index maps 1 to 7 to sizes 1, 2, 3, 4, 7, 6, 5.
inline constexpr Choice kPapers[] = {{265, 1}, {266, 2}, {267, 3}, {268, 4}, {270, 7}, {269, 6}, {271, 5}};
inline constexpr u16 kUserArea = 303;

inline constexpr u16 kInches = 294;
inline constexpr u16 kCentimetres = 295;

/// A scroll bar and the text field that shows its value.
struct Bar {
    u16 bar;
    u16 text;
};
inline constexpr Bar kAreaLeft{322, 290};
inline constexpr Bar kAreaTop{324, 291};
inline constexpr Bar kAreaWidth{323, 319};
inline constexpr Bar kAreaHeight{325, 320};

/// The entry of the resource module that gives its dialog and help panels.
inline constexpr const char* kResourcesEntry = "ModuleResources";

} // namespace lumaris::drivers::gpib::dialog

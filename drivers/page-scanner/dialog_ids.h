// The ids that the settings dialogs in the resource module and the driver share.
#pragma once

#include "platform/kernel/types.h"

namespace lumaris::drivers::page::dialog {

inline constexpr u16 kMain = 456;
inline constexpr u16 kBilevelOptions = 530;
inline constexpr u16 kGreyOptions = 547;
inline constexpr u16 kHelpTable = 11000;
inline constexpr u16 kKeysHelp = 11240;

/// Buttons, whose ids are also the answers of the dialogs they end.
inline constexpr u16 kOk = 259;
inline constexpr u16 kSaveAs = 561;
inline constexpr u16 kCancel = 2;
inline constexpr u16 kHelp = 11001;
inline constexpr int kFailed = 1;

// The main dialog.
inline constexpr u16 kBilevel = 469;
inline constexpr u16 kGrey4 = 521;
inline constexpr u16 kGrey8 = 523;
inline constexpr u16 kOpenBilevelOptions = 525;
inline constexpr u16 kOpenGreyOptions = 526;
inline constexpr u16 kInches = 359;
inline constexpr u16 kCentimetres = 360;
inline constexpr u16 kFeederModes[] = {518, 519, 562}; ///< modes 0, 1, 2

/// A scroll bar and the text field that shows its value.
struct Bar {
    u16 bar;
    u16 text;
};
inline constexpr Bar kAreaLeft{491, 476};
inline constexpr Bar kAreaTop{492, 475};
inline constexpr Bar kAreaWidth{493, 474};
inline constexpr Bar kAreaHeight{494, 473};
inline constexpr Bar kThreshold{499, 472};
inline constexpr Bar kContrast{500, 471};
inline constexpr Bar kBrightness{528, 529};
inline constexpr Bar kResolution{501, 470};

// The bilevel options.
inline constexpr u16 kUncompressed = 531;
inline constexpr u16 kGroup4 = 534;
inline constexpr u16 kNormal = 541;
inline constexpr u16 kReversed = 542;
inline constexpr u16 kHalftone = 559;
inline constexpr u16 kLineArt = 560;
inline constexpr u16 kVendorBit7 = 543;
inline constexpr u16 kVendorBit6 = 544;
inline constexpr u16 kVendorLevels[] = {556, 557, 558}; ///< bits 4 and 5: 0, 0x10, 0x30

// The grey options: the low bits of the vendor byte, 0 to 3.
inline constexpr u16 kGreyLevels[] = {549, 550, 551, 552};

/// The entry of the resource module that gives its dialogs and help panels.
inline constexpr const char* kResourcesEntry = "ModuleResources";

} // namespace lumaris::drivers::page::dialog

// The ids that the optical library's operator prompts in QORNRES, their help library and the device
// manager share, with the longest text the manager reads of each string.
#pragma once

#include "platform/kernel/types.h"

#include <cstddef>

namespace lumaris::optical::prompt {

/// Dialogs: one for a library of several drives, with a list to choose the drive, one for a single drive.
inline constexpr u16 kSeveralDrives = 160;
inline constexpr u16 kOneDrive = 165;

/// Controls.
inline constexpr u16 kInserted = 1;
inline constexpr u16 kDriveList = 164;
inline constexpr u16 kChosenDriveText = 166;
inline constexpr u16 kOnlyDriveText = 167;
inline constexpr u16 kVolumeText = 170;
inline constexpr u16 kLeaveWaiting = 175;
inline constexpr u16 kCancelRequest = 176;

/// Posted to an open prompt: the request is withdrawn, so the prompt ends as cancelled.
inline constexpr u16 kCancelPrompt = 161;

/// Strings.
inline constexpr u16 kNoHelpText = 123;
inline constexpr u16 kVolumeWithoutNumber = 150;
inline constexpr u16 kVolumeWithNumber = 151;
inline constexpr u16 kChooseDrive = 152;
inline constexpr u16 kOnlyDrive = 153;
inline constexpr u16 kRetryTitle = 154;
inline constexpr u16 kRetryWithoutNumber = 155;
inline constexpr u16 kRetryWithNumber = 156;
inline constexpr u16 kHelpTitle = 157;
inline constexpr u16 kNoHelpTitle = 201;

struct StringLimit {
    u16 id;
    size_t longest;
};

/// The most of each string that is read; 0 for no limit.
inline constexpr StringLimit kLimits[] = {
    {kNoHelpText, 160}, {kVolumeWithoutNumber, 110}, {kVolumeWithNumber, 110},   {kChooseDrive, 130},
    {kOnlyDrive, 130},  {kRetryTitle, 30},           {kRetryWithoutNumber, 170}, {kRetryWithNumber, 170},
    {kHelpTitle, 0},    {kNoHelpTitle, 54},
};

/// Help panels: the retry box, the keys, the box that says there is no help; and one for each prompt.
inline constexpr u16 kRetryHelp = 162;
inline constexpr u16 kKeysHelp = 190;
inline constexpr u16 kNoHelpHelp = 191;

/// The help library, a file found along DPATH; the panels of the prompts themselves have their ids.
inline constexpr const char* kHelpLibrary = "QORNPRDM.HLP";
inline constexpr const char* kResourceModule = "QORNRES";
inline constexpr const char* kResourcesEntry = "ModuleResources";

} // namespace lumaris::optical::prompt

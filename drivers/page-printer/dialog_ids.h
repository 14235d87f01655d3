// The ids that the parameter dialog's templates in the resource module and the driver share. The values of
// the record are control ids too (see parameters.h).
#pragma once

#include "platform/kernel/types.h"

namespace lumaris::printer::dialog {

inline constexpr u16 kSmallModels = 1000;
inline constexpr u16 kThreeTrays = 1500;
inline constexpr u16 kTwoTrays = 1600;

inline constexpr u16 kCopies = 1051;
inline constexpr u16 kBestFitBoxes[] = {1525, 1526, 1527};
inline constexpr u16 kThreeTrayLists[] = {1529, 1531, 1533};
inline constexpr u16 kTwoTrayLists[] = {1629, 1631};
inline constexpr u16 kOk = 1900;
inline constexpr u16 kCancel = 1901;
inline constexpr u16 kSaveAs = 1902;
inline constexpr u16 kHelp = 4003;
inline constexpr u16 kHelpTable = 4000;

/// Dialog answers.
inline constexpr int kAnsweredOk = 1;
inline constexpr int kAnsweredSaveAs = 3;

// Texts of the resource module.
inline constexpr u16 kBadCopies = 2002;
inline constexpr u16 kSmallHelpTitle = 2003;
inline constexpr u16 kThreeTrayHelpTitle = 2004;
inline constexpr u16 kLastBestFitTray = 2005;
inline constexpr u16 kFirstThreeTraySize = 2006; ///< 2006 to 2010
inline constexpr u16 kTwoTrayHelpTitle = 2020;
inline constexpr u16 kFirstTwoTraySize = 2022; ///< 2022 to 2027

/// The entry of the resource module that gives its dialogs, texts and help panels.
inline constexpr const char* kResourcesEntry = "ModuleResources";

} // namespace lumaris::printer::dialog

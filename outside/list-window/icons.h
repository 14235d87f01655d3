// The resource ids of the icons that mark a list window's rows.
#pragma once

#include "platform/kernel/types.h"

namespace lumaris::lobj {

inline constexpr u16 kDocumentRowIcon = 24010;
inline constexpr u16 kFolderRowIcon = 24011;

} // namespace lumaris::lobj

// The logo window, which the logon shows at the start and the Help menus show on request. It is part of
// the logon module, and runs on the thread of its caller.
#pragma once

#include "platform/window/message.h"

namespace lumaris {

inline constexpr u16 kLogoDialog = 25001;
inline constexpr u16 kProductIcon = 24007;

/// With a nonzero creation parameter it closes itself after the user's logo display time. It ends with 1,
/// or with 0 when its icon is missing.
win::Answer LogoDlgProc(const win::Message& message);

/// The user's LogoDisplayTime in milliseconds: 0 shows no logo, and -1, also for none, shows it until
/// the user closes it.
int logoDisplayTime();

} // namespace lumaris

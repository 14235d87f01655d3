// QORTWIP, work in process: routes, pends and checks out the items that are selected in a list window, and
// shows their history. Its window belongs to the list's thread, and asks the list as list_owner.h says.
#pragma once

#include "outside/desktop-common/types.h"
#include "platform/window/window.h"

namespace lumaris {

/// Gives an invisible child of the list's client, or null. It takes the selection at each menu
/// initialisation, and answers DOCWIN_QUERYSTATE and DOCWIN_CLOSE. Its commands (list_menus.h) come with
/// their id as the message's number, except listmenu::kSaveLogPlacement.
extern "C" win::Window WIPCREATEPROCESSMGR(win::Window owner, u16 usUserNumber, ErrorChain* pChain);

namespace wip {

inline constexpr const char* kModule = "QORTWIP";
inline constexpr std::string_view kWindowClass = "Process";
inline constexpr std::string_view kActivityLogClass = "ActivityLog";

} // namespace wip

} // namespace lumaris

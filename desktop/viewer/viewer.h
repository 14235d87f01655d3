// QORTVW, the viewer: the document window that shows a stored document page by page. A window belongs to
// the thread that created it; the hooks run on any thread.
#pragma once

#include "desktop/common/document_window.h"

namespace lumaris {

extern "C" {

/// Gives the client. The user's number is the view number, under which the settings are kept.
PartCreator VWCREATEVIEWWINDOW;

/// Open the document and fetch its first page; give up the prepared form of that page; undo it all.
PartHook VWPREOPEN, VWPREFREE, VWPRECLOSE;

} // extern "C"

namespace viewer {

inline constexpr const char* kModule = "QORTVW";
inline constexpr std::string_view kWindowClass = "View";

/// While it is active, a viewer has this pull-down in its top frame's bar, and the keys of these commands.
inline constexpr u16 kMenu = 1001;
inline constexpr u16 kFirstCommand = 1003;
inline constexpr u16 kLastKeyedCommand = 1020;
inline constexpr u16 kLastCommand = 1022;

/// Posted to the owner after a delete or a move.
inline constexpr win::MessageId kPagesRenumbered = 5129;

} // namespace viewer

} // namespace lumaris

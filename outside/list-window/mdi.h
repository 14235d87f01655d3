// QORTMDI: keeps the frames inside a parent client in order, with their Window menu. The calls belong to
// the windows' thread, except the two for that menu, which any thread may make. Each answers true for
// success.
//
// A child is named by its client, already during its creation message. Its parent is that of its frame.
#pragma once

#include "outside/desktop-common/types.h"
#include "platform/window/window.h"

namespace lumaris {

enum class Arrangement : u16 { Cascade = 1, Tile = 2 };

/// The most children that a Window menu lists.
inline constexpr u16 kMostWindowEntries = 31;

/// Sent to the parent. first: win::Rect*, which it may narrow to the part where the children go.
inline constexpr win::MessageId kMdiQueryArea = 18120;

extern "C" {

/// The menu lists every visible child by its present title, with ids that count up from `usLastFixedId` + 1.
bool MDIPARENTINIT(win::Window parent, u16 usWindowMenu, u16 usLastFixedId, ErrorChain* pChain);
bool MDIPARENTDESTROY(win::Window parent);

/// For the parent's size and focus messages, with their parameters.
bool MDIDESKTOPSIZE(win::Window parent, win::Param first, win::Param second);
bool MDIDESKTOPSETFOCUS(win::Window parent, win::Param second);

/// Within the rectangle that the parent answers to kMdiQueryArea with a win::Rect*, or else its bounds.
bool MDIARRANGEWINDOWS(win::Window parent, Arrangement arrangement);

/// Lists the children anew in the Window menu, for its initialisation.
bool MDIREFRESHWINDOWMENU(win::Window parent);

/// Activates the child that the Window menu lists under that id.
bool MDISELECTCHILDWIN(win::Window parent, u16 usCommand);

bool MDICHILDINIT(win::Window child, ErrorChain* pChain);
bool MDIACTIVATE(win::Window child, bool active, ErrorChain* pChain);

/// Destroying or hiding the active child activates another.
bool MDIDESTROY(win::Window child, ErrorChain* pChain);

bool MDIADDTOWINDOWMENU(win::Window child, ErrorChain* pChain);
bool MDIREMFROMWINDOWMENU(win::Window child, ErrorChain* pChain);

} // extern "C"

} // namespace lumaris

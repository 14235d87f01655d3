// The calls of QORTMDI, the multiple-document library, bound by name when first needed. A process without
// that module keeps its frames in order itself, so there each call succeeds without doing anything, as
// it does for an entry that the module lacks. Any thread may call.
#pragma once

#include "outside/list-window/mdi.h"

namespace lumaris::mdi {

bool childInit(win::Window child, ErrorChain* pChain);
bool activate(win::Window child, bool active, ErrorChain* pChain);
bool destroy(win::Window child, ErrorChain* pChain);
bool addToWindowMenu(win::Window child, ErrorChain* pChain);
bool removeFromWindowMenu(win::Window child, ErrorChain* pChain);

bool parentInit(win::Window parent, u16 usWindowMenu, u16 usLastFixedId, ErrorChain* pChain);
bool parentDestroy(win::Window parent);
bool desktopSize(win::Window parent, win::Param first, win::Param second);
bool desktopSetFocus(win::Window parent, win::Param second);
bool arrange(win::Window parent, Arrangement arrangement);
bool selectChild(win::Window parent, u16 usCommand);

} // namespace lumaris::mdi

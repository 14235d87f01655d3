// The calls of the multiple-document library that the viewer makes. That library comes with the frame
// owner, so it is bound by name when first needed; without it a view window manages without a Window menu.
#pragma once

#include "outside/desktop-common/types.h"
#include "platform/window/window.h"

namespace lumaris::viewer::mdi {

bool childInit(win::Window client, ErrorChain* pChain);
bool activate(win::Window client, bool active, ErrorChain* pChain);
bool destroy(win::Window client, ErrorChain* pChain);

} // namespace lumaris::viewer::mdi

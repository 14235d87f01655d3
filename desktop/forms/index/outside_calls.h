// The calls that the index form makes of the list window's libraries, which it loads by name. Any thread.
#pragma once

#include "outside/list-window/list_object.h"
#include "outside/list-window/mdi.h"

namespace lumaris::indexform {

bool mdiChildInit(win::Window child, ErrorChain* chain);
bool mdiActivate(win::Window child, bool active, ErrorChain* chain);
bool mdiDestroy(win::Window child, ErrorChain* chain);
bool mdiAddToWindowMenu(win::Window child, ErrorChain* chain);
bool mdiRemoveFromWindowMenu(win::Window child, ErrorChain* chain);

/// Nonzero when refused, or when there is no list window library.
u16 listCreate(win::Window owner, u16 userNumber, win::MessageId notice, ListRecord* record);
u16 listOpen(win::Window owner, win::Window list, const ItemId& id, win::MessageId notice,
             ListRecord* record);

} // namespace lumaris::indexform

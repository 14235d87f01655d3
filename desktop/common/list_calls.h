// The calls of QORTLOBJ, bound when first needed. Without that module no list window can be made, so a
// call is refused as the library would refuse it. Any thread may call.
#pragma once

#include "outside/list-window/list_object.h"

namespace lumaris::lists {

u16 create(win::Window owner, u16 usUserNumber, win::MessageId notice, ListRecord* pRecord);
u16 open(win::Window owner, win::Window list, const ItemId& id, ListDisplay display, win::MessageId notice,
         ListRecord* pRecord);
u16 release(win::Window owner, u16 usListHandle);

} // namespace lumaris::lists

// The file room, until its windows are ready: it says so and starts nothing.
#include "desktop/browsers/file_room.h"

#include "platform/window/dialog.h"

namespace lumaris {

extern "C" FileRoomStart STARTFILEROOM(win::Window owner, u16 /*usUserNumber*/, win::Window* pFrame,
                                       ErrorChain* /*pChain*/)
{
    if (pFrame)
        *pFrame = {};
    win::messageBox({.owner = owner,
                     .title = "File room",
                     .text = "The file room is not available yet.",
                     .style = win::box::kOk | win::box::kInformation});
    return FileRoomStart::Failed;
}

} // namespace lumaris

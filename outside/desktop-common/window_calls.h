// QORTLIB's calls for menus, dialogs, placements, help and the pointer. Any thread may call.
#pragma once

#include "outside/desktop-common/types.h"
#include "platform/window/events.h"
#include "platform/window/system.h"

namespace lumaris {

enum class MenuPlace : u16 { AfterFirst = 0, BeforeLast = 1 };

enum class DialogPlace : u16 { High = 0, Centered = 1 };

/// In all four fields of a placement's rectangle: nothing is saved, or the window may choose.
inline constexpr int kNoPosition = 0x7FFF;
inline constexpr win::Rect kNoRect{kNoPosition, kNoPosition, kNoPosition, kNoPosition};

extern "C" {

/// Adds the pull-down `itemId` of a menu template to the frame's bar, unless it is there already.
bool LibMenuInsert(win::Window frame, u16 templateId, u16 itemId);
bool LibMenuInsertEx(win::Window frame, u16 templateId, u16 itemId, MenuPlace place);
bool LibMenuRemove(win::Window frame, u16 itemId);

/// Mind the sense of the flag: true greys the item out.
bool LibMenuEnableItem(win::Window menu, u16 itemId, bool greyed);

/// Merges an accelerator table into the frame's, and drops the keys of a range of commands again.
bool LibFrameAttach(win::Window frame, u16 tableId);
bool LibFrameDetach(win::Window frame, u16 firstCommand, u16 lastCommand);

/// Default processing. No command goes on to the owner, which may be where it came from.
win::Answer LibDefDocWindowProc(const win::Message& message);

bool LibSetTaskTitle(win::Window frame, std::string_view title);

/// Over `reference`. For none or the desktop: over the frame of the dialog's owner, if that is showing.
bool LibPositionDialog(win::Window reference, win::Window dialog, DialogPlace place = DialogPlace::Centered);

/// While OK is disabled, Tab goes from the last control to Cancel and Back-tab the other way. True
/// when it has moved the focus; the default dialog procedure serves all other cases.
bool LibDlgTabKeys(win::Window dialog, const win::KeyEvent& key, u16 okId, u16 cancelId, u16 firstId,
                   u16 lastId);

/// Shows the wait pointer, or else `previous`. Gives the shape that it replaced. The pointer is the
/// process's, so scopes on several threads use WaitPointer (desktop/common/window_tools.h) instead.
win::PointerShape LibSetWaitPointer(win::PointerShape previous, bool wait);

/// Adds to the count of those who want the wait pointer, and shows the shape that the count calls for.
void LibCountWaitPointer(int change);

/// `position` is one of ItemList's. Gives the item's index, which is negative after a failure.
int LibListInsertItem(win::Window list, int position, std::string_view text, win::Param handle);

/// False unless the control holds an unsigned decimal number and nothing else but blanks around it.
bool LibQueryNumericField(win::Window dialog, u16 controlId, u32& value);

/// The average character of the system font, which also serves as a margin.
win::Size LibQueryCharBox();
int LibQueryLineHeight();

/// A user's placements are kept in the desktop profile, each under a name and a key.
bool LibSavePlacement(u16 userNumber, std::string_view name, std::string_view key, win::Window frame,
                      ErrorChain* pChain);

/// With nothing saved it succeeds with kNoRect.
bool LibQueryPlacement(u16 userNumber, std::string_view name, std::string_view key, win::Placement& placement,
                       ErrorChain* pChain);

/// Moves and sizes the frame, within its parent, and does not show it. With nothing saved it takes what
/// LibSaveWindowState noted, or else a sensible size in the middle.
bool LibRestorePlacement(u16 userNumber, std::string_view name, std::string_view key, win::Window frame,
                         ErrorChain* pChain);

/// Notes where a client's frame is, for the next frame of that client class in this process.
void LibSaveWindowState(win::Window client);

/// Gives the window a help instance of its own, and destroys it again.
bool LibHelpAttach(win::Window window, ErrorChain* pChain);
bool LibHelpDetach(win::Window window, ErrorChain* pChain);

/// Forgets what the library has noted for this process, and restores the pointer.
void LibTerminate();

} // extern "C"

} // namespace lumaris

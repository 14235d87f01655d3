// The "MoveButton" control of dialog templates, with its control data:
//
//     custom(kMoveButtonClass, id, "Move ~up", {5, action, position, sourceList, targetList})
//
// It belongs to its dialog's thread.
#pragma once

#include "outside/desktop-common/types.h"
#include "platform/window/controls.h"

namespace lumaris::indexform {

inline constexpr std::string_view kMoveButtonClass = "MoveButton";

/// Its texts, and the names of its functions in the error log.
namespace movebutton {
enum : StringId {
    kFnMoveListItem = 6090,
    kFnRegister = 6091,
    kFnCreate = 6097,
    kRegisterFailed = 6107, ///< The class name.
    kInnerButtonFailed = 6108,
};
} // namespace movebutton

enum class MoveAction : u16 { Delete = 1, Copy = 2, Move = 4 };
/// Where the item goes in the target: about the target's selection, or sorted.
enum class MovePosition : u16 { Above = 0, Below = 1, AtSelection = 2, Ascending = 4, Descending = 8 };

/// To the owner after each item. first: the source list's id and the item's index there; second: the
/// target's id and its new index, -1 for a delete.
inline constexpr win::MessageId kMovedNotice = 4101;

bool RegisterMoveButton(ErrorChain* chain);
win::Answer MoveButtonWndProc(const win::Message& message);

/// The new index in the target, or -1 for a delete or a failure.
int MoveListItem(win::ListBox source, win::ListBox target, int index, MoveAction action, int position);

} // namespace lumaris::indexform

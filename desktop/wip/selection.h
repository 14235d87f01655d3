// Taking the list window's selection, learning each item's state, and which commands the menus offer for
// it. All of it runs on the Process window's thread, except itemAccess(), which the workers use too.
#pragma once

#include "base/codes.h"
#include "desktop/wip/process_block.h"

#include <array>

namespace lumaris::wip {

/// The answers of refreshSelection() and of the menu initialisation.
enum class Refresh : u16 { Done = 0, Failed = 1, ItemGone = 7, NothingToDo = 12 };

enum class RefreshMode : u8 { FolderMenu = 0, ProcessMenu = 1 };

/// The state:: bits of what the item manager tells of an item.
u16 stateOf(const oim::ItemInfo& info);

/// Asks the owner for its selection and the item manager for each item's state.
Refresh refreshSelection(ProcessBlock& block, RefreshMode mode, ErrorChain* chain);

struct Access {
    enum class Answer : u16 { Done = 0, Failed = 1, ItemGone = 7 } answer = Answer::Done;
    Code code = Code::Ok; ///< Of the look-up, when it failed.
    u32 link = 0;
    ItemId workbasket; ///< Empty when it is in none.
    bool granted = false;
};

/// Which workbasket the item is in, and whether the user may work there. It logs only its failures.
Access itemAccess(const ProcessBlock& block, const ItemId& item, Inside where, ErrorChain* chain);

/// The commands of the process menu, in the order in which their states are applied.
enum class Command : u8 {
    Forward,
    Pend,
    Activate,
    Priority,
    Start,
    Change,
    Complete,
    RemoveFlow,
    CheckIn,
    CheckOut,
    Logs,
    RemoveBasket,
};
inline constexpr size_t kCommandCount = 12;

/// True greys a command out.
using MenuStates = std::array<bool, kCommandCount>;

inline MenuStates allGreyed()
{
    MenuStates states;
    states.fill(true);
    return states;
}

/// From a refreshed selection. Nothing after a failure, which is logged.
std::optional<MenuStates> menuStates(ProcessBlock& block, ErrorChain* chain);

/// Handles the menu initialisation for the menus that carry work-in-process items.
Refresh initMenu(ProcessBlock& block, u16 menuId, win::Window menu, ErrorChain* chain);

} // namespace lumaris::wip

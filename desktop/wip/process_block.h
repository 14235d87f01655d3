// The record of one Process window: the selection that the list window handed over, what the state of each
// selected item is, and what the dialog of the running command chose.
//
// The window's thread fills it at a menu initialisation and in the dialogs; a worker then reads it and
// changes the per-item states. Menus stay grey while a worker runs, so the two never write at once. The
// window and each worker hold it by shared_ptr, so it outlives whichever ends last.
#pragma once

#include "desktop/wip/library.h"
#include "outside/list-window/list_owner.h"
#include "platform/kernel/semaphore.h"

#include <atomic>

namespace lumaris::wip {

struct ItemState {
    u16 flags = 0;      ///< The state:: bits.
    std::string holder; ///< The user number of whoever has it checked out, or "0".
    oim::ClassId usClass = 0;
};

struct ProcessBlock {
    SelectionHeader selection; ///< Filled by the list window.

    ItemId idTarget;    ///< Where forward, start and change work towards.
    ItemId idContainer; ///< The workbasket that the list shows, or empty.
    i16 sPriority = 0;  ///< Negative asks for the class's default.
    u16 fsOptions = 0;  ///< The option:: bits that the dialog chose.
    oim::WorkflowId usWorkflow = 0;
    std::optional<oim::SuspendCriteria> criteria;

    std::vector<ItemState> items; ///< One for each selected item, in its order.
    u16 fsCombined = 0;           ///< All items' flags ORed.

    u16 usUserNumber = 0;
    std::string userText;   ///< The number in decimal; empty for 0.
    bool userLevel = false; ///< The user may check in others' items and work in every workbasket.

    win::Window owner;
    win::Window window;
    u16 command = 0; ///< The running or last command.

    std::atomic<u16> busy{0};     ///< The workers and history requests that run.
    kernel::RamSemaphore semStop; ///< Set while a command runs; clearing it asks the worker to stop.
    u16 notShown = 0;             ///< The activity logs of the current request that could not be shown.

    std::shared_ptr<Library> library;

    size_t count() const { return selection.ids.size(); }
    const ItemId& id(size_t index) const { return selection.ids[index]; }
    /// Whether the one selected item, or any of several, is checked out by this user.
    bool heldByUser(size_t index) const { return items.size() > index && items[index].holder == userText; }

    /// Drops the selection and everything learnt of it, and lets a waiting command go on.
    void releaseSelection()
    {
        selection.ids.clear();
        items.clear();
        fsCombined = 0;
        criteria.reset();
        semStop.clear();
    }
};

/// Whether some user other than this one has the item checked out.
inline bool heldByOther(const ItemState& item, std::string_view userText)
{
    return !item.holder.empty() && item.holder != "0" && item.holder != userText;
}

} // namespace lumaris::wip

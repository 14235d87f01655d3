// The work-in-process operations need no window of their own: OwnerLink is all that they see of the list
// window and of the user, so a test can stand in for both.
#pragma once

#include "desktop/wip/process_block.h"
#include "platform/window/dialog.h"

#include <functional>

namespace lumaris::wip {

/// How an operation reaches the list window and, through boxes owned by it, the user.
struct OwnerLink {
    win::Window window; ///< Handed to the exits; null in tests.
    /// A message box; the texts fill %1, %2 and so on.
    std::function<win::BoxAnswer(StringId message, u32 style, win::WindowId help,
                                 const std::vector<std::string>& inserts)>
        ask;
    /// The list's own text for one of its rows.
    std::function<std::optional<std::string>(const ItemId&)> describe;
    /// Results that go to the list at once, apart from the operation's own.
    std::function<void(std::vector<ItemResultEntry>)> report;
    /// The index form's record of an item that it shows, or null.
    std::function<DetachedExitRecord(const ItemId&)> exitRecord;

    /// The link to a real list window.
    static OwnerLink of(win::Window list);
};

} // namespace lumaris::wip

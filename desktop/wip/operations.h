// The work-in-process operations: each walks the selected items on a worker thread, one transaction for
// each item, asks the user where an item cannot simply be handled, and collects what became of each item
// for the list window. They need no window of their own: OwnerLink is all that they see of the list and
// of the user, so a test can stand in for both.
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

enum class Outcome : u16 { Done = 0, Failed = 1, Stopped = 3 };

/// Runs the operation of a command (a listmenu:: id) over the block's selection. `results` receives an
/// entry for each change that was committed, also when the operation failed or stopped part-way.
Outcome runOperation(u16 command, ProcessBlock& block, const OwnerLink& owner,
                     std::vector<ItemResultEntry>& results, ErrorChain* chain);

/// The function id by which the log names a command's operation, and the sequence of its worker entry.
struct OperationName {
    StringId function = 0;
    u16 sequence = 0;
    StringId failure = 0; ///< The message that tells the user that the command failed.
};
std::optional<OperationName> operationName(u16 command);

/// The class exit before a forward or a workflow change. It may change `workbasket`, and ask
/// for the workflow to be completed.
enum class ClassExitAnswer : u16 { GoOn = 0, Failed = 1, Stop = 3 };
ClassExitAnswer callClassExit(ProcessBlock& block, const OwnerLink& owner, ExitType type, ItemId& workbasket,
                              u16& fComplete, ErrorChain* chain);

/// The record that an exit gets. Null when the user's name cannot be read.
DetachedExitRecord exitRecordFor(const ProcessBlock& block, const OwnerLink& owner, ExitType type,
                                 Inside where, ErrorChain* chain);

/// The several-items text, or nothing for one item.
std::string severalItemsText(const ProcessBlock& block);

/// The list's description of an item, else the item manager's, else the unknown text.
std::string describe(const ProcessBlock& block, const OwnerLink& owner, const ItemId& item);

/// The notice that an item is gone: a box, and a result for it alone. Answers as a question does.
win::BoxAnswer noticeItemGone(const ProcessBlock& block, const OwnerLink& owner, const ItemId& item);

} // namespace lumaris::wip

// The work-in-process operations: each walks the selected items on a worker thread, one transaction for
// each item, asks the user where an item cannot simply be handled, and collects what became of each item
// for the list window.
#pragma once

#include "desktop/wip/owner_link.h"
#include "desktop/wip/process_block.h"

namespace lumaris::wip {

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

} // namespace lumaris::wip

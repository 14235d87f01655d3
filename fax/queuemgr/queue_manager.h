// qortqmgr: the operator's window over the machine's fax queues. It shows a queue's waiting and sent faxes
// in two tables, and resubmits, retries and deletes the selected ones; a second queue can be switched to.
// It sends nothing itself. The tables are read by a worker thread; everything else runs on the thread that
// called runQueueManager.
#pragma once

#include "platform/kernel/types.h"
#include "platform/window/window.h"

#include <optional>
#include <string_view>

namespace lumaris::faxq {

/// The program, from its start to its exit code.
int runQueueManager();

/// The position of the first character that a dial string may not hold, or none.
std::optional<size_t> firstBadDialCharacter(std::string_view dial);

/// A saved placement, "x,y,width,height,flags", fitted to the screen. None for a value that does not hold
/// five numbers, such as the blanks that a save writes first.
std::optional<win::Placement> savedPlacement(std::string_view value, win::Size screen);

/// Where the frame goes without a saved placement.
win::Placement defaultPlacement(win::Size screen);

} // namespace lumaris::faxq

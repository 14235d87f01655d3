// The activity log: a child frame of the list window that shows an item's history as read-only text. The
// history comes from the item manager by a posted notice, so everything here runs on the list's thread.
#pragma once

#include "desktop/wip/process_block.h"
#include "desktop/wip/process_manager.h"
#include "platform/window/frame.h"

namespace lumaris::wip {

/// Registers the window class; the library's set-up calls it once for each process.
bool registerActivityLogClass();

/// One log for each selected item, reusing an item's open log. `checkAvailability` first asks whether
/// the item's stored object can be read.
void openLogs(ProcessBlock& block, bool checkAvailability, ErrorChain* chain);

/// Destroys every log of the list, after their history requests have ended.
void closeAllLogs(win::Window owner);

/// Saves where the log with the focus, or else the first log, is. Also true when there is nothing to save.
bool saveLogPlacement(const ProcessBlock& block, ErrorChain* chain);

/// The frames of the list's logs, topmost first.
std::vector<win::Frame> logsOf(win::Window owner);

} // namespace lumaris::wip

extern "C" lumaris::win::Answer ACTLOGWNDPROC(const lumaris::win::Message& message);

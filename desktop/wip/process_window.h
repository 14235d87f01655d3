// Inside QORTWIP: the Process window's block and its workers.
#pragma once

#include "desktop/wip/process_block.h"

namespace lumaris::wip {

/// The block of a Process window; null for another window.
std::shared_ptr<ProcessBlock> blockOf(win::Window process);

/// Waits, serving messages, until no command or history request of the block runs.
void awaitRunningCommand(const ProcessBlock& block);

/// Starts the worker of the block's current command once no other runs. On failure it logs under
/// `function`, tells the user and releases the selection.
bool startWorker(const std::shared_ptr<ProcessBlock>& block, StringId function, ErrorChain* chain);

} // namespace lumaris::wip

extern "C" lumaris::win::Answer PROCESSWNDPROC(const lumaris::win::Message& message);

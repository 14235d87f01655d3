// The thread that frees the stacks of finished workers. Internal to QORNUTL.
#pragma once

namespace lumaris::utility {

/// Once in a process, before the first StartAsync. False when the thread could not be started.
bool InitStackWatcher();

} // namespace lumaris::utility

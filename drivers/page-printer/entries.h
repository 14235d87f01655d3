// The driver's exported entries, and the routine through which every one of them ends.
#pragma once

#include "drivers/page-printer/printer.h"

namespace lumaris::printer {

/// Records the result and the message for PrintLastError and, in debug mode, dumps the state. A failing
/// dump turns any result into 0x6006 with message 3007.
u32 finish(PrintCode code, Message message);
/// The answer of an entry whose banner or argument lines could not be logged.
u32 logFailed();

} // namespace lumaris::printer

// The layer's own numbers for processes, threads and open files. None is ever 0, and none is used again
// soon. Logs, temporary names and shared tables store them.
#pragma once

#include "platform/kernel/types.h"

namespace lumaris::kernel {

/// Unique in the machine.
using ProcessId = u16;
/// Unique in the process.
using ThreadId = u16;
/// An open file or a pipe end, valid in one process.
using Handle = u16;
inline constexpr Handle kNoHandle = 0;

ProcessId currentProcessId();
ThreadId currentThreadId();

bool isProcessAlive(ProcessId process);
/// For threads of this process.
bool isThreadAlive(ThreadId thread);

} // namespace lumaris::kernel

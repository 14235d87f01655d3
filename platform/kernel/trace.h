// The system trace: `trace.log` in the machine's directory, made at the first record. When it has grown
// to a megabyte it becomes `trace.old` and a new one begins. Any thread may write.
#pragma once

#include "platform/kernel/error.h"

#include <string>

namespace lumaris::kernel {

/// One line: time, process, thread, the two codes in decimal, and the data in hexadecimal.
Error writeTraceRecord(u16 majorCode, u16 minorCode, Bytes data);

/// The trace file's path on drive H:.
std::string traceFilePath();

} // namespace lumaris::kernel

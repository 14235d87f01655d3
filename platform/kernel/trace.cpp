/*
 * Formats a record as one line of text, appends it to the trace file and, once that file has
 * passed its size limit, renames it so that a later record starts afresh. No lock is held: the
 * file is opened anew for each record, and writers depend on the append mode alone.
 */
#include "platform/kernel/trace.h"

#include "platform/kernel/clock.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/ids.h"
#include "platform/kernel/internal/host.h"
#include "platform/kernel/internal/layout.h"
#include "platform/kernel/text.h"

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace lumaris::kernel {

Error writeTraceRecord(u16 majorCode, u16 minorCode, Bytes data)
{
    constexpr off_t kLargestFile = 1024 * 1024;

    const DateTime now = localTime();
    std::string line = formatText("%04u-%02u-%02u %02u:%02u:%02u.%02u %5u %5u %3u %5u", now.year, now.month,
                                  now.day, now.hour, now.minute, now.second, now.hundredths,
                                  currentProcessId(), currentThreadId(), majorCode, minorCode);
    if (!data.empty())
        line += ' ';
    for (const u8 byte : data)
        line += formatText("%02X", byte);
    line += '\n';

    // One appending write is never torn by another's.
    const std::string path = inMachine(kTraceFile);
    const UniqueFd file = openHostFile(path, O_WRONLY | O_CREAT | O_APPEND, kPrivateFileMode);
    if (!file || ::write(file.get(), line.data(), line.size()) < 0)
        return lastError();

    // Only the record that crosses the limit begins a new file.
    const off_t end = ::lseek(file.get(), 0, SEEK_CUR);
    // After an appending write the offset is the end of this very line. With 50-byte lines, a
    // record that ends at 1048600 began at 1048550, below 1048576, and renames the file; the next
    // one began beyond the limit and does not.
    if (end >= kLargestFile && end - std::ssize(line) < kLargestFile)
        return outcomeOf(::rename(path.c_str(), inMachine(kOldTraceFile).c_str()));
    return Error::None;
}

std::string traceFilePath()
{
    return pathFromHost(inMachine(kTraceFile));
}

} // namespace lumaris::kernel

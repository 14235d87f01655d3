// Whole transfers between files and memory, temporary names and the boot drive. Any thread may call.
#pragma once

#include "base/status.h"
#include "platform/kernel/ids.h"

namespace lumaris {

/// What GetTmpName adds to a directory at most: a backslash, the name and its NUL.
inline constexpr size_t kTempNameRoom = 14;

extern "C" {

/// Move exactly `ulCount` bytes or fail. `ulValue` is then the address behind the last byte.
Code LmcDosReadHuge(kernel::Handle hFile, void* pBuffer, u32 ulCount, LmsStatus* pStatus);
Code LmcDosWriteHuge(kernel::Handle hFile, const void* pBuffer, u32 ulCount, LmsStatus* pStatus);

Code HugeCopy(const void* pSource, void* pDest, u32 ulCount);

/// Creates an empty file with a name of its own, such as MODC001a.00a, from at most four characters
/// of the prefix, the process id and a counter. The buffer holds the directory on entry and the
/// file's path after a success.
Code GetTmpName(char* pszDirectory, const char* pszPrefix, LmsStatus* pStatus);

Code GetBootDrive(char* pchDrive);

} // extern "C"

} // namespace lumaris

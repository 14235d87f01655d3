// Marks that make a drive or a directory behave as a medium that is write-protected, not ready or full,
// for every process of the machine until they are cleared. A stand-in for a device with removable media
// sets them, and so may a test. They lie in the machine's settings, so they outlast a restart.
#pragma once

#include "platform/kernel/error.h"

namespace lumaris::kernel {

struct PathMarks {
    bool writeProtected = false; ///< every change at or below answers WriteProtected
    bool notReady = false;       ///< every access at or below answers NotReady, status and searches too
    bool full = false;           ///< every change there that needs space answers DiskFull; nothing is free

    bool operator==(const PathMarks&) const = default;
};

/// Replaces the marks of a drive ("D:") or a directory, which need not exist. Marks that are all clear
/// remove it.
Error setPathMarks(std::string_view path, const PathMarks& marks);

} // namespace lumaris::kernel

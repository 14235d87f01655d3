// The object server's programs, for those who start and stop them. Any thread may call.
#pragma once

#include "platform/kernel/pipe.h"
#include "store/protocol/functions.h"

namespace lumaris::server {

/// Serves both pipes until it gets the kill signal.
inline constexpr const char* kServerProgram = "QORNOMSM";

/// `QORNSTAG directory size` makes the catalog and the staging area, before any server runs.
inline constexpr const char* kSetUpProgram = "QORNSTAG";

/// What a new machine gets.
inline constexpr const char* kDefaultStagingPath = "C:\\STAGING";
inline constexpr const char* kDefaultStagingSizeKb = "50000";

/// Set from the server's start until it has found the mount manager and defined the staging area for
/// the file manager; a copy through the staging area before then is left for later.
inline constexpr const char* kMounterSemaphore = "\\SEM\\QORNOMSM.MNT";

/// Whether both pipes are there on this machine.
inline bool isListening()
{
    return kernel::Pipe::instanceCount(store::kObjectServerPipe) != 0 &&
           kernel::Pipe::instanceCount(store::kStagerPipe) != 0;
}

} // namespace lumaris::server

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

/// Whether both pipes are there on this machine.
inline bool isListening()
{
    return kernel::Pipe::instanceCount(store::kObjectServerPipe) != 0 &&
           kernel::Pipe::instanceCount(store::kStagerPipe) != 0;
}

} // namespace lumaris::server

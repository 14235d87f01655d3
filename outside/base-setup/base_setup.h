// What the base services need on a new machine, for `lumaris init` and for tests.
#pragma once

#include "base/utility/config.h"

#include <optional>
#include <string>

namespace lumaris {

inline constexpr const char* kProductDirectory = "C:\\LUMARIS";
inline constexpr const char* kTempDirectory = "C:\\LUMARIS\\TEMP";
inline constexpr const char* kDatabaseDirectory = "C:\\LUMARIS\\DATABASE";

struct MachineIdentity {
    std::string type = kStandaloneMachine;
    std::string name = "LUMARIS";
    std::string globalServer = {}; ///< a workstation's server; other machines are their own
};

/// What went wrong, in words for a person; nothing after a success.
using SetUpProblem = std::optional<std::string>;

SetUpProblem checkIdentity(const MachineIdentity& identity);

/// Writes the profiles and makes the directories. Call it before the process attaches to the machine,
/// because the first process to do so fixes the logs' paths.
SetUpProblem writeBaseProfiles(const MachineIdentity& identity);

/// Creates the error log and the administration log. The process must have attached.
SetUpProblem createSystemLogs();

} // namespace lumaris

// How `lumaris init` makes a new machine: the road that an installation takes, through the system's own
// set-up programs, with no display and no question.
#pragma once

#include "outside/base-setup/base_setup.h"

#include <optional>
#include <string>
#include <vector>

namespace lumaris::admin {

inline constexpr const char* kStartupFile = "C:\\STARTUP.CMD";

/// Lays out the drive, writes the profiles and the definition files, and runs the begin files.
/// `password` is the first user's. A text for the administrator after a failure.
std::optional<std::string> installMachine(const MachineIdentity& identity, const std::string& password);

/// Runs the start-up file from the root of C:, as a boot does. Children of the run inherit `environment`.
std::optional<std::string> runStartupFile(const std::vector<std::string>& environment = {});

} // namespace lumaris::admin

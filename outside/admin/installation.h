// How `lumaris init` makes a new machine: the road that an installation takes, through the system's own
// set-up programs, with no display and no question.
#pragma once

#include "outside/base-setup/base_setup.h"

#include <optional>
#include <string>
#include <vector>

namespace lumaris::admin {

inline constexpr const char* kStartupFile = "C:\\STARTUP.CMD";
/// The user who administers a new machine.
inline constexpr const char* kFirstUser = "ADMIN";

/// The users that the definition file names, each with the same first password.
struct FirstUsers {
    std::string password;
    std::vector<std::string> ordinaryUsers; ///< besides kFirstUser, who has the higher rights
};

/// Lays out the drive, writes the profiles and the definition files, and runs the begin files. The
/// services still run afterwards. A text for the administrator after a failure.
std::optional<std::string> installMachine(const MachineIdentity& identity, const FirstUsers& users);

/// Lays out a workstation's drive and writes the profiles and the begin file that its desktop needs. Its
/// folder database and its services are its server's, so there is no first-time set-up to run.
std::optional<std::string> installWorkstation();

/// Puts the audio adapter on the bus at 0x300 with interrupt level 5, lists its driver, and writes the
/// adapter's programs into the product directory.
std::optional<std::string> installAudio();

/// Runs the start-up file from the root of C:, as a boot does. Children of the run inherit `environment`.
std::optional<std::string> runStartupFile(const std::vector<std::string>& environment = {});

} // namespace lumaris::admin

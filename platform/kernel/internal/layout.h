// What lies where in a machine's directory.
#pragma once

#include <string>

namespace lumaris::kernel {

inline constexpr std::string_view kDrivesDirectory = "drives";
inline constexpr std::string_view kProfilesDirectory = "profiles";
inline constexpr std::string_view kMachinesDirectory = "machines"; ///< a link for each machine's name
inline constexpr std::string_view kSharesDirectory = "shares";     ///< a link for each share
inline constexpr std::string_view kRunDirectory = "run";
inline constexpr std::string_view kObjectDirectory = "run/objects";
inline constexpr std::string_view kPipeDirectory = "run/pipes";
inline constexpr std::string_view kDeviceDirectory = "run/devices"; ///< a file for each device's opens
inline constexpr std::string_view kRegistryFile = "run/registry";
inline constexpr std::string_view kReservationFile = "run/reserved";
inline constexpr std::string_view kUserProfileFile = "profiles/user.ini";
inline constexpr std::string_view kSystemProfileFile = "profiles/system.ini";
inline constexpr std::string_view kSettingsFile = "settings.ini";
inline constexpr std::string_view kUnfinishedFile = "unfinished";
inline constexpr std::string_view kServicesLogFile = "services.log";
inline constexpr std::string_view kTraceFile = "trace.log";
inline constexpr std::string_view kOldTraceFile = "trace.old";

inline constexpr unsigned kPrivateDirectoryMode = 0700;
inline constexpr unsigned kPrivateFileMode = 0600;

/// The application in the settings that holds the machine's name and code page.
inline constexpr std::string_view kMachineSettings = "Machine";

/// The host path of something in this process's machine.
std::string inMachine(std::string_view relative);

/// Whether a machine's or a share's name can serve as a file's name.
bool isPlainName(std::string_view name);

} // namespace lumaris::kernel

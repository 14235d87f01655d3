// The devices that a machine can have: simulated ones, each in a directory of the machine.
#pragma once

#include "platform/kernel/types.h"

#include <optional>
#include <string>
#include <string_view>

namespace lumaris::admin {

/// Lists the device by its driver's name for the machine and its desktop; a text after a failure.
std::optional<std::string> addDevice(std::string_view name);
/// The host directory of its simulator, or empty for an unknown name.
std::string deviceDirectoryOf(std::string_view name);
/// Lets every user of the desktop have the device of that desktop name and number; a text after a failure.
std::optional<std::string> enableOnDesktop(std::string_view name, u16 number);

} // namespace lumaris::admin

// The parameter records that users accepted in a scanner's settings dialog, kept in the machine's user
// profile so that the next scan, from the desktop or from SCAN, starts from them.
#pragma once

#include "platform/kernel/types.h"

#include <string>
#include <vector>

namespace lumaris::capture {

/// The parameter record that the user accepted last for the device; else the one kept for user 0, which
/// serves every user who has none of his own; else empty, for the driver's defaults.
std::vector<u8> keptSettings(const std::string& device, u16 userNumber);
bool keepSettings(const std::string& device, u16 userNumber, const std::vector<u8>& record);

} // namespace lumaris::capture

// The audio device driver: the device of the machine's table that audio/engine/driver_interface.h
// describes. It works in the opener's process, beside that process's adapter, and counts every open on the
// machine. What is written to it goes, in order, to the file devices/NAME/capture of the machine, NAME
// being the table's parameters or else the device's name.
#pragma once

#include "audio/engine/driver_interface.h"

#include <string_view>

namespace lumaris::audioadapter {

inline constexpr std::string_view kDriverModule = "AUDIO-DRIVER-SIM";
inline constexpr std::string_view kDriverName = audio::kDriverDevice;
inline constexpr std::string_view kCaptureFile = "capture";

} // namespace lumaris::audioadapter

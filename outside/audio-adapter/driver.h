// The audio device driver: the device of the machine's table that audio/engine/driver_interface.h
// describes. It works in the opener's process, beside that process's adapter, and counts every open on the
// machine. What is written to it goes at once, in order, to the file devices/NAME/capture of the machine,
// NAME being the table's parameters or else the device's name.
//
// It plays MIDI as a synthesizer would, in the machine's time: each asynchronous write, apart from the
// system's own volume messages, is one block of 100 ms, played after those before it. At a block's end
// the driver adds one to the block counter of the area it shares with its registered program and clears
// that program's semaphore. Command 3 drops what is still to be played; command 7 answers whether
// anything is.
//
// A test makes it fail through the machine's device faults ("RPT_AUD$ ASYNCWRITE", "RPT_AUD$ CONTROL 8D
// 40"), and stops its counter with the file devices/NAME/counter-stops, which holds how many more
// blocks it counts.
#pragma once

#include "audio/engine/driver_interface.h"

#include <string_view>

namespace lumaris::audioadapter {

inline constexpr std::string_view kDriverModule = "AUDIO-DRIVER-SIM";
inline constexpr std::string_view kDriverName = audio::kDriverDevice;
inline constexpr std::string_view kCaptureFile = "capture";
inline constexpr std::string_view kCounterStopsFile = "counter-stops";

} // namespace lumaris::audioadapter

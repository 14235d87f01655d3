// The page printer's stand-in: a device module that takes the printer's escape-record stream and prints
// each page as a sheet, a PBM file in `devices/NAME/out/` of the machine, renamed into place when whole.
// NAME is the device table's parameter text, or its name when that is empty; " nosheets" after it keeps
// the log alone (see simulator.h).
//
// When its directory's `cups` file names a CUPS queue, each sheet also goes to that queue as a job of its
// own, a one-page PDF at the sheet's size, and the tray keeps it for a number of days (the system profile's
// LM_PRINTER TRAY_DAYS, 7 when unset) beside a file NUMBER.printed that names the queue, the job and the
// time. A queue that is stopped, missing or refuses a sheet makes the printer not ready; the sheet then
// stays in the tray for good, with no such file.
//
// Of the conditions of its `fault` file, "not ready", "offline", "cancelled" and "jam" meet the next
// status query, "short" the next write, which then takes half of its bytes, and "slow" the next sheet for a
// queue, which waits 3 seconds before the queue is asked for its state.
#pragma once

#include "platform/kernel/types.h"

#include <string_view>

namespace lumaris::devices {

inline constexpr std::string_view kPagePrinterModule = "PAGE-PRINTER-SIM";
inline constexpr std::string_view kNoSheets = " nosheets";
inline constexpr const char* kTrayApplication = "LM_PRINTER";
inline constexpr const char* kTrayDaysKey = "TRAY_DAYS";
inline constexpr u32 kDefaultTrayDays = 7;
inline constexpr u32 kSheetDpi = 240;

/// Every paper source holds this paper, in pels at 240 per inch.
inline constexpr u32 kSheetWidth = 1890;
inline constexpr u32 kSheetHeight = 2712;

} // namespace lumaris::devices

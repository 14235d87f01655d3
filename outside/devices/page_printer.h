// The page printer's stand-in: a device module that takes the printer's escape-record stream and prints
// each page as a sheet, a PBM file in `devices/NAME/out/` of the machine, renamed into place when whole.
// NAME is the device table's parameter text, or its name when that is empty; " nosheets" after it keeps
// the log alone (see simulator.h).
//
// Of the conditions of its `fault` file, "not ready", "offline", "cancelled" and "jam" meet the next
// status query, and "short" the next write, which then takes half of its bytes.
#pragma once

#include "platform/kernel/types.h"

#include <string_view>

namespace lumaris::devices {

inline constexpr std::string_view kPagePrinterModule = "PAGE-PRINTER-SIM";
inline constexpr std::string_view kNoSheets = " nosheets";

/// Every paper source holds this paper, in pels at 240 per inch.
inline constexpr u32 kSheetWidth = 1890;
inline constexpr u32 kSheetHeight = 2712;

} // namespace lumaris::devices

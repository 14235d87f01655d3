// The page printer's stand-in: a device module that takes the printer's escape-record stream and prints
// each page as a sheet, a PBM file in `devices/NAME/out/` of the machine, renamed into place when whole.
// NAME is the device table's parameter text; " nosheets" after it keeps the log alone.
//
// `devices/NAME/log` gets every write's bytes and every control call. `devices/NAME/fault` names one
// condition that the next matching call meets, once: "not ready", "offline", "cancelled" or "check" (the
// next status query) or "short" (the next write takes half of its bytes).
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

// The photo scanner's parameter record, 57 bytes: the interface's first 44, then the area in tenths of an
// inch, the unit the dialog shows, a resolution code and a colour flag. Numbers are little-endian.
#pragma once

#include "drivers/common/scan_interface.h"

#include <array>

namespace lumaris::drivers::photo {

inline constexpr u16 kParmSize = 57;

namespace field {
inline constexpr size_t kCallersFirstWord = 2;
inline constexpr size_t kLeft = 44;
inline constexpr size_t kTop = 46;
inline constexpr size_t kWidth = 48;
inline constexpr size_t kHeight = 50;
inline constexpr size_t kUnit = 52;
inline constexpr size_t kResolution = 54;
inline constexpr size_t kColour = 56;
} // namespace field

/// The dots per inch of resolution codes 0, 1 and 2.
inline constexpr std::array<u32, 3> kResolutions{500, 250, 125};

} // namespace lumaris::drivers::photo

// The GPIB scanner's parameter record: the member's fields after the interface's first 44 bytes, and the
// values that the driver and its dialog both know. Numbers are little-endian.
#pragma once

#include "drivers/common/scan_interface.h"

#include <array>

namespace lumaris::drivers::gpib {

inline constexpr u16 kParmSize = 72;

namespace field {
inline constexpr size_t kXResolution = 44;
inline constexpr size_t kYResolution = 46;
inline constexpr size_t kLeft = 48; ///< 1/25 inch, like the three after it
inline constexpr size_t kTop = 52;
inline constexpr size_t kWidth = 56;
inline constexpr size_t kHeight = 60;
inline constexpr size_t kPixelType = 64;
inline constexpr size_t kBits = 65;
inline constexpr size_t kSharpness = 66;
inline constexpr size_t kPolarity = 67;
inline constexpr size_t kPaper = 68;
inline constexpr size_t kAreaMode = 69;
inline constexpr size_t kUnit = 70;
} // namespace field

enum PixelType : u8 { kColour = 1, kGrey = 3, kBilevel = 4 };
enum AreaMode : u8 { kStandardPaper = 1, kUserArea = 2 };

/// The resolutions in the order of their commands D1 to D5.
inline constexpr std::array<u16, 5> kResolutions{300, 200, 150, 100, 75};
inline constexpr u32 kUnitsPerInch = 25;

inline u32 read32(const u8* record, size_t at)
{
    return u32{read16(record, at)} | u32{read16(record, at + 2)} << 16;
}

inline void write32(u8* record, size_t at, u32 value)
{
    write16(record, at, static_cast<u16>(value));
    write16(record, at + 2, static_cast<u16>(value >> 16));
}

} // namespace lumaris::drivers::gpib

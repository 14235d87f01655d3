// The page scanner's parameter record: 384 bytes, of which offsets 44 to 371 are the window block that
// the scanner takes as it stands (numbers big-endian), and the rest the driver's own (little-endian).
// These routines only read and change a record; nothing here touches the scanner.
#pragma once

#include "drivers/common/scan_interface.h"

#include <span>

namespace lumaris::drivers::page {

inline constexpr u16 kParmSize = 384;
inline constexpr size_t kWindowStart = 44;
inline constexpr size_t kWindowEnd = 372;
inline constexpr size_t kWindowSize = kWindowEnd - kWindowStart;

/// Record offsets.
namespace field {
inline constexpr size_t kDescriptorLength = 50;
inline constexpr size_t kXResolution = 54;
inline constexpr size_t kYResolution = 56;
inline constexpr size_t kLeft = 58;
inline constexpr size_t kTop = 62;
inline constexpr size_t kWidth = 66;
inline constexpr size_t kLength = 70;
inline constexpr size_t kBrightness = 74;
inline constexpr size_t kThreshold = 75;
inline constexpr size_t kContrast = 76;
inline constexpr size_t kComposition = 77;
inline constexpr size_t kBits = 78;
inline constexpr size_t kHalftone = 79;
inline constexpr size_t kPadding = 81;
inline constexpr size_t kBitOrder = 82;
inline constexpr size_t kCompression = 84;
inline constexpr size_t kVendor = 94;
inline constexpr size_t kVendorClearedEnd = 362;
inline constexpr size_t kAreaLeft = 372; ///< tenths of an inch, like the three after it
inline constexpr size_t kAreaTop = 374;
inline constexpr size_t kAreaWidth = 376;
inline constexpr size_t kAreaHeight = 378;
inline constexpr size_t kUnit = 380;
inline constexpr size_t kFeederMode = 382;
inline constexpr size_t kBilevelCompression = 383;
} // namespace field

enum class Composition : u8 { LineArt = 0, Halftone = 1, Grey = 2 };
/// The window's compression types.
enum class WindowCompression : u8 {
    None = 0,
    Group3OneDimensional = 1,
    Group3TwoDimensional = 2,
    Group4 = 3
};
enum class FeederMode : u8 { None = 0, ModeOne = 1, ModeTwo = 2 };

using Record = std::span<u8, kParmSize>;
using ConstRecord = std::span<const u8, kParmSize>;

u32 readBig(ConstRecord record, size_t offset, size_t width);
void writeBig(Record record, size_t offset, size_t width, u32 value);
u16 readLittle(ConstRecord record, size_t offset);
void writeLittle(Record record, size_t offset, u16 value);

void fillDefaults(Record record);

bool isResolution(u32 dpi);
u16 toNumber16(ScanCompression compression);

/// What a refused change answers; Ok when it was made.
enum class SetOutcome : u8 { Ok, BadValue, UnknownId };

/// `value` is the caller's, in memory; the record is left as it was on a refusal.
SetOutcome setParameter(Record record, ParmId id, const void* value);
/// False for an unknown id.
bool queryParameter(ConstRecord record, ParmId id, void* value);

} // namespace lumaris::drivers::page

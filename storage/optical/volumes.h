// How the optical library's device manager reads a volume, counts time and reads its settings. Any
// thread may call these.
#pragma once

#include "platform/kernel/bytes.h"
#include "platform/kernel/clock.h"

#include <optional>
#include <string>

namespace lumaris::optical {

/// Seconds between promotions of a waiting request, when the parameters do not say.
inline constexpr u16 kDefaultAgingSeconds = 240;

/// What the two named values of a volume's directory say of it.
struct VolumeAttributes {
    u32 capacityKb = 0;
    u32 freeKb = 0;
    u32 number = 0;
    u16 state = 0; ///< 2, 4 or 6
    u16 secondWord = 0;
    u32 value = 0;
    std::string label; ///< empty when the volume's is 12 characters or more
    bool libraryFlag = false;
    u16 driveLimit = 0;
};

/// Nothing when either value is too short to hold its fields.
std::optional<VolumeAttributes> readAttributes(Bytes volumeInfo, Bytes libraryInfo);

/// The aging interval that a manager's parameter text sets: empty, or blanks, a number of at most six
/// digits from 1 to 65535 and blanks. Nothing when it is anything else.
std::optional<u16> agingInterval(std::string_view parameters);

/// Seconds on a count that wraps with the 16-bit day number; only differences of it mean anything.
u32 secondsOf(const kernel::DateTime& time);

/// A volume number as the operator sees it: eight upper-case hexadecimal digits, a colon after four.
std::string numberText(u32 number);

} // namespace lumaris::optical

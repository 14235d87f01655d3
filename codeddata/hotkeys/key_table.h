// The names of the keys that a hot key may be, with what a key event must carry to be that key.
#pragma once

#include "platform/kernel/types.h"

#include <span>
#include <string_view>

namespace lumaris::coded {

inline constexpr u16 kAnyCode = 0xFFFF;

/// The state of a key event: the sum of these for the keys held.
inline constexpr u8 kShiftState = 1;
inline constexpr u8 kCtrlState = 2;
inline constexpr u8 kAltState = 4;

struct KeyRow {
    char name[6]; ///< up to five characters
    u16 scanCode;
    u16 character;
    u8 state; ///< what the event's state must give under the mask
    u8 mask;
};

std::span<const KeyRow> keyTable();

/// The row's index, or -1 for a name that is not there. The whole name must match.
int findKey(std::string_view name);

/// Whether an event of that scan code, character and state is the row's key.
bool matches(const KeyRow& row, u16 scanCode, u16 character, u8 state);

} // namespace lumaris::coded

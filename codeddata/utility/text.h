// Comparing and changing the case of names as the coded-data programs do: in the current code page, and
// with wildcards where a user gave a pattern. Any thread may call.
#pragma once

#include "platform/kernel/types.h"

#include <string>
#include <string_view>

namespace lumaris::coded {

/// Comparison modes, as bits.
inline constexpr u16 kCompareLength = 1;
inline constexpr u16 kIgnoreCase = 2;
/// '*' matches all the rest, '?' any one character but not the end.
inline constexpr u16 kWildcards = 4;
inline constexpr u16 kCollate = 8;

/// Negative, zero or positive. `length` counts only with kCompareLength.
int compareText(std::string_view a, std::string_view b, u16 mode, size_t length = 0);

/// The names are matched with kIgnoreCase, and with kWildcards when `wildcards`.
inline u16 matchMode(bool wildcards)
{
    return wildcards ? kIgnoreCase | kWildcards : kIgnoreCase;
}

std::string upperText(std::string_view text);
/// Blanks removed at both ends, then upper case.
std::string trimUpper(std::string_view text);

} // namespace lumaris::coded

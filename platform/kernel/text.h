// Plain helpers for texts of bytes. Only A to Z have a case here; national text is in code_page.h.
#pragma once

#include "platform/kernel/types.h"

#include <charconv>
#include <optional>
#include <string>
#include <vector>

namespace lumaris {

std::string upperAscii(std::string_view text);
std::string lowerAscii(std::string_view text);
bool equalsIgnoringCase(std::string_view a, std::string_view b);

/// Without the blanks, tabs and line ends at either end.
std::string_view trimmed(std::string_view text);
/// The pieces between separators, empty ones included.
std::vector<std::string_view> splitText(std::string_view text, char separator);

/// printf into a string.
[[gnu::format(printf, 1, 2)]] std::string formatText(const char* format, ...);

/// Copies as much as fits, always with a NUL, and zeroes the rest. Answers whether all of it fitted.
bool copyText(std::span<char> target, std::string_view text);
/// The text in a field of fixed size, which need not hold a NUL.
std::string_view fieldText(std::span<const char> field);

/// The number that the whole text spells, if it fits the type.
template <typename Integer>
std::optional<Integer> parseNumber(std::string_view text, int base = 10)
{
    Integer value{};
    const char* end = text.data() + text.size();
    const auto parsed = std::from_chars(text.data(), end, value, base);
    if (parsed.ec != std::errc{} || parsed.ptr != end)
        return std::nullopt;
    return value;
}

} // namespace lumaris

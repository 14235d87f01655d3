/*
 * Changes, compares, cuts up and formats byte texts without regard to the locale. The case
 * functions share one mapping for A to Z, so bytes of national characters pass through unchanged.
 * Trimming, splitting and reading a field return views into the caller's text, which must outlive
 * them.
 */
#include "platform/kernel/text.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace lumaris {
namespace {

char upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string mapped(std::string_view text, char (*map)(char))
{
    std::string result{text};
    std::transform(result.begin(), result.end(), result.begin(), map);
    return result;
}

} // namespace

std::string upperAscii(std::string_view text)
{
    return mapped(text, upper);
}

std::string lowerAscii(std::string_view text)
{
    return mapped(text, lower);
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return upper(x) == upper(y); });
}

std::string_view trimmed(std::string_view text)
{
    constexpr std::string_view kSpace = " \t\r\n";
    const size_t first = text.find_first_not_of(kSpace);
    // Text of nothing but space has no first character to keep, and the subtraction below would
    // make no sense.
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

std::vector<std::string_view> splitText(std::string_view text, char separator)
{
    std::vector<std::string_view> pieces;
    for (size_t end = text.find(separator); end != std::string_view::npos; end = text.find(separator)) {
        pieces.push_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    // What follows the last separator is a piece too, even if empty: "a,,b" gives three pieces,
    // and an empty text gives one.
    pieces.push_back(text);
    return pieces;
}

std::string formatText(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    // The first pass only measures. It uses up the arguments, so they are started anew for the
    // second.
    const int length = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);

    // A negative length reports a format error and gives an empty text.
    std::string text(static_cast<size_t>(std::max(length, 0)), '\0');
    va_start(arguments, format);
    // The extra one is for the NUL, which lands on the string's own terminator.
    std::vsnprintf(text.data(), text.size() + 1, format, arguments);
    va_end(arguments);
    return text;
}

bool copyText(std::span<char> target, std::string_view text)
{
    if (target.empty())
        return false;
    // One place is kept for the NUL: "abcd" into four bytes leaves "abc" and answers false.
    const size_t length = std::min(text.size(), target.size() - 1);
    std::fill(std::copy_n(text.begin(), length, target.begin()), target.end(), '\0');
    return length == text.size();
}

std::string_view fieldText(std::span<const char> field)
{
    const std::string_view whole{field.data(), field.size()};
    // Without a NUL the search gives npos, and the whole field is the text.
    return whole.substr(0, whole.find('\0'));
}

} // namespace lumaris

#include "codeddata/utility/national.h"

#include "platform/kernel/country.h"
#include "platform/kernel/text.h"

#include <cstdio>
#include <tuple>
#include <vector>

namespace lumaris::coded {
namespace {

/// Parses unsigned numbers joined by the separator, with nothing after them but what `rest` takes.
std::vector<unsigned> numbersOf(std::string_view text, char separator, std::string_view& rest)
{
    std::vector<unsigned> numbers;
    size_t at = 0;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) != 0) {
        unsigned value = 0;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) != 0 && value < 100000)
            value = value * 10 + static_cast<unsigned>(text[at++] - '0');
        numbers.push_back(value);
        if (at < text.size() && text[at] == separator && at + 1 < text.size() &&
            std::isdigit(static_cast<unsigned char>(text[at + 1])) != 0)
            ++at;
        else
            break;
    }
    rest = text.substr(at);
    return numbers;
}

std::string formatTriple(const char* format, unsigned a, unsigned b, unsigned c)
{
    char text[32];
    std::snprintf(text, sizeof(text), format, a, b, c);
    return text;
}

} // namespace

std::optional<std::string> normaliseDate(std::string_view text)
{
    const kernel::Country country = kernel::country();
    std::string_view rest;
    const std::vector<unsigned> numbers = numbersOf(trimmed(text), country.dateSeparator, rest);
    if (numbers.size() != 3 || !rest.empty())
        return std::nullopt;
    unsigned month = numbers[0];
    unsigned day = numbers[1];
    unsigned year = numbers[2];
    if (country.dateOrder == kernel::DateOrder::DayMonthYear)
        std::tie(day, month, year) = std::tuple{numbers[0], numbers[1], numbers[2]};
    else if (country.dateOrder == kernel::DateOrder::YearMonthDay)
        std::tie(year, month, day) = std::tuple{numbers[0], numbers[1], numbers[2]};
    if (year < 100)
        year += 1900;
    if (month > 99 || day > 99 || year > 9999)
        return std::nullopt;
    return formatTriple("%02u/%02u/%04u", month, day, year);
}

std::optional<std::string> normaliseTime(std::string_view text)
{
    const kernel::Country country = kernel::country();
    std::string_view rest;
    std::vector<unsigned> numbers = numbersOf(trimmed(text), country.timeSeparator, rest);
    rest = trimmed(rest);
    if (numbers.size() < 2 || numbers.size() > 3)
        return std::nullopt;
    if (!country.uses24Hours && !rest.empty()) {
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(rest[0])));
        if (letter != 'A' && letter != 'P')
            return std::nullopt;
        // 12 o'clock is the first hour of its half of the day; any other hour is taken as written, and a
        // P adds the twelve hours of the morning to it.
        if (numbers[0] == 12)
            numbers[0] = letter == 'P' ? 12 : 0;
        else if (letter == 'P')
            numbers[0] += 12;
        rest = trimmed(rest.substr(1).starts_with('M') || rest.substr(1).starts_with('m') ? rest.substr(2)
                                                                                          : rest.substr(1));
    }
    if (!rest.empty())
        return std::nullopt;
    numbers.resize(3, 0);
    if (numbers[0] > 99 || numbers[1] > 99 || numbers[2] > 99)
        return std::nullopt;
    return formatTriple("%02u:%02u:%02u", numbers[0], numbers[1], numbers[2]);
}

} // namespace lumaris::coded

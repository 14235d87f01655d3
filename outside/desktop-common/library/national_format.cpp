#include "outside/desktop-common/library/national_format.h"

#include "outside/desktop-common/text.h"
#include "platform/kernel/text.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <vector>

namespace lumaris::qortlib {
namespace {

constexpr u16 kCentury = 100;
constexpr u16 kLastYear = 9999;
constexpr u16 kNoon = 12;
constexpr u16 kHoursPerDay = 24;
constexpr u16 kSixty = 60;
constexpr std::size_t kDigitsPerGroup = 3;

bool allDigits(std::string_view text)
{
    return std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

std::string padded(u16 number, std::size_t width)
{
    std::string text = std::to_string(number);
    text.insert(0, width - std::min(width, text.size()), '0');
    return text;
}

/// The numbers between the separators; none at all if anything else stands there.
std::vector<u16> splitNumbers(std::string_view text, std::string_view separator)
{
    std::vector<u16> numbers;
    for (const std::string_view part : tokensOf(trimmed(text), separator)) {
        const auto number = parseNumber<u16>(part);
        if (!number)
            return {};
        numbers.push_back(*number);
    }
    return numbers;
}

/// Where year, month and day stand among a date's three parts.
struct DatePlaces {
    std::size_t year;
    std::size_t month;
    std::size_t day;
};

DatePlaces placesOf(kernel::DateOrder order)
{
    if (order == kernel::DateOrder::MonthDayYear)
        return {.year = 2, .month = 0, .day = 1};
    if (order == kernel::DateOrder::DayMonthYear)
        return {.year = 2, .month = 1, .day = 0};
    return {.year = 0, .month = 1, .day = 2};
}

std::string joinDate(std::string_view year, std::string_view month, std::string_view day,
                     const NationalSettings& settings)
{
    const DatePlaces places = placesOf(settings.dateOrder);
    std::array<std::string, 3> parts;
    parts[places.year] = year;
    parts[places.month] = month;
    parts[places.day] = day;
    return parts[0] + settings.dateSeparator + parts[1] + settings.dateSeparator + parts[2];
}

bool exists(CalendarDate date)
{
    using namespace std::chrono;
    const bool representable = date.year <= kLastYear && date.month <= UINT8_MAX && date.day <= UINT8_MAX;
    return representable && year_month_day{year{date.year}, month{date.month}, day{date.day}}.ok();
}

bool exists(ClockTime time)
{
    return time.hours < kHoursPerDay && time.minutes < kSixty && time.seconds < kSixty;
}

/// The text that marks one half of the day, or an empty one where no text could be read back.
std::string_view halfDayText(bool afternoon, const NationalSettings& settings)
{
    if (settings.hourFormat != HourFormat::Twelve || settings.morningText.empty())
        return {};
    if (!afternoon)
        return settings.morningText;
    return settings.afternoonText.ends_with(settings.morningText) ? std::string_view{}
                                                                  : settings.afternoonText;
}

bool cutSuffix(std::string& text, std::string_view suffix)
{
    if (suffix.empty() || !text.ends_with(suffix))
        return false;
    text.resize(text.size() - suffix.size());
    return true;
}

/// A misplaced separator is refused, since "1.5" for "1,5" must never become 15.
std::optional<std::string> ungroup(std::string_view text, std::string_view separator)
{
    const std::size_t first = separator.empty() ? std::string_view::npos : text.find(separator);
    if (first == 0)
        return std::nullopt;

    std::string digits{text.substr(0, first)};
    text.remove_prefix(digits.size());
    while (!text.empty()) {
        if (!text.starts_with(separator) || text.size() < separator.size() + kDigitsPerGroup)
            return std::nullopt;
        digits += text.substr(separator.size(), kDigitsPerGroup);
        text.remove_prefix(separator.size() + kDigitsPerGroup);
    }
    return allDigits(digits) ? std::optional{digits} : std::nullopt;
}

std::optional<std::string> plainNumber(std::string_view text, std::string_view thousands,
                                       std::string_view decimal)
{
    text = trimmed(text);
    std::string plain = text.starts_with('-') ? "-" : "";
    if (text.starts_with('-') || text.starts_with('+'))
        text.remove_prefix(1);

    const std::size_t point = decimal.empty() ? std::string_view::npos : text.find(decimal);
    const auto whole = ungroup(text.substr(0, point), thousands);
    const std::string_view fraction =
        point == std::string_view::npos ? "" : text.substr(point + decimal.size());
    if (!whole || !allDigits(fraction) || (whole->empty() && fraction.empty()))
        return std::nullopt;

    plain += *whole;
    if (!fraction.empty())
        plain.append(".").append(fraction);
    return plain;
}

} // namespace

std::optional<CalendarDate> parseDate(std::string_view text, const NationalSettings& settings,
                                      u16 presentYear)
{
    const std::vector<u16> parts = splitNumbers(text, settings.dateSeparator);
    if (parts.size() != 3)
        return std::nullopt;

    const DatePlaces places = placesOf(settings.dateOrder);
    CalendarDate date{parts[places.year], parts[places.month], parts[places.day]};
    if (date.year < kCentury)
        date.year += presentYear - presentYear % kCentury;
    return exists(date) ? std::optional{date} : std::nullopt;
}

std::optional<std::string> formatDate(CalendarDate date, const NationalSettings& settings)
{
    // A year below 100 would be read back as one of the present century.
    if (!exists(date) || date.year < kCentury)
        return std::nullopt;
    return joinDate(padded(date.year, 4), padded(date.month, 2), padded(date.day, 2), settings);
}

std::string dateSample(const NationalSettings& settings)
{
    return joinDate("YYYY", "MM", "DD", settings);
}

std::optional<ClockTime> parseTime(std::string_view text, const NationalSettings& settings)
{
    std::string clock = upperAscii(trimmed(text));
    const bool morning = cutSuffix(clock, halfDayText(false, settings));
    const bool afternoon = !morning && cutSuffix(clock, halfDayText(true, settings));

    const std::vector<u16> parts = splitNumbers(clock, settings.timeSeparator);
    if (parts.size() != 2 && parts.size() != 3)
        return std::nullopt;

    ClockTime time{parts[0], parts[1], parts.size() == 3 ? parts[2] : u16{0}};
    if (morning || afternoon) {
        if (time.hours == 0 || time.hours > kNoon)
            return std::nullopt;
        time.hours = time.hours % kNoon + (afternoon ? kNoon : 0);
    }
    return exists(time) ? std::optional{time} : std::nullopt;
}

std::optional<std::string> formatTime(ClockTime time, const NationalSettings& settings)
{
    if (!exists(time))
        return std::nullopt;

    const std::string rest =
        settings.timeSeparator + padded(time.minutes, 2) + settings.timeSeparator + padded(time.seconds, 2);
    const std::string_view half = halfDayText(time.hours >= kNoon, settings);
    if (half.empty())
        return padded(time.hours, 2) + rest;

    std::string text = std::to_string((time.hours + kNoon - 1) % kNoon + 1) + rest;
    if (text.size() + half.size() < kTimeTextLength)
        text += ' ';
    return text.append(half);
}

std::string timeSample(const NationalSettings& settings)
{
    std::string sample = "HH" + settings.timeSeparator + "MM" + settings.timeSeparator + "SS";
    if (const std::string_view morning = halfDayText(false, settings); !morning.empty())
        sample.append(" ").append(morning);
    if (const std::string_view afternoon = halfDayText(true, settings); !afternoon.empty())
        sample.append("/").append(afternoon);
    return sample;
}

std::optional<std::string> parseInteger(std::string_view text, const NationalSettings& settings)
{
    return plainNumber(text, settings.thousandsSeparator, {});
}

std::optional<std::string> parseReal(std::string_view text, const NationalSettings& settings)
{
    return plainNumber(text, settings.thousandsSeparator, settings.decimalSeparator);
}

std::string formatReal(std::string_view plain, const NationalSettings& settings)
{
    std::string text{plain};
    if (const std::size_t point = text.find('.'); point != std::string::npos)
        text.replace(point, 1, settings.decimalSeparator);
    return text;
}

} // namespace lumaris::qortlib

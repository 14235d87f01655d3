#include "outside/desktop-common/library/national_format.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/text.h"

namespace lumaris {
namespace {

constexpr size_t kNumberSeparatorLength = 7;
constexpr size_t kPartSeparatorLength = 1;
constexpr size_t kHalfDayTextLength = 3;

bool handOut(const std::optional<std::string>& formatted, std::string& text)
{
    text = formatted.value_or("");
    return formatted.has_value();
}

} // namespace

NationalSettings qortlib::nationalSettings()
{
    const kernel::Profile profile = kernel::Profile::user();
    const auto text = [&](std::string_view key, std::string_view fallback, size_t length) {
        return profile.readText(kernel::kNationalApplication, key, fallback).substr(0, length);
    };
    const auto number = [&](std::string_view key, i32 fallback) {
        return parseNumber<i32>(trimmed(profile.readText(kernel::kNationalApplication, key)))
            .value_or(fallback);
    };

    const NationalSettings defaults;
    const u32 order = std::min<u32>(number("iDate", 0), toNumber(kernel::DateOrder::YearMonthDay));
    return {.decimalSeparator = text("sDecimal", defaults.decimalSeparator, kNumberSeparatorLength),
            .thousandsSeparator = text("sThousand", defaults.thousandsSeparator, kNumberSeparatorLength),
            .dateOrder = static_cast<kernel::DateOrder>(order),
            .dateSeparator = text("sDate", defaults.dateSeparator, kPartSeparatorLength),
            .morningText = upperAscii(text("s1159", defaults.morningText, kHalfDayTextLength)),
            .afternoonText = upperAscii(text("s2359", defaults.afternoonText, kHalfDayTextLength)),
            .hourFormat = static_cast<HourFormat>(number("iTime", 0)),
            .timeSeparator = text("sTime", defaults.timeSeparator, kPartSeparatorLength),
            .country = number("iCountry", defaults.country)};
}

void LibQueryNationalSettings(NationalSettings& settings)
{
    settings = qortlib::nationalSettings();
}

bool LibQueryDateText(std::string& text)
{
    const kernel::DateTime now = kernel::localTime();
    return LibFormatDate({now.year, now.month, now.day}, text);
}

bool LibQueryTimeText(std::string& text)
{
    const kernel::DateTime now = kernel::localTime();
    return LibFormatTime({now.hour, now.minute, now.second}, text);
}

bool LibParseDate(std::string_view text, CalendarDate& date)
{
    const auto parsed = qortlib::parseDate(text, qortlib::nationalSettings(), kernel::localTime().year);
    date = parsed.value_or(CalendarDate{});
    return parsed.has_value();
}

bool LibParseTime(std::string_view text, ClockTime& time)
{
    const auto parsed = qortlib::parseTime(text, qortlib::nationalSettings());
    time = parsed.value_or(ClockTime{});
    return parsed.has_value();
}

bool LibFormatDate(CalendarDate date, std::string& text)
{
    return handOut(qortlib::formatDate(date, qortlib::nationalSettings()), text);
}

bool LibFormatTime(ClockTime time, std::string& text)
{
    return handOut(qortlib::formatTime(time, qortlib::nationalSettings()), text);
}

void LibDateFormatSample(std::string& text)
{
    text = qortlib::dateSample(qortlib::nationalSettings());
}

void LibTimeFormatSample(std::string& text)
{
    text = qortlib::timeSample(qortlib::nationalSettings());
}

} // namespace lumaris

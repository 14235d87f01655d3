// Dates, times and numbers as the user's country writes them. The settings are those of the user
// profile's SH_National section, read afresh by every call. Any thread may call.
#pragma once

#include "platform/kernel/country.h"

#include <string>
#include <string_view>

namespace lumaris {

/// The setting may hold other values; they count as the 24-hour clock here.
enum class HourFormat : i32 { Twelve = 0, TwentyFour = 1 };

struct NationalSettings {
    std::string decimalSeparator = ".";
    std::string thousandsSeparator = ",";
    kernel::DateOrder dateOrder = kernel::DateOrder::MonthDayYear;
    std::string dateSeparator = "-";
    std::string morningText = "AM"; ///< In upper case, as is the afternoon's.
    std::string afternoonText = "AM";
    HourFormat hourFormat = HourFormat::Twelve;
    std::string timeSeparator = ":";
    i32 country = 1;
};

struct CalendarDate {
    u16 year = 0;
    u16 month = 0;
    u16 day = 0;

    auto operator<=>(const CalendarDate&) const = default; // NOLINT(modernize-use-nullptr)
};

struct ClockTime {
    u16 hours = 0;
    u16 minutes = 0;
    u16 seconds = 0;

    auto operator<=>(const ClockTime&) const = default; // NOLINT(modernize-use-nullptr)
};

/// No formatted date or time is longer.
inline constexpr u16 kDateTextLength = 10;
inline constexpr u16 kTimeTextLength = 11;

extern "C" {

void LibQueryNationalSettings(NationalSettings& settings);

/// Today and now.
bool LibQueryDateText(std::string& text);
bool LibQueryTimeText(std::string& text);

/// A year below 100 lies in the present century. Seconds may be left out.
bool LibParseDate(std::string_view text, CalendarDate& date);
bool LibParseTime(std::string_view text, ClockTime& time);

/// False for a day or a time that does not exist. The parsers accept whatever these produce.
bool LibFormatDate(CalendarDate date, std::string& text);
bool LibFormatTime(ClockTime time, std::string& text);

/// What to type, such as "MM-DD-YYYY".
void LibDateFormatSample(std::string& text);
void LibTimeFormatSample(std::string& text);

} // extern "C"

} // namespace lumaris

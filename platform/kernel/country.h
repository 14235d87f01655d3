// How dates, times and numbers are written here: the SH_National values of the user profile.
#pragma once

#include "platform/kernel/types.h"

#include <string>

namespace lumaris::kernel {

inline constexpr std::string_view kNationalApplication = "SH_National";

enum class DateOrder : u8 { MonthDayYear = 0, DayMonthYear = 1, YearMonthDay = 2 };

struct Country {
    DateOrder dateOrder = DateOrder::MonthDayYear;
    char dateSeparator = '-';
    char timeSeparator = ':';
    char decimalSeparator = '.';
    char thousandsSeparator = ',';
    bool uses24Hours = false;
    std::string morningText = "AM";
    std::string afternoonText = "AM"; ///< installation sets "PM"
};

/// As the profile has it now. Any thread may ask.
Country country();

} // namespace lumaris::kernel

/*
 * Builds a Country from the user profile's national settings, read afresh at each call, with the
 * defaults of Country standing in for missing text.
 */
#include "platform/kernel/country.h"

#include "platform/kernel/profile.h"
#include "platform/kernel/text.h"

#include <algorithm>

namespace lumaris::kernel {

Country country()
{
    const Profile profile = Profile::user();
    const auto character = [&](std::string_view key, char fallback) {
        const std::string text = profile.readText(kNationalApplication, key);
        return text.empty() ? fallback : text.front();
    };
    const auto number = [&](std::string_view key) {
        // Missing or malformed text counts as 0, which is month-day-year for iDate and the 12-hour
        // clock for iTime. A number beyond the last order is clamped before the cast: an iDate of
        // 7 becomes 2, YearMonthDay.
        return parseNumber<u32>(profile.readText(kNationalApplication, key)).value_or(0);
    };

    const Country usual;
    return {
        .dateOrder =
            static_cast<DateOrder>(std::min<u32>(number("iDate"), toNumber(DateOrder::YearMonthDay))),
        .dateSeparator = character("sDate", usual.dateSeparator),
        .timeSeparator = character("sTime", usual.timeSeparator),
        .decimalSeparator = character("sDecimal", usual.decimalSeparator),
        .thousandsSeparator = character("sThousand", usual.thousandsSeparator),
        .uses24Hours = number("iTime") != 0,
        .morningText = profile.readText(kNationalApplication, "s1159", usual.morningText),
        .afternoonText = profile.readText(kNationalApplication, "s2359", usual.afternoonText),
    };
}

} // namespace lumaris::kernel

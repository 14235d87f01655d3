// Dates, times and numbers to and from the texts of given national settings. Any thread may call.
//
// Whatever a formatter produces, the matching parser turns back into the same value, because a
// form saves every field again as it was shown.
#pragma once

#include "outside/desktop-common/national.h"

#include <optional>

namespace lumaris::qortlib {

/// As the user profile has them now.
NationalSettings nationalSettings();

std::optional<CalendarDate> parseDate(std::string_view text, const NationalSettings& settings,
                                      u16 presentYear);
std::optional<std::string> formatDate(CalendarDate date, const NationalSettings& settings);
std::string dateSample(const NationalSettings& settings);

std::optional<ClockTime> parseTime(std::string_view text, const NationalSettings& settings);
std::optional<std::string> formatTime(ClockTime time, const NationalSettings& settings);
std::string timeSample(const NationalSettings& settings);

/// The plain form of a typed number: "-" or no sign, digits, and for a real perhaps "." and more.
std::optional<std::string> parseInteger(std::string_view text, const NationalSettings& settings);
std::optional<std::string> parseReal(std::string_view text, const NationalSettings& settings);

/// Digits are not grouped, so that the longest stored number still fits its field.
std::string formatReal(std::string_view plain, const NationalSettings& settings);

} // namespace lumaris::qortlib

// Dates and times as a user of this country types them, made into the fixed forms that the item
// manager stores. Any thread may call.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumaris::coded {

/// "MM/DD/YYYY" from a date in the country's order and separator. A year below 100 is one of the 1900s.
std::optional<std::string> normaliseDate(std::string_view text);
/// "HH:MM:SS" from a time in the country's style; in a 12-hour country, A or P after the numbers.
std::optional<std::string> normaliseTime(std::string_view text);

} // namespace lumaris::coded

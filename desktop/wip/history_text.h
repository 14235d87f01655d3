// How an item's history, as the item manager lists it, becomes the text of its activity log. Plain code.
#pragma once

#include <string>
#include <string_view>

namespace lumaris::wip {

/// The longest text that a log shows; a longer history shows its end, from the first whole line on.
inline constexpr size_t kLongestLogText = 65'535;

/// `raw` holds lines that each end with a NUL, and an empty line after the last. Gives them with line
/// feeds between; `noHistory` stands in for an empty list.
std::string historyText(std::string_view raw, std::string_view noHistory);

} // namespace lumaris::wip

// A text document's pages as the receiver gets them: bilevel at 200 pels an inch, each a one-page TIFF
// coded T.6. Any thread may call.
#pragma once

#include "platform/kernel/types.h"

#include <array>
#include <string_view>
#include <vector>

namespace lumaris::faxmodem {

/// The words that a page's start carries: width, vertical and horizontal resolution, rows.
inline constexpr std::array<u16, 4> kTextPageWords{1728, 200, 200, 2200};

/// At least one page, also for an empty text. Lines end with LF; a long one wraps at the margin.
std::vector<std::vector<u8>> textPages(std::string_view text);

} // namespace lumaris::faxmodem

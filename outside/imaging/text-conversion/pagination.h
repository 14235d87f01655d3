// Breaks the bytes of a text file into pages of lines. Any thread may call.
#pragma once

#include <string>
#include <vector>

namespace lumaris::imaging {

// In UTF-8, none longer than a text page is wide.
using PageOfLines = std::vector<std::string>;

// There is always a first page. text_conversion.h has the rules.
std::vector<PageOfLines> paginate(std::string_view file);

} // namespace lumaris::imaging

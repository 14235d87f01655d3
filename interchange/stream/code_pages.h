// Texts between the machine's code page 850, in which list and index files are written, and code page 500,
// in which the stream holds every string. Any thread may call these.
#pragma once

#include <string>
#include <string_view>

namespace lumaris::interchange {

/// A line end is written as 0x0A; a character that code page 500 lacks becomes its question mark.
std::string toStreamText(std::string_view text);
/// Both 0x0A and code page 500's own line end 0x25 give a line end.
std::string fromStreamText(std::string_view text);

} // namespace lumaris::interchange

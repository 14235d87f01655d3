// The names that pages and documents give to overlays: OVL and five digits, in EBCDIC. A pure function.
#pragma once

#include "pages/page/records.h"

#include <string>

namespace lumaris::pages {

inline constexpr u32 kLargestOverlayNumber = 99'999;

inline std::string overlayName(u32 number)
{
    constexpr std::string_view kPrefix = "\xD6\xE5\xD3";
    constexpr u8 kZero = 0xF0;

    std::string name{kPrefix};
    name.resize(kNameLength);
    for (size_t place = kNameLength; place > kPrefix.size(); --place, number /= 10)
        name[place - 1] = static_cast<char>(kZero + number % 10);
    return name;
}

} // namespace lumaris::pages

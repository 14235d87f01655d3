// Text pages are set at a fixed pitch, so what counts in them is characters, not bytes.
#pragma once

#include <string_view>
#include <vector>

namespace lumaris::imaging {

inline std::vector<std::string_view> charactersOf(std::string_view utf8)
{
    const auto continues = [utf8](std::size_t at) { return at < utf8.size() && (utf8[at] & 0xC0) == 0x80; };
    std::vector<std::string_view> characters;
    for (std::size_t start = 0; start < utf8.size(); start += characters.back().size()) {
        std::size_t end = start + 1;
        while (continues(end))
            ++end;
        characters.push_back(utf8.substr(start, end - start));
    }
    return characters;
}

} // namespace lumaris::imaging

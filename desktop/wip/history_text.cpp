#include "desktop/wip/history_text.h"

namespace lumaris::wip {

std::string historyText(std::string_view raw, std::string_view noHistory)
{
    if (raw.size() > kLongestLogText) {
        // The offset is the length less 64 KiB, so that the shown part ends one byte before the end.
        raw = raw.substr(raw.size() - (kLongestLogText + 1), kLongestLogText);
        const size_t firstEnd = raw.find('\0');
        raw = firstEnd == std::string_view::npos ? std::string_view{} : raw.substr(firstEnd + 1);
    }
    std::string text;
    text.reserve(raw.size());
    size_t start = 0;
    while (start < raw.size()) {
        const size_t end = raw.find('\0', start);
        const std::string_view line = raw.substr(start, end == std::string_view::npos ? end : end - start);
        if (line.empty())
            break;
        text.append(line);
        text.push_back('\n');
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return text.empty() ? std::string{noHistory} : text;
}

} // namespace lumaris::wip

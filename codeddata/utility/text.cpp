#include "codeddata/utility/text.h"

#include "platform/kernel/code_page.h"
#include "platform/kernel/text.h"

namespace lumaris::coded {
namespace {

bool matchesWildcard(std::string_view pattern, std::string_view text, bool ignoreCase)
{
    const kernel::CodePage& codePage = kernel::CodePage::current();
    const auto same = [&](char a, char b) {
        return ignoreCase ? codePage.upper(static_cast<u8>(a)) == codePage.upper(static_cast<u8>(b)) : a == b;
    };
    size_t at = 0;
    for (; at < pattern.size(); ++at) {
        if (pattern[at] == '*')
            return true;
        if (at >= text.size())
            return false;
        if (pattern[at] != '?' && !same(pattern[at], text[at]))
            return false;
    }
    return at == text.size();
}

} // namespace

int compareText(std::string_view a, std::string_view b, u16 mode, size_t length)
{
    if ((mode & kCompareLength) != 0) {
        a = a.substr(0, length);
        b = b.substr(0, length);
    }
    if ((mode & kWildcards) != 0)
        return matchesWildcard(b, a, (mode & kIgnoreCase) != 0) ||
                       matchesWildcard(a, b, (mode & kIgnoreCase) != 0)
                   ? 0
                   : 1;
    const kernel::CodePage& codePage = kernel::CodePage::current();
    if ((mode & kCollate) != 0)
        return codePage.compare(a, b);
    if ((mode & kIgnoreCase) != 0)
        return codePage.upper(a).compare(codePage.upper(b));
    return a.compare(b);
}

std::string upperText(std::string_view text)
{
    return kernel::CodePage::current().upper(text);
}

std::string trimUpper(std::string_view text)
{
    return upperText(trimmed(text));
}

} // namespace lumaris::coded

/*
 * Converts text byte for byte through two lookup tables, one for each direction. Each table is
 * built on the first call that needs it and only read afterwards, and the result has as many bytes
 * as the input.
 */
#include "interchange/stream/code_pages.h"

#include "interchange/stream/tags.h"
#include "platform/kernel/code_page.h"

#include <array>

namespace lumaris::interchange {
namespace {

using ByteTable = std::array<char, 256>;

constexpr char kLineEnd = '\n';
constexpr char kEbcdicLineEnd = 0x25;

/// Byte for byte through the platform's tables of the two code pages.
ByteTable tableBetween(u16 from, u16 to)
{
    ByteTable table{};
    const kernel::CodePage* source = kernel::CodePage::find(from);
    const kernel::CodePage* target = kernel::CodePage::find(to);
    // The fallback must itself be in the target page: "?" is 0x3F in page 850 but 0x6F in page
    // 500.
    const std::string questionMark = target ? target->fromUtf8("?") : "?";
    for (size_t byte = 0; byte < table.size(); ++byte) {
        const std::string one(1, static_cast<char>(byte));
        // If either page cannot be found, the bytes pass through unchanged.
        const std::string converted = source && target ? target->fromUtf8(source->toUtf8(one)) : one;
        table[byte] = converted.size() == 1 ? converted[0] : questionMark[0];
    }
    return table;
}

std::string mapped(std::string_view text, const ByteTable& table)
{
    std::string result(text.size(), '\0');
    for (size_t i = 0; i < text.size(); ++i)
        result[i] = table[static_cast<u8>(text[i])];
    return result;
}

} // namespace

std::string toStreamText(std::string_view text)
{
    static const ByteTable table = [] {
        ByteTable made = tableBetween(kernel::kDefaultCodePage, kStreamCodePage);
        made[static_cast<u8>(kLineEnd)] = kLineEnd;
        return made;
    }();
    return mapped(text, table);
}

std::string fromStreamText(std::string_view text)
{
    static const ByteTable table = [] {
        ByteTable made = tableBetween(kStreamCodePage, kernel::kDefaultCodePage);
        // Both line ends are set after the platform's table is made, so that they override its
        // entries. Two bytes now share one result, so a 0x25 that is read and written again comes
        // out as 0x0A.
        made[static_cast<u8>(kLineEnd)] = kLineEnd;
        made[static_cast<u8>(kEbcdicLineEnd)] = kLineEnd;
        return made;
    }();
    return mapped(text, table);
}

} // namespace lumaris::interchange

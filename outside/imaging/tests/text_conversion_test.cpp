#include "access/class_object.h"
#include "outside/imaging/tests/page_record.h"
#include "outside/imaging/text-conversion/pagination.h"
#include "outside/imaging/text_conversion.h"
#include "platform/kernel/file.h"

namespace lumaris::imaging {
namespace {

using namespace std::string_literals;
using Pages = std::vector<PageOfLines>;

std::string repeated(std::string_view piece, size_t count)
{
    std::string text;
    while (count-- > 0)
        text += piece;
    return text;
}

TEST(Pagination, BreaksLinesAndPages)
{
    const std::string full(kColumnsPerLine, 'x');
    const std::string accents = repeated("\xC3\xA9", kColumnsPerLine);
    const PageOfLines fullPage(kLinesPerPage, "a");
    const std::pair<std::string, Pages> cases[] = {
        {"", {{}}},
        {"one\r\n\r\ntwo\nthree", {{"one", "", "two", "three"}}},
        {"one\f\ftwo\n\f\r\n", {{"one"}, {}, {"two"}}},
        {"a\x1B\0\x7F"
         "b\tc\x1A\xFFrest"s,
         {{"ab      c"}}},
        {full + "\n" + full + "y", {{full, full, "y"}}},
        {full.substr(2) + " word", {{full.substr(2), "word"}}},
        {"\xEF\xBB\xBF" + accents + "!", {{accents, "!"}}},
        {"Gr\x81n", {{"Gr\xC3\xBCn"}}},
        {repeated("a\n", kLinesPerPage) + "\f" + repeated("a\n", kLinesPerPage + 1),
         {fullPage, fullPage, {"a"}}},
    };
    for (const auto& [file, expected] : cases)
        EXPECT_EQ(paginate(file), expected) << file;
}

} // namespace
} // namespace lumaris::imaging

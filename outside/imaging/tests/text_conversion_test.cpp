#include "outside/imaging/samples/samples.h"
#include "outside/imaging/tests/fixtures.h"
#include "outside/imaging/text-conversion/pagination.h"
#include "outside/imaging/text_conversion.h"
#include "platform/kernel/file.h"
#include "platform/kernel/testing.h"
#include "tests/support/documents.h"
#include "tests/support/helper_process.h"
#include "tests/support/store_machine.h"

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

using Import = test::StoreMachine;

Code convert(const char* path, LmsStatus& status, u16 storageGroup = kDefaultStorageGroup)
{
    return callSync(LMSFILETOPTOCA, &status, path, 0, storageGroup, nullptr, nullptr);
}

void writeFile(const char* path, std::string_view contents)
{
    ASSERT_EQ(kernel::writeWholeFile(path, contents), kernel::Error::None);
}

TEST_F(Import, ATextFileBecomesADocumentOfTextPages)
{
    writeFile("C:\\A LONG NAME.TXT", "Dear Sir,\r\nthank you.\fPage two: 5 \xE2\x82\xAC\n");
    LmsStatus status;
    const u8 storageClass = 0;
    char name[kConvertedNameSize];
    ASSERT_EQ(callSync(LMSFILETOPTOCA, &status, "C:\\A LONG NAME.TXT", 0, kDefaultStorageGroup, &storageClass,
                       name),
              Code::Ok);
    EXPECT_STREQ(name, "A LONG NAME.");

    test::Document document{static_cast<HOBJ>(status.ulValue), OpenMode::Read};
    ASSERT_EQ(document.pageCount, 2U);
    EXPECT_EQ(linesOf(document.get(1)->page), (PageOfLines{"Dear Sir,", "thank you."}));
    EXPECT_EQ(linesOf(document.get(2)->page), (PageOfLines{"Page two: 5 \xE2\x82\xAC"}));
}

TEST_F(Import, AFailedConversionLeavesNoObject)
{
    LmsStatus status;
    EXPECT_EQ(convert("C:\\NONE.TXT", status), Code::FileNotFound);
    writeFile("C:\\LETTER.TXT", "one\ftwo");
    EXPECT_TRUE(isError(convert("C:\\LETTER.TXT", status, 99)));

    u32 failures = 0;
    bool faulted = true;
    for (u32 atCall = 1; faulted; ++atCall) {
        kernel::testing::injectFault({.atCall = atCall, .process = kernel::currentProcessId()});
        const Code code = convert("C:\\LETTER.TXT", status);
        faulted = kernel::testing::faultHappened();
        kernel::testing::clearFault();
        if (code == Code::Ok) {
            const auto stored = static_cast<HOBJ>(status.ulValue);
            EXPECT_EQ(test::Document(stored, OpenMode::Read).pageCount, 2U);
            EXPECT_EQ(test::deleteDocument(stored), Code::Ok);
        } else {
            ++failures;
        }
        ASSERT_EQ(test::storedObjects(), std::vector<HOBJ>{}) << atCall;
    }
    EXPECT_GT(failures, 4U);
}

TEST_F(Import, TheHandlersTakeTheSamplesAndWhatTheConverterWrites)
{
    const test::Pages letter = samples::letter(7, 2).pages;
    const test::Pages grey{pattern({300, 200, 8})};
    const auto converted = [](const test::Pages& pages, Compression compression) {
        writeFile("in.tif", asText(samples::toTiff(pages, compression)));
        EXPECT_EQ(test::run("IMGCONV", {"in.tif", "out.mod", "MO:DCA-P"}).exitCode, 0);
        const std::string file = kernel::readWholeFile("out.mod").valueOr({});
        return test::FileBytes{file.begin(), file.end()};
    };
    const std::tuple<u8, test::FileBytes, test::Pages> cases[] = {
        {kTiffClass, samples::toTiff(letter), letter},
        {kModcaClass, converted(letter, Compression::Group4), letter},
        {kIndexedModcaClass, converted(grey, Compression::None), grey},
    };
    for (const auto& [contentClass, file, pages] : cases) {
        test::Document document;
        ASSERT_EQ(document.catalog(contentClass, file, kCloseAgain), Code::Ok);
        EXPECT_EQ(test::readDocument(document.hObj), pages) << int{contentClass};
    }
}

} // namespace
} // namespace lumaris::imaging

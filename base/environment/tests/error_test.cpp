/*
 * Checks how error values are composed and how they are logged. The file tests point `ERRORFILE`
 * at a log with a level suffix, call `ERRORSET0`, and compare what the file then holds with the
 * expected lines. Helper processes stand for two writers at once and for a program without a
 * machine.
 */
#include "base/environment/error.h"
#include "platform/kernel/file.h"
#include "platform/kernel/testing.h"
#include "tests/support/helper_process.h"

#include <cstdlib>
#include <set>

#include <gtest/gtest.h>

namespace lumaris {
namespace {

using env::Severity;

constexpr const char* kPath = "C:\\ENV.LOG";
constexpr size_t kLineSize = 80;
// One line with the number of the line last written, two lines of titles and a hundred entries.
constexpr size_t kFileSize = 103 * kLineSize;

void logAtLevel(const std::string& suffix)
{
    setenv("ERRORFILE", (kPath + suffix).c_str(), 1);
}

std::string contents()
{
    // An unreadable file counts as empty, so a test can also look for entries where nothing was
    // logged.
    return kernel::readWholeFile(kPath).valueOr("");
}

std::string lineOfFile(size_t number)
{
    return contents().substr((number - 1) * kLineSize, kLineSize);
}

std::string padded(std::string text)
{
    // Leaves two bytes for the line end; longer text is cut.
    text.resize(kLineSize - 2, ' ');
    return text + "\r\n";
}

TEST(ErrorValue, IsComposedFromCodeSystemCodeAndInnerValue)
{
    // The order matters: the first system code to be recorded gets index 1 in the upper half and
    // the last case gets 2, so the two cases with an inner value used up none. Code 0 passes the
    // inner value on whole; code 87 replaces its low half, keeps its index 3 and drops the error
    // bit.
    const struct {
        Severity severity;
        u16 code;
        u16 sysRc;
        u32 inner;
        u32 expected;
    } cases[] = {
        {Severity::Error, 87, 0, 0, 0x8000'0057},
        {Severity::Warning, 87, 0, 0, 0x57},
        {Severity::Error, 0, 0, 0, 0x8000'0000},
        {Severity::Error, 258, 8, 0, 0x8001'0102},
        {Severity::Warning, 0, 5, 0x8103'0102, 0x8103'0102},
        {Severity::Warning, 87, 5, 0x8103'0102, 0x0003'0057},
        {Severity::Warning, 258, 8, 0, 0x0002'0102},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ERRORSET0(c.severity, c.code, c.sysRc, c.inner, 1, "TEST"), c.expected);
}

TEST(ErrorValue, EntriesGiveOnlyTheCodeUnlessEnhanced)
{
    EXPECT_EQ(ERRORSET2(Severity::Error, 87, 0, 0, 1, "TEST"), 87U);
    L2ENHANCEDERROR(1, 1);
    EXPECT_EQ(ERRORSET2(Severity::Error, 87, 0, 0, 1, "TEST"), 0x8000'0057U);
    L2ENHANCEDERROR(1, 0);
    EXPECT_EQ(ERRORSET2(Severity::Error, 87, 0, 0, 1, "TEST"), 87U);
}

TEST(ErrorValue, SystemCodesAreKeptUntilTheRingWraps)
{
    const auto record = [](u16 sysRc) { return ERRORSET0(Severity::Error, 258, sysRc, 0, 1, "TEST"); };
    const EnvErrorValue first = record(1001);
    // Together with the first, these make 255 records, and the first can still be looked up.
    for (u16 sysRc = 1002; sysRc <= 1255; ++sysRc)
        record(sysRc);

    u32 sysRc = 0;
    EXPECT_EQ(L2GETERRORINFO(1, first, &sysRc), 0U);
    EXPECT_EQ(sysRc, 1001U);
    // The next record reuses the first one's slot and so has the same value; asking with the old
    // value now yields 7.
    EXPECT_EQ(record(7), first);
    EXPECT_EQ(L2GETERRORINFO(1, first, &sysRc), 0U);
    EXPECT_EQ(sysRc, 7U);
    // 87 alone carries no index, so the query fails and sets the system code to 0.
    EXPECT_EQ(L2GETERRORINFO(1, 87, &sysRc), env::kBadRingIndex);
    EXPECT_EQ(sysRc, 0U);
}

TEST(ErrorFile, HasItsLayoutAndWrapsAfterAHundredEntries)
{
    logAtLevel(",3");
    kernel::testing::setClock({.year = 1993, .month = 3, .day = 5, .hour = 9, .minute = 7, .second = 3});
    ERRORSET0(Severity::Error, 258, 8, 0, 77, "C:\\SRC\\MEM");
    ERRORSET0(Severity::Warning, 0, 8, 0x8003'24AB, 5, "D:A_VERY_LONG_MODULE_NAME");

    EXPECT_EQ(contents().substr(0, 6 * kLineSize),
              padded("5") + padded("                      |-- Error Codes --|") +
                  "      Date     Time   Internal     System           File       Line   Severity\r\n"
                  "03\\05\\1993 09:07:03        102          8            MEM         77      error\r\n"
                  "03\\05\\1993 09:07:03       24ab          0A_VERY_LONG_MOD          5    warning\r\n" +
                  padded(""));

    for (int entry = 3; entry <= 100; ++entry)
        ERRORSET0(Severity::Error, 87, 0, 0, 1, "FILL");
    EXPECT_EQ(lineOfFile(1), padded("103"));
    ERRORSET0(Severity::Error, 87, 0, 0, 1, "AGAIN");
    EXPECT_EQ(lineOfFile(1), padded("4"));
    EXPECT_NE(lineOfFile(4).find("AGAIN"), std::string::npos);
    EXPECT_EQ(contents().size(), kFileSize);
}

TEST(ErrorFile, DamageNeverCostsTheTitles)
{
    logAtLevel(",1");
    ASSERT_EQ(kernel::writeWholeFile(kPath, ""), kernel::Error::None);
    ERRORSET0(Severity::Error, 87, 0, 0, 1, "FIRST");
    const std::string sound = contents();
    ASSERT_EQ(sound.size(), kFileSize);

    for (const char* firstLine : {"1", "junk", "-7", "5000", "4294967295", "99999999999999999999"}) {
        ASSERT_EQ(kernel::writeWholeFile(kPath, padded(firstLine) + sound.substr(kLineSize)),
                  kernel::Error::None);
        ERRORSET0(Severity::Error, 87, 0, 0, 1, "NEXT");
        EXPECT_EQ(contents().substr(0, 3 * kLineSize), sound.substr(0, 3 * kLineSize)) << firstLine;
        EXPECT_NE(lineOfFile(4).find("NEXT"), std::string::npos) << firstLine;
    }
}

HELPER_PROCESS(logFifty)
{
    // Holds each helper back until both have been started, so that their writes can overlap.
    test::awaitParent();
    for (u16 line = 1; line <= 50; ++line)
        ERRORSET0(Severity::Error, 87, 0, 0, line, arguments.at(0).c_str());
    return 0;
}

TEST(ErrorFile, TwoProcessesThatWriteAtOnceLoseNoEntry)
{
    logAtLevel(",3");
    test::Process first = test::Process::helper("logFifty", {"FIRST"});
    test::Process second = test::Process::helper("logFifty", {"SECOND"});
    first.writeLine();
    second.writeLine();
    ASSERT_EQ(first.wait(), 0);
    ASSERT_EQ(second.wait(), 0);

    // The file and line columns tell the hundred entries apart, and a hundred fill the file once.
    std::set<std::string> entries;
    for (size_t line = 4; line <= 103; ++line)
        entries.insert(lineOfFile(line).substr(41, 26));
    EXPECT_EQ(entries.size(), 100U);
    EXPECT_EQ(lineOfFile(1), padded("103"));
}

HELPER_PROCESS(logWithoutMachine)
{
    ERRORSET0(Severity::Error, 87, 0, 0, 1, "NOWHERE");
    // Reached only if the logging that failed neither ended nor blocked the process.
    test::tellParent("alive");
    return 0;
}

TEST(ErrorFile, AProgramWithoutAMachineLogsNothingAndGoesOn)
{
    logAtLevel(",3");
    test::Process helper =
        test::Process::helper("logWithoutMachine", {}, {.machine = "/nonexistent/machine"});
    EXPECT_EQ(helper.readLine(), "alive");
    EXPECT_EQ(helper.wait(), 0);
}

struct Level {
    const char* suffix;
    bool errors;
    bool warnings;
};

class ErrorFileLevel : public testing::TestWithParam<Level> {};

TEST_P(ErrorFileLevel, SelectsWhatIsWritten)
{
    logAtLevel(GetParam().suffix);
    ERRORSET0(Severity::Error, 87, 0, 0, 1, "GRAVE");
    ERRORSET0(Severity::Warning, 87, 0, 0, 1, "MILD");
    EXPECT_EQ(contents().find("GRAVE") != std::string::npos, GetParam().errors);
    EXPECT_EQ(contents().find("MILD") != std::string::npos, GetParam().warnings);
}

// 1 logs errors and 2 warnings; the 3 used by other tests logs both.
INSTANTIATE_TEST_SUITE_P(, ErrorFileLevel,
                         testing::Values(Level{"", false, false}, Level{",", false, false},
                                         Level{",1", true, false}, Level{",2", false, true}));

} // namespace
} // namespace lumaris

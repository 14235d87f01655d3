// QORNMIGR as a program of the machine: a window every day, an object whose move to the archive the
// object server holds deferred, and the program killed once the pass has moved it.
#include "platform/kernel/memory.h"
#include "storage/filemgr/tests/operations_machine.h"
#include "store/administration.h"
#include "tests/support/eventually.h"

#include <csignal>
#include <regex>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace lumaris {
namespace {

// The parameter says whether the program runs quietly, with /p. The work must be the same both
// ways; only the output differs.
class Program : public test::OperationsMachine, public ::testing::WithParamInterface<bool> {
protected:
    /// From midnight on each day to midnight on the next.
    void openEveryDay()
    {
        MigrationPeriods periods{};
        // Each day starts at 0:00 and has an open end, which runs to the start of the next day.
        // Monday's window thus ends on Tuesday at 0:00, and the week has no gap in which the test
        // could find the program waiting.
        for (MigrationDay& day : periods)
            day = {0, 0, kNoHour, 0, {}};
        ASSERT_EQ(LmsSetMigrationPeriods(&periods, &status), Code::Ok);
    }
};

// The deferred move exists before the program starts, so its first pass finds it. The program then
// has to stay until the signal ends it.
TEST_P(Program, CarriesOutTheDeferredMoveInItsWindowAndEndsOnlyWhenKilled)
{
    const bool quiet = GetParam();
    openEveryDay();
    const HOBJ object = test::storeObject(test::kContents);
    ASSERT_EQ(callSync(LmsChangeObjectStgGroup, &status, object, test::kArchiveVolume, archiveSerial(),
                       archiveClass, archiveGroup),
              Code::Ok);

    test::Process program =
        test::Process::program("QORNMIGR", quiet ? kernel::Arguments{"/p"} : kernel::Arguments{});
    std::string output;
    if (quiet) {
        // A quiet program gives no line to wait for, so the test watches the deferred work at the
        // object server instead.
        EXPECT_TRUE(test::eventually([&] { return deferred().empty(); })) << test::errorLogText();
    } else {
        // The pass's lines, up to its last.
        for (std::string line; output.find("Completed Operations") == std::string::npos;) {
            line = program.readLine();
            // An empty result ends the loop as well. Whatever is missing then shows up in the
            // comparison with the expected output.
            if (line.empty())
                break;
            output += line + "\n";
        }
    }
    program.signal(SIGTERM);
    // Takes in what came after the pass's last line too, so surplus output makes the comparison
    // fail.
    output += program.readAll();
    // An exit status keeps the low 8 bits: 65534 is 255 times 256 plus 254.
    EXPECT_EQ(program.wait(), 254) << "65534 in 8 bits";
    EXPECT_STREQ(test::objectRecord(object).szVolumeName, test::kArchiveVolume);
    EXPECT_EQ(test::objectContents(object), test::kContents);
    EXPECT_THAT(deferred(), ::testing::IsEmpty());
    if (quiet) {
        EXPECT_EQ(output, "");
        return;
    }
    // The year has three digits because it counts from 1900: 2026 is written as 126.
    const std::string stamp = R"(\d\d/\d\d/\d{3} \d\d:\d\d:\d\d:\d\d )";
    const std::string handle = std::to_string(object);
    const std::regex expected{stamp + "Migration waiting: 0\n" + stamp + "OmsFmMoveObj - HOBJ: " + handle +
                              "\n" + stamp + "Function Completed - Result: 0\n" + stamp +
                              "Migration Complete: 0\n" + stamp + "Attempted Operations: 1\n" + stamp +
                              "Completed Operations: 1\n"};
    // regex_match has to cover the whole output, so extra, missing or reordered lines all fail.
    EXPECT_TRUE(std::regex_match(output, expected)) << output;
}

INSTANTIATE_TEST_SUITE_P(Output, Program, ::testing::Values(false, true));

// A machine on which no migration times are set, with a count of how often the program has looked
// for them in vain.
class Waiting : public test::OperationsMachine {
protected:
    /// The error-log entries of failed looks at the migration times.
    static size_t failedLooks()
    {
        const std::string log = test::errorLogText();
        size_t count = 0;
        // Each search starts one character after the last hit, so one hit is not counted twice.
        for (size_t at = log.find(kLook); at != std::string::npos; at = log.find(kLook, at + 1))
            ++count;
        return count;
    }

    static constexpr std::string_view kLook = "OmsMgWaitForNext";
};

// The program waits by the machine's clock, so the test moves that clock instead of waiting a real
// minute.
TEST_F(Waiting, WithoutMigrationTimesLooksForThemAgainOnceAMinute)
{
    test::Process program = test::Process::program("QORNMIGR");
    EXPECT_THAT(program.readLine(), ::testing::EndsWith("Migration waiting: 0"));
    // The first failed look must be in the log before the clock moves; otherwise the minute could
    // pass before the program has begun to wait for it.
    ASSERT_TRUE(test::eventually([] { return failedLooks() == 1; })) << test::errorLogText();
    kernel::testing::advanceClock(60'000);
    EXPECT_THAT(program.readLine(), ::testing::EndsWith("Migration waiting: 2388"));
    ASSERT_TRUE(test::eventually([] { return failedLooks() >= 2; }));

    program.signal(SIGTERM);
    EXPECT_EQ(program.readAll(), "") << "nothing more within the minute";
    EXPECT_EQ(program.wait(), 254);
    // Exactly two: the clock moved by one minute, so a third look would mean that the program does
    // not wait between them.
    EXPECT_EQ(failedLooks(), 2U) << test::errorLogText();
}

// Built on the plain store machine, so the object server is there but no primary of the mount
// manager.
class FailedStart : public test::StoreMachine {};

TEST_F(FailedStart, WithoutTheMountManagerEndsWith2132AndSaysSoUnlessQuiet)
{
    test::Process program = test::Process::program("QORNMIGR");
    const std::string output = program.readAll();
    // 2132 is 8 times 256 plus 84, and the exit status keeps the 84.
    EXPECT_EQ(program.wait(), 84) << "2132 in 8 bits";
    EXPECT_THAT(output, ::testing::EndsWith("ERROR: InitMounter - 2395\n"));

    // With /p the exit status is the one sign of the failure, so it has to be the same as without.
    test::Process quiet = test::Process::program("QORNMIGR", kernel::Arguments{"/p"});
    EXPECT_EQ(quiet.readAll(), "") << "no line, an error's neither";
    EXPECT_EQ(quiet.wait(), 84);
}

} // namespace
} // namespace lumaris

// The machine's power switch, as an administrator uses it.

#include "tests/support/helper_process.h"
#include "tests/support/isolation.h"

#include <gmock/gmock.h>

namespace lumaris::test {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;

TEST(PowerSwitch, StartsStopsAndTellsTheServicesOfAServer)
{
    // Each command is a process of its own on the same machine directory, so whatever one command
    // starts must outlive it for the next to see.
    const auto lumaris = [](const std::string& command) {
        return run("lumaris", {command}, {.machine = scratchDirectory() + "/hq"});
    };
    ASSERT_EQ(run("lumaris", {"init", "--name", "HQ", "--server"}, {.machine = scratchDirectory() + "/hq"})
                  .exitCode,
              0);
    // Both servers must be reported; one of them alone does not match.
    const auto stopped =
        AllOf(HasSubstr("configuration server is stopped"), HasSubstr("object server is stopped"));
    const auto running =
        AllOf(HasSubstr("configuration server is running"), HasSubstr("object server is running"));

    Outcome outcome = lumaris("status");
    // The exit code of status tells the state without reading the text: 3 when stopped, 0 when
    // running.
    EXPECT_EQ(outcome.exitCode, 3);
    EXPECT_THAT(outcome.output, stopped);
    // The second start finds the servers running already, and must succeed just the same.
    for (int time = 0; time < 2; ++time) {
        outcome = lumaris("start");
        EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
        EXPECT_THAT(outcome.output, running);
    }
    EXPECT_EQ(lumaris("status").exitCode, 0);
    EXPECT_EQ(lumaris("stop").exitCode, 0);
    outcome = lumaris("status");
    EXPECT_EQ(outcome.exitCode, 3);
    EXPECT_THAT(outcome.output, stopped);
}

} // namespace
} // namespace lumaris::test

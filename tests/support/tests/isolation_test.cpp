#include "platform/kernel/process.h"
#include "tests/support/helper_process.h"
#include "tests/support/isolation.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <gmock/gmock.h>

namespace lumaris::test {
namespace {

using ::testing::HasSubstr;

HELPER_PROCESS(throwInIsolation)
{
    const std::string mark = arguments.at(0);
    return runIsolated([&]() -> int {
        kernel::addExitRoutine([mark] { std::ofstream{mark} << "stopped\n"; });
        throw std::runtime_error{"the run went wrong"};
    });
}

// What a run started and stops as its process ends, such as a database server of the machine's own, must
// not outlive a run that failed by an exception.
TEST(Isolation, ARunThatThrowsFailsAndEndsByItsExitRoutines)
{
    const std::string mark = scratchDirectory() + "/stopped";
    Process run = Process::helper("throwInIsolation", {mark}, {.captureErrors = true});
    EXPECT_THAT(run.readAll(), HasSubstr("the run went wrong"));
    EXPECT_EQ(run.wait(), EXIT_FAILURE);
    EXPECT_TRUE(std::filesystem::exists(mark));
}

} // namespace
} // namespace lumaris::test

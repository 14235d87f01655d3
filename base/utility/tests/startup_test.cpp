// The start-up, the trace, and what the `lumaris` program does with the base services.
#include "base/utility/call.h"
#include "base/utility/log.h"
#include "base/utility/startup.h"
#include "platform/kernel/file.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/module.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/semaphore.h"
#include "platform/kernel/testing.h"
#include "platform/kernel/text.h"
#include "platform/kernel/trace.h"
#include "tests/support/base_machine.h"
#include "tests/support/helper_process.h"
#include "tests/support/isolation.h"

#include <gmock/gmock.h>

namespace lumaris::test {
namespace {

using ::testing::HasSubstr;
using StartUpTest = BaseMachine;

TEST(StartUp, UntilItHasRunOnlyLoggingAndWorkersRefuse)
{
    ASSERT_FALSE(writeBaseProfiles({}));
    LmsStatus status;
    std::string name;
    EXPECT_EQ(readConfigText(kMachineSettings, kMachineNameKey, 9, name, &status), Code::Ok);
    EXPECT_EQ(LmsQueryConfigSize(kMachineSettings, "A", "K", kAsynchronous, kNoNotify, 0, &status),
              Code::ServicesNotStarted);
    EXPECT_EQ(status.usReturnCode, Code::ServicesNotStarted);
    EXPECT_EQ(LmsDelMsgLogFile("C:\\APP"), Code::ServicesNotStarted);

    EXPECT_FALSE(kernel::NamedSemaphore::open(kServicesSemaphoreName));
    EXPECT_EQ(UtlDLLInit(), Code::Ok);
    EXPECT_TRUE(kernel::NamedSemaphore::open(kServicesSemaphoreName));
}

HELPER_PROCESS(startUp)
{
    awaitParent();
    kernel::attachToMachine();
    tellParent(UtlDLLInit() == Code::Ok ? "started" : "failed");
    awaitParent();
    return 0;
}

TEST(StartUp, SucceedsInTwentyProcessesThatAllComeFirst)
{
    ASSERT_FALSE(writeBaseProfiles({}));
    std::vector<Process> processes;
    while (processes.size() < 20)
        processes.push_back(Process::helper("startUp"));
    for (Process& process : processes)
        process.writeLine();
    for (Process& process : processes)
        EXPECT_EQ(process.readLine(), "started");
}

TEST(StartUp, ADirectoryTooLongForTheLogsLeavesTheirPathsEmpty)
{
    const auto [application, key] = kProductDirectoryKey;
    kernel::Profile::user().writeText(application, key, "C:\\" + std::string(244, 'D'));
    ASSERT_EQ(UtlDLLInit(), Code::Ok);

    const MsgLogInit settings{.usMaxSize = 1};
    ASSERT_EQ(LmsInitMsgLogFile("", &settings), Code::Ok);
    LOGERROR(Code::NoMemory, "Somewhere", 1, 0, nullptr, nullptr, nullptr);
    EXPECT_THAT(*kernel::readWholeFile(".LOG"), HasSubstr("Somewhere"));
}

TEST_F(StartUpTest, LmsInitStartsTheEnvironmentLibraryOnItsThread)
{
    LmsStatus status;
    kernel::testing::injectFault({.site = kernel::testing::FaultSite::ThreadStart});
    EXPECT_EQ(LmsInit(&status), Code::NoThread);
    EXPECT_FALSE(kernel::Module::findLoaded("QORNENV"));

    EXPECT_EQ(LmsInit(&status), Code::Ok);
    EXPECT_EQ(status.usReturnCode, Code::Ok);
    EXPECT_TRUE(kernel::Module::findLoaded("QORNENV"));
}

/// What the trace has gained since the last call: event and data of each record.
std::string newRecords()
{
    constexpr size_t kEventColumn = 39;
    const std::string trace = kernel::readWholeFile(kernel::traceFilePath()).valueOr({});
    kernel::deleteFile(kernel::traceFilePath());
    std::string records;
    for (const std::string_view line : splitText(trace, '\n')) {
        if (!line.empty())
            records.append(trimmed(line.substr(kEventColumn))).append(";");
    }
    return records;
}

TEST_F(StartUpTest, TheMaskChoosesRecordsByKindAndComponent)
{
    struct Case {
        u32 mask;
        u32 flags;
        bool written;
    };
    // Not the base services' own class, in which the stack watcher may still write its first record.
    const Case cases[] = {
        {0x1011, 0x1001, true}, {0x1001, 0x1001, false}, {0x1011, 0x1002, false}, {0x1011, 0x0401, false},
        {0x1011, 0x1003, true}, {0x1012, 0x1003, false}, {0x1414, 0x0404, true},
    };
    for (const Case& row : cases) {
        LmsLogTraceN(0, 0, nullptr, row.mask | kTraceSetMask);
        LmsLogTraceN(4, 77, nullptr, row.flags);
        EXPECT_EQ(newRecords(), row.written ? "77;" : "") << std::hex << row.mask << ' ' << row.flags;
    }

    LmsLogTraceN(0, 0, nullptr, 0xF1);
    LmsLogTrace(30, 78, std::string(30, '\x11').data());
    EXPECT_EQ(newRecords(), "78 " + std::string(42, '1') + formatText("%02X00;", kernel::currentThreadId()));
}

TEST_F(StartUpTest, AMaskSetByTheAdministratorCountsInARunningProcess)
{
    ASSERT_EQ(run("lumaris", {"admin", "trace", "0x416"}).exitCode, 0);
    constexpr Routine kTraced{"Traced", tracedAsEntry(TraceClass::ObjectAccess, 100)};
    Call{kTraced, nullptr}.finish(Code::NoSpace);
    EXPECT_EQ(newRecords(), "100;600 7608;");
}

TEST(Administration, ANewMachineIsConfiguredAndShowsItsErrors)
{
    const auto lumaris = [](const kernel::Arguments& arguments) {
        return run("lumaris", arguments, {.machine = scratchDirectory() + "/new"});
    };
    EXPECT_THAT(lumaris({"init", "--name", "NINECHARS"}).output, HasSubstr("1 to 8"));
    ASSERT_EQ(lumaris({"init", "--name", "HQ", "--server"}).exitCode, 0);
    EXPECT_EQ(lumaris({"admin", "config", "LM_CONFIGURATION", "MACHINE_TYPE"}).output, "SERVER\n");

    EXPECT_EQ(lumaris({"admin", "config", "--hex", "App", "Number", "4100"}).exitCode, 0);
    EXPECT_EQ(lumaris({"admin", "config", "App", "Text", "A"}).exitCode, 0);
    EXPECT_EQ(lumaris({"admin", "config", "--hex", "App", "Text"}).output, "4100\n");
    EXPECT_EQ(lumaris({"admin", "config", "App"}).output, "Number\nText\n");
    EXPECT_EQ(lumaris({"admin", "config", "--delete", "App", "Number"}).exitCode, 0);
    EXPECT_THAT(lumaris({"admin", "config", "App", "Number"}).output, HasSubstr("no such key"));
    EXPECT_THAT(lumaris({"admin", "trace", "13"}).output, HasSubstr("nothing is running"));
}

TEST_F(StartUpTest, TheAdministratorSeesTheErrorLogChainByChain)
{
    LmsStatus first;
    LmsStatus second;
    LOGERROR(Code::NoMemory, "Inner", 1, 8, "Allocate", &first, nullptr);
    LOGERROR(Code::NoSpace, "Unrelated", 1, 0, nullptr, &second, nullptr);
    LOGERROR(Code::NoMemory, "Outer", 1, 0, nullptr, &first, nullptr);
    EXPECT_THAT(
        run("lumaris", {"admin", "log"}).output,
        ::testing::ContainsRegex(
            "Chain 00000046.*Inner: code 2142 .Allocate: 8.*not enough memory.*Outer.*Chain.*Unrelated"));
}

} // namespace
} // namespace lumaris::test

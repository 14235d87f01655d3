// The machine-wide start-up of the store's client library, on a workstation whose server this test plays.

#include "base/utility/log.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/testing.h"
#include "store/access.h"
#include "store/request.h"
#include "store/tests/fake_server.h"
#include "tests/support/base_machine.h"
#include "tests/support/eventually.h"
#include "tests/support/helper_process.h"
#include "tests/support/isolation.h"

#include <condition_variable>

namespace lumaris::test {
namespace {

using namespace store;

constexpr const char* kServerName = "HQ";

/// Makes the workstation and starts on it, the first of its processes; the server named by the first
/// argument holds it inside the start-up.
HELPER_PROCESS(startTheWorkstation)
{
    if (kernel::failed(kernel::createMachine()))
        return 1;
    startBaseMachine({kWorkstationMachine, "PC7", kServerName},
                     [&] { kernel::addRemoteMachine(kServerName, arguments.at(0)); });
    return 0;
}

/// Comes while the first process starts: it holds the library's shared data as one that waits for the
/// start-up would, then starts and tells what a call of the store answers.
HELPER_PROCESS(startAfterwards)
{
    kernel::joinMachine();
    if (!kernel::openSharedSegment("\\LIBRARY\\QORNOMS"))
        return 1;
    tellParent("waiting");
    awaitParent();
    kernel::runStartupRoutines();
    LmsStatus status;
    tellParent(std::to_string(toNumber(callSync(LmsCloseObject, &status, HOBJACC{1}, kDiscardChanges))));
    return 0;
}

/// Makes the workstation as startTheWorkstation does, tells what a call of the store answers and stays
/// until the parent lets it go, so that the library's shared data outlives its start-up.
HELPER_PROCESS(startTheWorkstationAndStay)
{
    if (kernel::failed(kernel::createMachine()))
        return 1;
    startBaseMachine({kWorkstationMachine, "PC7", kServerName},
                     [&] { kernel::addRemoteMachine(kServerName, arguments.at(0)); });
    LmsStatus status;
    tellParent(std::to_string(toNumber(callSync(LmsCloseObject, &status, HOBJACC{1}, kDiscardChanges))));
    awaitParent();
    return 0;
}

/// Starts after a machine-wide start-up that failed, and is killed while it logs its own refusal.
HELPER_PROCESS(dieWhileRefusing)
{
    kernel::joinMachine();
    kernel::testing::injectFault({.action = kernel::testing::FaultAction::Die,
                                  .process = kernel::currentProcessId(),
                                  .pathPart = kErrorLogName});
    kernel::runStartupRoutines();
    return 0;
}

class StartUp : public BaseMachine {};

TEST_F(StartUp, AFirstProcessKilledInsideTheMachineWideStartUpLeavesItToTheNextOne)
{
    std::mutex lock;
    std::condition_variable changed;
    bool arrived = false;
    bool released = false;
    FakeServer server{kObjectServerPipe};
    server.answerWith([&](const OmsRequestHeader& request) {
        std::unique_lock hold{lock};
        arrived = true;
        changed.wait(hold, [&] { return released; });
        return replyTo(request, {});
    });
    FakeServer stager{kStagerPipe};
    stager.answerWith(Reply{Code::Ok, 0, 0, 0, {0, 0}}); // no stages left behind

    const ProcessOptions onWorkstation{.machine = scratchDirectory() + "/pc7"};
    Process first = Process::helper("startTheWorkstation", {kernel::machineDirectory()}, onWorkstation);
    ASSERT_TRUE(eventually([&] {
        const std::scoped_lock hold{lock};
        return arrived;
    }));
    Process next = Process::helper("startAfterwards", {}, onWorkstation);
    ASSERT_EQ(next.readLine(), "waiting");
    first.kill();
    {
        const std::scoped_lock hold{lock};
        released = true;
    }
    changed.notify_all();

    next.writeLine();
    EXPECT_EQ(next.readLine(), std::to_string(toNumber(Code::HandleNotOpen)));
    EXPECT_EQ(next.wait(), 0);
}

TEST_F(StartUp, AProcessKilledWhileRefusingAfterAFailedStartUpDoesNotLetTheNextOneTryAgain)
{
    const ProcessOptions onWorkstation{.machine = scratchDirectory() + "/pc7"};
    Process first =
        Process::helper("startTheWorkstationAndStay", {kernel::machineDirectory()}, onWorkstation);
    ASSERT_EQ(first.readLine(), std::to_string(toNumber(Code::ServerNotRunning)));

    // The servers are there now, so a start-up tried again would succeed.
    std::atomic<int> requests = 0;
    FakeServer server{kObjectServerPipe};
    server.answerWith([&](const OmsRequestHeader& request) {
        ++requests;
        return replyTo(request, {});
    });
    FakeServer stager{kStagerPipe};
    stager.answerWith(Reply{Code::Ok, 0, 0, 0, {0, 0}});

    Process killed = Process::helper("dieWhileRefusing", {}, onWorkstation);
    EXPECT_NE(killed.wait(), 0);
    Process next = Process::helper("startAfterwards", {}, onWorkstation);
    ASSERT_EQ(next.readLine(), "waiting");
    next.writeLine();
    EXPECT_EQ(next.readLine(), std::to_string(toNumber(Code::StoreNotStarted)));
    EXPECT_EQ(next.wait(), 0);
    EXPECT_EQ(requests, 0);
    first.writeLine();
    EXPECT_EQ(first.wait(), 0);
}

} // namespace
} // namespace lumaris::test

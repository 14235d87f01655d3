// The line of processes waiting for one device, with real processes on one common segment.
#include "drivers/common/tests/waiting_line.h"
#include "drivers/common/wait_queue.h"
#include "platform/kernel/machine.h"
#include "tests/support/eventually.h"
#include "tests/support/helper_process.h"

#include <string>

#include <gtest/gtest.h>

namespace lumaris::drivers {
namespace {

// Helper processes pass the same name, size and limit, so that they reach the same segment as the
// test process.
constexpr std::string_view kLibrary = "WAITTEST";
constexpr u16 kLimit = 2'000;
constexpr u32 kNeverOpened = 0x12345678;

// The static makes each process join the segment once, on its first call, and keep its own pointer
// to it. The fixture's SetUp and both helpers call attachToMachine before they get here.
DriverCommon& common()
{
    static DriverCommon* shared = [] {
        auto* segment = static_cast<DriverCommon*>(commonSegment(kLibrary, sizeof(DriverCommon), kLimit));
        firstUse(*segment, kNeverOpened);
        return segment;
    }();
    return *shared;
}

std::string_view stepName(OpenStep step)
{
    // Indexed by the enumerator's value, so the names must stand in the order of OpenStep. The
    // tests compare these words with what a helper reports.
    constexpr std::string_view kNames[] = {"opened", "busy", "full", "lock", "wait", "open"};
    return kNames[static_cast<size_t>(step)];
}

// The open callback succeeds without a real device and hands back the process id as the handle.
// Only the step is returned; a test that needs the error calls takeDevice itself.
OpenStep take(kernel::Milliseconds timeout)
{
    return takeDevice(common(), timeout, [] { return kernel::Result<u32>{kernel::currentProcessId()}; }).step;
}

void giveUp()
{
    giveDeviceUp(common(), [] { return kernel::Error::None; });
}

size_t waiting()
{
    return waitingCount(common());
}

/// Tells its process id, waits for the device as long as the argument says, tells how that went, and
/// when it has the device gives it up at the parent's word.
HELPER_PROCESS(waitForDevice)
{
    // The id goes out before the wait begins, so a parent that has read it can't yet take this
    // process to be in the line.
    kernel::attachToMachine();
    test::tellParent(std::to_string(kernel::currentProcessId()));
    const OpenStep step = take(std::stoi(arguments.at(0)));
    test::tellParent(std::string{stepName(step)});
    if (step == OpenStep::Opened) {
        // Keeps the device until the parent has checked owner and line; giving up at once would
        // let the next waiter change both.
        test::awaitParent();
        giveUp();
        test::tellParent("closed");
    }
    // Stays alive after its report, so that what the parent sees next comes from the queue and not
    // from the end of a process.
    test::awaitParent();
    return 0;
}

// Takes the lock and never clears it, so that killing this process leaves the lock with a dead
// owner.
HELPER_PROCESS(holdLock)
{
    kernel::attachToMachine();
    (void)common().lock.request();
    test::tellParent("held");
    test::awaitParent();
    return 0;
}

struct Waiter {
    test::Process process;
    kernel::ProcessId id;
};

// Returns once the id is read, perhaps before the waiter has joined the line. Tests that depend on
// the order poll waiting() before they go on.
Waiter startWaiter(kernel::Milliseconds timeout)
{
    auto process = test::Process::helper("waitForDevice", {std::to_string(timeout)});
    const auto id = static_cast<kernel::ProcessId>(std::stoi(process.readLine()));
    return {std::move(process), id};
}

class WaitQueue : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(kernel::attachToMachine(), kernel::Error::None); }
};

TEST_F(WaitQueue, WaitersAreServedInTheirOrderAndASixthIsRefused)
{
    ASSERT_EQ(take(kernel::kForever), OpenStep::Opened);
    EXPECT_EQ(take(0), OpenStep::Busy) << "a process owning the device waits behind itself";
    EXPECT_EQ(waiting(), 0U);

    std::vector<Waiter> line;
    // Each waiter must be in the line before the next one starts, otherwise the order in which the
    // processes run would decide their places.
    for (size_t i = 0; i < kWaitingPlaces; ++i) {
        line.push_back(startWaiter(kernel::kForever));
        ASSERT_TRUE(test::eventually([&] { return waiting() == i + 1; }));
    }
    auto sixth = startWaiter(kernel::kForever);
    EXPECT_EQ(sixth.process.readLine(), "full");
    EXPECT_EQ(waiting(), kWaitingPlaces);

    giveUp();
    for (size_t i = 0; i < 3; ++i) {
        ASSERT_EQ(line[i].process.readLine(), "opened") << i;
        // The waiter holds the device until writeLine, so owner and count stand still here. The
        // granted waiter has left the line: with five places the counts are 4, 3 and 2.
        EXPECT_EQ(common().owner, line[i].id);
        EXPECT_EQ(waiting(), kWaitingPlaces - 1 - i);
        line[i].process.writeLine();
        EXPECT_EQ(line[i].process.readLine(), "closed");
    }
    // The fourth waiter now has the device or is about to get it, and it is never told to close,
    // so a wait of zero can't succeed.
    EXPECT_EQ(take(0), OpenStep::Busy) << "a newcomer queues behind those who wait";
}

TEST_F(WaitQueue, AWaiterWhoseTimeRunsOutLeavesTheLineAndTheNextIsGranted)
{
    // This process holds the device, so neither waiter can be granted before the giveUp below.
    ASSERT_EQ(take(kernel::kForever), OpenStep::Opened);
    auto impatient = startWaiter(50);
    ASSERT_TRUE(test::eventually([] { return waiting() == 1; }));
    auto patient = startWaiter(kernel::kForever);
    EXPECT_EQ(impatient.process.readLine(), "busy");
    // On a busy machine the impatient one's time may run out before the patient one is in the line. Had it
    // stayed in the line, it would take the grant below, since it still runs.
    EXPECT_TRUE(test::eventually([] { return waiting() == 1; }));
    giveUp();
    EXPECT_EQ(patient.process.readLine(), "opened");
    EXPECT_EQ(common().owner, patient.id);
}

TEST_F(WaitQueue, EndedOwnersWaitersAndLockHoldersLeaveTheDeviceUsable)
{
    // A separate process owns the device here, because the test has to kill the owner. With a
    // timeout of zero it opens only if the device is free at once.
    auto owner = startWaiter(0);
    ASSERT_EQ(owner.process.readLine(), "opened");
    auto doomed = startWaiter(kernel::kForever);
    ASSERT_TRUE(test::eventually([] { return waiting() == 1; }));
    auto next = startWaiter(kernel::kForever);
    ASSERT_TRUE(test::eventually([] { return waiting() == 2; }));

    // The waiter at the head dies before the owner does, so the grant has to pass over a dead
    // process to reach the next one.
    doomed.process.kill();
    owner.process.kill();
    // Nobody closes: the waiter finds out by itself that the owner has gone.
    EXPECT_EQ(next.process.readLine(), "opened");
    // Dies while owning the device. The take below therefore meets a dead owner as well as a dead
    // lock holder, and must get past both with a timeout of zero.
    next.process.kill();

    auto holder = test::Process::helper("holdLock");
    ASSERT_EQ(holder.readLine(), "held");
    holder.kill();
    EXPECT_EQ(take(0), OpenStep::Opened);
    EXPECT_EQ(common().owner, kernel::currentProcessId());
    giveUp();
    EXPECT_EQ(common().deviceOpen, 0);
}

TEST_F(WaitQueue, AFailedOpenPassesTheDeviceOn)
{
    ASSERT_EQ(take(kernel::kForever), OpenStep::Opened);
    auto next = startWaiter(kernel::kForever);
    ASSERT_TRUE(test::eventually([] { return waiting() == 1; }));
    giveUp();
    ASSERT_EQ(next.process.readLine(), "opened");
    next.process.writeLine();
    ASSERT_EQ(next.process.readLine(), "closed");

    // The device is free and the line empty by now, so the failure can only come from the
    // callback, and its error must reach the caller unchanged.
    const auto refused = takeDevice(common(), 0, [] { return kernel::Result<u32>{kernel::Error::NotReady}; });
    EXPECT_EQ(refused.step, OpenStep::OpenFailed);
    EXPECT_EQ(refused.error, kernel::Error::NotReady);
    EXPECT_EQ(common().deviceOpen, 0);
    // Succeeds with no wait only if the failed open left neither an owner nor a place in the line
    // behind.
    EXPECT_EQ(take(0), OpenStep::Opened);
}

} // namespace
} // namespace lumaris::drivers

// The photo scanner's line of waiting processes, through the driver's own open and close in processes of
// their own.
#include "drivers/common/scan_interface.h"
#include "drivers/common/tests/waiting_line.h"
#include "drivers/common/wait_queue.h"
#include "outside/capture/scan_driver.h"
#include "platform/kernel/device.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/memory.h"
#include "platform/window/queue.h"
#include "tests/support/eventually.h"
#include "tests/support/helper_process.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace lumaris::drivers {
namespace {

using capture::ScanDriver;

// The device name that each open here asks for, so that the test and its helper processes meet in
// one line.
constexpr const char* kName = "POLAROID-1";
// The largest u32, as text because it travels to the helper process as an argument, where stoul
// turns it back into a number.
constexpr const char* kForever = "4294967295";
/// The photo scanner's common segment, whose start is the line.
constexpr u16 kCommonLimit = 12'800;

// A scan code in the form in which a helper reports it, so that the two compare as strings.
std::string answer(ScanCode code)
{
    return std::to_string(toNumber(code));
}

// Throws instead of asserting, since gtest's ASSERT macros need a function that returns void and
// the helper processes call this outside a test.
ScanDriver loaded()
{
    auto driver = ScanDriver::load("QORNPS");
    if (!driver)
        throw std::runtime_error{"QORNPS did not load"};
    return *driver;
}

// The block is shared between processes, so the test sees here the waiters that its helpers add.
DriverCommon& common()
{
    return *static_cast<DriverCommon*>(kernel::librarySharedBlock("QORNPS", kCommonLimit));
}

size_t waiting()
{
    return waitingCount(common());
}

/// Opens the scanner with the time-out of its argument, tells the answer, and closes at the parent's word.
HELPER_PROCESS(openPhotoScanner)
{
    kernel::attachToMachine();
    const win::AnchorBlock anchor;
    const ScanDriver driver = loaded();
    driver.init();
    u32 handle = 0;
    const u32 opened = driver.open(kName, static_cast<u32>(std::stoul(arguments.at(0))), &handle);
    // The answer goes out before the wait for the parent, so the test decides how long a
    // successful opener stays the owner.
    test::tellParent(std::to_string(opened));
    test::awaitParent();
    driver.close(handle);
    test::tellParent("closed");
    test::awaitParent();
    return 0;
}

/// Takes the driver's lock of the line and keeps it.
HELPER_PROCESS(holdPhotoScannerLock)
{
    kernel::attachToMachine();
    const win::AnchorBlock anchor;
    const ScanDriver driver = loaded();
    driver.init();
    (void)common().lock.request();
    // Told after the request, so that the parent's kill comes while the lock is held.
    test::tellParent("held");
    test::awaitParent();
    return 0;
}

test::Process opener(const char* timeout)
{
    return test::Process::helper("openPhotoScanner", {timeout});
}

class PhotoScannerLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(kernel::attachToMachine(), kernel::Error::None);
        ASSERT_EQ(kernel::setDevice("POLRD$", "PHOTO-SCANNER-SIM"), kernel::Error::None);
        std::filesystem::create_directories(std::filesystem::path{kernel::machineDirectory()} / "devices" /
                                            "POLRD$" / "tray");
        driver = loaded();
        ASSERT_EQ(driver.init(), 0U);
    }
    void TearDown() override { driver.free(); }

    const win::AnchorBlock anchor;
    ScanDriver driver;
    u32 handle = 0;
};

TEST_F(PhotoScannerLine, WaitersAreServedInOrderASixthIsRefusedAndAnImpatientOneLeaves)
{
    ASSERT_EQ(driver.open(kName, 0, &handle), 0U);
    std::vector<test::Process> line;
    for (size_t i = 0; i < kWaitingPlaces; ++i) {
        // Each opener must be seen in the line before the next one starts; otherwise the processes
        // could join in another order than their index.
        line.push_back(opener(kForever));
        ASSERT_TRUE(test::eventually([&] { return waiting() == i + 1; }));
    }
    // The line is full by now, so even a time-out without end brings an answer at once.
    EXPECT_EQ(opener(kForever).readLine(), answer(ScanCode::QueueFull));
    EXPECT_EQ(opener("0").readLine(), answer(ScanCode::Busy));

    ASSERT_EQ(driver.close(handle), 0U);
    for (size_t i = 0; i < 3; ++i) {
        ASSERT_EQ(line[i].readLine(), "0") << "waiter " << i + 1;
        // With five places the counts are 4, 3 and 2: a served waiter has already left the line
        // when it tells its answer.
        EXPECT_EQ(waiting(), kWaitingPlaces - 1 - i);
        line[i].writeLine();
        ASSERT_EQ(line[i].readLine(), "closed");
    }
    ASSERT_EQ(line[3].readLine(), "0");
    // This one queues behind line[4] while line[3] owns the scanner, so its 50 run out and one
    // waiter remains.
    auto impatient = opener("50");
    EXPECT_EQ(impatient.readLine(), answer(ScanCode::Busy));
    EXPECT_EQ(waiting(), 1U) << "the one whose time ran out left the line";
    line[3].writeLine();
    ASSERT_EQ(line[3].readLine(), "closed");
    ASSERT_EQ(line[4].readLine(), "0") << "the last waiter, not the impatient one";
    line[4].writeLine();
    ASSERT_EQ(line[4].readLine(), "closed");
    EXPECT_EQ(driver.open(kName, 0, &handle), 0U);
    EXPECT_EQ(driver.close(handle), 0U);
}

TEST_F(PhotoScannerLine, KilledOwnersWaitersAndLockHoldersLeaveTheScannerToTheNextOpener)
{
    auto owner = opener("0");
    ASSERT_EQ(owner.readLine(), "0");
    auto doomed = opener(kForever);
    ASSERT_TRUE(test::eventually([] { return waiting() == 1; }));
    auto next = opener(kForever);
    ASSERT_TRUE(test::eventually([] { return waiting() == 2; }));

    // The waiter dies before the owner does, so the one behind it has to get past a dead place as
    // well as a dead owner.
    doomed.kill();
    owner.kill();
    EXPECT_EQ(next.readLine(), "0") << "the waiter finds the killed owner gone and the killed waiter too";
    next.kill();

    auto holder = test::Process::helper("holdPhotoScannerLock");
    ASSERT_EQ(holder.readLine(), "held");
    holder.kill();
    // The last owner and the lock holder were both killed, and a time-out of 0 leaves no time to
    // wait for either.
    EXPECT_EQ(driver.open(kName, 0, &handle), 0U);
    EXPECT_EQ(driver.close(handle), 0U);
}

} // namespace
} // namespace lumaris::drivers

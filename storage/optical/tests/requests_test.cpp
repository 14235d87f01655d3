// The optical library's manager on its own, called as the mount manager calls it, with a queue of its
// own for the completions: how it orders, holds, counts and promotes the requests it keeps.
#include "storage/optical/tests/requests_fixture.h"
#include "tests/support/eventually.h"

namespace lumaris::optical {
namespace {

TEST_F(Requests, ASecondVolumeOnABusyDriveIsTriedAgainAfterAPauseAndMountedOnceTheDriveIsFree)
{
    ASSERT_EQ(start(), Code::Ok);
    // VOL2 lets its drive hold two volumes, VOL1 only one: with VOL2 held, VOL1 finds the drive busy.
    ASSERT_EQ(insertVolume("VOL1", "X:"), "");
    ASSERT_EQ(insertVolume("VOL2", "X:"), "");
    // VOL2 must be mounted first. It then counts as one volume on X:, which is already too many
    // for VOL1.
    ASSERT_EQ(mount(1, "VOL2", 2), Code::Ok);
    ASSERT_EQ(completion(), (Done{{Completion::Mounted, 1}}));
    ASSERT_EQ(mount(2, "VOL1", 1), Code::Ok);
    EXPECT_EQ(completion(300), Done{}) << "busy";
    // The lists are indexed by priority and hold mount ids: request 2 waits at priority 0.
    EXPECT_EQ(snapshot().waiting[0], std::vector<u16>{2});
    EXPECT_EQ(snapshot().drives[0].mounted, 1);

    ASSERT_EQ(dismount(1), Code::Ok);
    EXPECT_EQ(snapshot().drives[0].mounted, 0);
    Done done;
    // The clock moves on by a whole pause at each try, since one step could come before the
    // manager has begun its pause. The completion is kept in done because reading takes it off the
    // queue.
    ASSERT_TRUE(test::eventually([&] {
        kernel::testing::advanceClock(kBusyPause);
        return (done = completion(10)).has_value();
    }));
    EXPECT_EQ(done, (Done{{Completion::Mounted, 2}}));
    EXPECT_EQ(snapshot().drives[0].mounted, 1);
    EXPECT_EQ(dataOf(2).path, "X:\\VOL1");
}

TEST_F(Requests, TwoRequestsForOneVolumeCountOnceOnTheirDrive)
{
    ASSERT_EQ(start(), Code::Ok);
    ASSERT_EQ(insertVolume("VOL1", "Y:"), "");
    ASSERT_EQ(mount(1, "VOL1", 0), Code::Ok);
    ASSERT_EQ(completion(), (Done{{Completion::Mounted, 1}}));
    // This mount must not wait, so a drive taken for busy would show at once as a refusal.
    ASSERT_EQ(mount(2, "VOL1", 1, 0), Code::Ok) << "a volume held already does not make its drive busy";
    ASSERT_EQ(completion(), (Done{{Completion::Mounted, 2}}));
    // The count is of volumes, not of requests: two requests hold VOL1 and the drive still shows
    // 1.
    EXPECT_EQ(snapshot().drives[1].mounted, 1);
    ASSERT_EQ(dismount(1), Code::Ok);
    EXPECT_EQ(snapshot().drives[1].mounted, 1) << "the other still holds it";
    ASSERT_EQ(dismount(2), Code::Ok);
    EXPECT_EQ(snapshot().drives[1].mounted, 0);
    EXPECT_EQ(dismount(2), Code::OpenModesClash) << "it is gone";
}

TEST_F(Requests, ARefusedMountThatMustNotWaitWritesNoCompletion)
{
    ASSERT_EQ(start(), Code::Ok);
    EXPECT_EQ(mount(1, "VOL1", 1, 0), Code::VolumeNotReachable);
    EXPECT_EQ(dataOf(1).state, 0);
    ASSERT_EQ(insertVolume("VOL2", "X:"), "");
    ASSERT_EQ(mount(2, "VOL2", 2, 0), Code::Ok);
    // The queue is read in order, so a completion written for the refused mount would come out
    // here in place of this one.
    EXPECT_EQ(completion(), (Done{{Completion::Mounted, 2}})) << "the first completion is the second mount's";
}

TEST_F(Requests, TheParametersMustBeAnIntervalAndTheDriveBitmapMakesTheDrives)
{
    EXPECT_EQ(start(kDrivesXY, "70000"), Code::BadAgingInterval);
    // Bit 0 adds A: to X: and Y:, so three drives come out in the order of their letters. The
    // blanks around 300 are skipped.
    EXPECT_EQ(start(kDrivesXY | 1U, " 300 "), Code::Ok) << "after a failed start, another";
    const Snapshot started = snapshot();
    ASSERT_EQ(started.drives.size(), 3U);
    EXPECT_EQ(started.drives[0].text, "A:");
    EXPECT_EQ(started.drives[2].text, "Y:");
    EXPECT_EQ(started.agingSeconds, 300);
}

TEST_F(Requests, AnAgedRequestMovesUpOnePriorityAPassAndADismountCancelsIt)
{
    ASSERT_EQ(start(), Code::Ok);
    // A request behind a busy drive stays on its list between its tries.
    ASSERT_EQ(insertVolume("VOL1", "X:"), "");
    ASSERT_EQ(insertVolume("VOL2", "X:"), "");
    ASSERT_EQ(mount(1, "VOL2", 2), Code::Ok);
    ASSERT_EQ(completion(), (Done{{Completion::Mounted, 1}}));
    // Priority 3 leaves room for two promotions, to list 2 and then to list 1.
    ASSERT_EQ(mount(2, "VOL1", 1, 1, 3), Code::Ok);
    const auto on = [](u16 priority) { return snapshot().waiting[priority] == std::vector<u16>{2}; };
    ASSERT_TRUE(on(3));

    // This is 239 seconds, one short of the default interval of 240. The next step of 1000 ms
    // completes it.
    kernel::testing::advanceClock(239'000);
    promoteAgedRequests();
    EXPECT_TRUE(on(3)) << "not yet";
    kernel::testing::advanceClock(1000);
    EXPECT_TRUE(test::eventually([&] {
        promoteAgedRequests();
        return on(2);
    }));
    // The promotion starts the wait afresh, so a pass straight after it changes nothing until
    // another 240 seconds have gone by.
    promoteAgedRequests();
    EXPECT_TRUE(on(2)) << "it waits another interval at each step";
    kernel::testing::advanceClock(240'000);
    EXPECT_TRUE(test::eventually([&] {
        promoteAgedRequests();
        return on(1);
    }));

    // The request has never been mounted, so its dismount takes it off list 1 and writes a
    // cancellation.
    ASSERT_EQ(dismount(2), Code::Ok);
    EXPECT_EQ(completion(), (Done{{Completion::Cancelled, 2}}));
    EXPECT_TRUE(snapshot().waiting[1].empty());
}

} // namespace
} // namespace lumaris::optical

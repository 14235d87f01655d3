// The ranking of the mount manager's availability states, and the skip record that only its owner
// thread changes while every process reads it.
#include "platform/kernel/machine.h"
#include "storage/filemgr/filemgr.h"
#include "storage/filemgr/volume.h"
#include "tests/support/base_machine.h"
#include "tests/support/helper_process.h"

#include <algorithm>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace lumaris {
namespace {

TEST(Availability, StatesRankEightSixFourTwoZeroAndAnyOtherLast)
{
    std::vector<u16> states = {0, 7, 4, 8, 2, 6};
    std::sort(states.begin(), states.end(), [](u16 a, u16 b) { return OmsFmCmpMountAvail(a, b) < 0; });
    EXPECT_EQ(states, (std::vector<u16>{8, 6, 4, 2, 0, 7}));
    EXPECT_EQ(OmsFmCmpMountAvail(8, 0), -4);
    EXPECT_EQ(OmsFmCmpMountAvail(2, 6), 2);
    EXPECT_EQ(OmsFmCmpMountAvail(4, 4), 0);

    struct Case {
        u16 state;
        u16 mounted;
        u16 physical;
    };
    const Case kCases[] = {{0, 0, 1}, {2, 0, 1}, {4, 0, 0}, {6, 1, 0}, {8, 1, 0}, {7, 0, 1}};
    for (const Case& each : kCases) {
        EXPECT_EQ(OmsFmIsMounted(each.state), each.mounted) << each.state;
        EXPECT_EQ(OmsFmIsPhysicalMount(each.state), each.physical) << each.state;
    }
}

TEST(Availability, TheDestinationIsTheVolumeOfTheBestStateWithTheLeastRoomThatFits)
{
    using filemgr::VolumeUsage;
    struct Case {
        std::vector<std::pair<u16, u32>> volumes; ///< state and free KB, in the listing's order
        u32 sizeKb;
        std::optional<u32> chosenFreeKb;
    };
    const Case kCases[] = {
        {{{6, 250}, {8, 500}, {0, 900}, {8, 300}}, 180, 300}, // a state 6 that fits waits while an 8 does
        {{{8, 100}, {6, 250}, {6, 240}}, 180, 240},
        {{{8, 220}}, 200, 220},           // the headroom fits exactly
        {{{8, 500}, {8, 220}}, 200, 500}, // a later one must have more than the need
        {{{8, 219}, {4, 219}}, 200, std::nullopt},
        {{{7, 900}, {0, 300}}, 100, 300},           // an unknown state ranks last
        {{{8, 0xFFFFFFFF}}, 4'000'000, 0xFFFFFFFF}, // space not yet measured counts as room
    };
    for (const Case& each : kCases) {
        std::vector<VolumeUsage> table;
        for (const auto& [state, freeKb] : each.volumes)
            table.push_back({{"V" + std::to_string(table.size()), 0, 1}, state, freeKb});
        filemgr::sortByAvailability(table);
        const std::optional<size_t> chosen = filemgr::chooseVolume(table, each.sizeKb);
        ASSERT_EQ(chosen.has_value(), each.chosenFreeKb.has_value()) << each.sizeKb;
        if (chosen) {
            EXPECT_EQ(table[*chosen].freeKb, *each.chosenFreeKb) << each.sizeKb;
        }
    }
}

/// Tries to mark the record from another process, and tells what it reads.
HELPER_PROCESS(markSkipFromElsewhere)
{
    kernel::attachToMachine();
    SETSKIP(0, 0);
    test::tellParent(std::to_string(ISSKIP(3, 5)) + " " + std::to_string(ISSKIP(3, 6)) + " " +
                     std::to_string(ISSKIPALL()));
    return 0;
}

class SkipRecord : public test::BaseMachine {};

TEST_F(SkipRecord, OnlyItsOwnerThreadMarksItAndEveryProcessReadsIt)
{
    SETSKIP(1, 1);
    EXPECT_EQ(ISSKIPANY(), 0) << "no owner yet";

    ASSERT_EQ(INITSKIP(), Code::Ok);
    ASSERT_EQ(SETSKIP(0, 5), Code::Ok);
    EXPECT_EQ(ISSKIPANY(), 1);
    EXPECT_EQ(ISSKIPALL(), 0);
    EXPECT_EQ(ISSKIP(9, 5), 1) << "class 0 stands for every class";
    EXPECT_EQ(ISSKIP(9, 6), 0);

    std::thread other{[] { SETSKIP(3, 0); }};
    other.join();
    EXPECT_EQ(ISSKIP(9, 5), 1) << "another thread changes nothing";
    EXPECT_EQ(ISSKIP(9, 6), 0);

    test::Process elsewhere = test::Process::helper("markSkipFromElsewhere");
    EXPECT_EQ(elsewhere.readLine(), "1 0 0");
    EXPECT_EQ(elsewhere.wait(), 0);

    ASSERT_EQ(SETSKIP(3, 0), Code::Ok);
    EXPECT_EQ(ISSKIP(3, 7), 1);
    EXPECT_EQ(ISSKIP(4, 7), 0);
    ASSERT_EQ(RESETSKIP(), Code::Ok);
    EXPECT_EQ(ISSKIPANY(), 0);
    ASSERT_EQ(SETSKIP(0, 0), Code::Ok);
    EXPECT_EQ(ISSKIPALL(), 1) << "the owner stays after a reset";
}

} // namespace
} // namespace lumaris

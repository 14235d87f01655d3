// The optical library's device manager under the mount manager, in this process, which is the primary
// and its own client: volumes found in the library's drives, held while they are mounted, waited for
// when they are in none.
#include "outside/optical-library/library.h"
#include "platform/kernel/file.h"
#include "platform/kernel/testing.h"
#include "platform/window/driver.h"
#include "storage/mount/device_list.h"
#include "storage/mount/primary.h"
#include "storage/mount/tests/client.h"
#include "storage/optical/prompt_ids.h"
#include "store/definitions.h"
#include "tests/support/eventually.h"
#include "tests/support/store_machine.h"

#include <gtest/gtest.h>

namespace lumaris {
namespace {

using namespace mount;
using optical::insertVolume;

// The number is part of a volume's identity beside its name. A request with another number does
// not match the volume, while a request with 0 matches by name and has this number filled in.
constexpr u32 kVol1 = 0x123ABC;
constexpr u32 kVol2 = 0x456;
/// The library's drives X: and Y:.
constexpr u32 kDrives = (1U << ('X' - 'A')) | (1U << ('Y' - 'A'));
/// After the fixed disks.
constexpr u16 kLibraryManager = 2;

// Both volumes start outside the drives, so a test chooses with insertVolume() whether a request
// finds its volume or leads to the operator prompt. Call start() before volume(), since it sets
// the storage class that each identity carries.
class OpticalLibrary : public test::StoreMachine {
protected:
    void SetUp() override
    {
        StoreMachine::SetUp();
        ASSERT_EQ(optical::setDrives({"X:", "Y:"}), "");
        // The capacity is given in megabytes and reported in kilobytes: 100 becomes 100 * 1024 =
        // 102400, and the 50 of VOL2 becomes 51200.
        ASSERT_EQ(optical::createVolume({.name = "VOL1", .number = kVol1, .capacityMb = 100}), "");
        ASSERT_EQ(optical::createVolume({.name = "VOL2", .number = kVol2, .capacityMb = 50, .driveLimit = 2}),
                  "");
    }

    void TearDown() override
    {
        // Resets the clock before the base class tears down, so that a changed speed does not
        // outlast the test.
        kernel::testing::setClockSpeed(1);
        StoreMachine::TearDown();
    }

    /// Configures the library's manager, a storage class that names it with both volumes, and starts
    /// the primary.
    Code start(const std::string& parameters = "")
    {
        // The order gives the managers their numbers: the fixed disks come first, so the library
        // is number 2, which is kLibraryManager, and stands at index 1 of boundManagers().
        for (const DevMgrCfgRecord& record :
             {fixedDiskRecord(), DevMgrCfgRecord{"QORNPRDM", "The optical library", kDrives, parameters}}) {
            std::array<u8, kCfgRecordSize> bytes{};
            writeCfgRecord(bytes, record);
            EXPECT_EQ(MntCfgAddDeviceMgr(bytes.data(), &status_), Code::Ok) << record.module;
        }
        // The new class's number comes back in usAux. It is read at once, because the calls that
        // follow are given the same status_.
        EXPECT_EQ(callSync(LmsDefineObjectStgClass, &status_, "OPTICAL", u16{0}, "QORNPRDM"), Code::Ok);
        stgClass_ = static_cast<u8>(status_.usAux);
        const VolumeLocation location{"LIBRARY", ""};
        for (auto [name, number] : {std::pair{"VOL1", kVol1}, std::pair{"VOL2", kVol2}}) {
            // The call takes the name through data(), so each literal is first copied into a
            // string of its own that can be written to.
            std::string named = name;
            EXPECT_EQ(callSync(LmsAddObjectStgGroupVol, &status_, named.data(), number, stgClass_, u16{0},
                               kNoStorageGroup, &location),
                      Code::Ok);
        }
        // The code is returned and not checked here, so that a test can also expect a start that
        // fails.
        return MntInitPrimary(0, &status_);
    }

    Identity volume(std::string name = "VOL1", u32 number = kVol1) const
    {
        return {std::move(name), number, stgClass_};
    }

    // Reads the primary's slot table directly, which works because the test process is itself the
    // primary.
    static SlotState slotState(u16 mountId) { return static_cast<SlotState>(tableWord(mountId, kState)); }
    // The table holds a flag for free slots, so 0 means that the slot is taken.
    static bool inUse(u16 mountId) { return tableWord(mountId, kFreeFlag) == 0; }

    /// The operator leaves the request that the prompt shows to the list of waiting ones.
    bool waitsForOperator(u16 mountId) const
    {
        // Two drives are configured, so the prompt is the dialog with the drive list; a library of
        // one drive would show kOneDrive instead.
        const win::Dialog prompt = driver_.waitForDialog(optical::prompt::kSeveralDrives);
        if (!prompt)
            return false;
        driver_.click(prompt.child(optical::prompt::kLeaveWaiting));
        // The click is handled on the operator's thread, so the slot changes some time later and
        // has to be polled.
        return test::eventually([=] { return slotState(mountId) == SlotState::WaitingForOperator; });
    }

    Code dismount(u16 mountId) { return MntDismountVolume(mountId, &status_); }

    win::Driver driver_;
    LmsStatus status_;
    u8 stgClass_ = 0;
};

TEST_F(OpticalLibrary, AVolumeInADriveIsMountedHeldUntilItsDismountAndFoundByQueries)
{
    ASSERT_EQ(start(), Code::Ok);
    ASSERT_EQ(insertVolume("VOL1", "Y:"), "");
    Client client;
    const auto [code, mountId] = client.mount(client.blocks[0], volume("VOL1", 0));
    ASSERT_EQ(code, Code::Ok);
    const VolumeData data = readVolumeData(client.blocks[0].data);
    EXPECT_EQ(data.state, 6);
    EXPECT_EQ(data.path, "Y:\\VOL1");
    EXPECT_EQ(data.capacityKb, 102400U);
    EXPECT_EQ(data.label, "VOL1");
    EXPECT_EQ(readIdentity(client.blocks[0].identity).number, kVol1) << "a number of 0 is filled in";
    EXPECT_NE(optical::ejectVolume("VOL1", false), "") << "it is held";

    std::array<u8, 2 * kIdentitySize> identities{};
    writeIdentity(MutableBytes{identities}.first(kIdentitySize), volume());
    // The identities lie back to back in one buffer, and the answers come back in the same order,
    // one record of kDataSize bytes for each.
    writeIdentity(MutableBytes{identities}.subspan(kIdentitySize), volume("VOL2", kVol2));
    std::array<u8, 2 * kDataSize> records{};
    ASSERT_EQ(MntQueryVolume(2, identities.data(), records.data(), 0, &status_), Code::Ok);
    EXPECT_EQ(readVolumeData(Bytes{records}.first(kDataSize)).state, 6);
    EXPECT_EQ(readVolumeData(Bytes{records}.subspan(kDataSize)).state, 0) << "VOL2 is on the shelf";

    ASSERT_EQ(dismount(mountId), Code::Ok);
    EXPECT_EQ(optical::ejectVolume("VOL1", false), "");
}

TEST_F(OpticalLibrary, AVolumeInNoDriveWaitsForTheOperatorAndIsMountedWhenRoutedAfterItsInsertion)
{
    ASSERT_EQ(start(), Code::Ok);
    Client client;
    // Ok says only that the request was accepted; its result comes later through the block's
    // completion.
    const auto [queued, mountId] = client.request(client.blocks[0], volume());
    ASSERT_EQ(queued, Code::Ok);
    ASSERT_TRUE(waitsForOperator(mountId));
    EXPECT_TRUE(client.blocks[0].completion.isSet()) << "nobody answers a request that waits";

    // Routed again while it is still on the shelf, it goes back to waiting.
    ASSERT_EQ(MntRouteOfflineRequest(mountId, 1, kLibraryManager, &status_), Code::Ok);
    // A second prompt must open, which shows that routing made the manager look in the drives
    // again. The mount id stays the same throughout.
    ASSERT_TRUE(waitsForOperator(mountId));

    ASSERT_EQ(insertVolume("VOL1", "X:"), "");
    ASSERT_EQ(MntRouteOfflineRequest(mountId, 1, kLibraryManager, &status_), Code::Ok);
    // The answer and the volume data are read only after this wait, since the request is completed
    // asynchronously.
    ASSERT_EQ(client.blocks[0].completion.wait(), kernel::Error::None);
    EXPECT_EQ(Client::answer(client.blocks[0]), Code::Ok);
    EXPECT_EQ(readVolumeData(client.blocks[0].data).path, "X:\\VOL1");
    EXPECT_EQ(slotState(mountId), SlotState::Mounted);
    EXPECT_EQ(dismount(mountId), Code::Ok);
}

TEST_F(OpticalLibrary, AMountThatMustNotWaitIsRefusedWithoutACompletionWhenTheVolumeIsInNoDrive)
{
    ASSERT_EQ(start(), Code::Ok);
    ASSERT_EQ(insertVolume("VOL2", "X:"), "");
    Client client;
    // With 0 as the last argument the request may not wait, so the refusal comes straight back
    // from the call.
    const auto [refused, none] = client.mount(client.blocks[0], volume(), 0);
    EXPECT_EQ(refused, Code::VolumeNotReachable);

    const auto [code, mountId] = client.mount(client.blocks[1], volume("VOL2", kVol2), 0);
    EXPECT_EQ(code, Code::Ok);
    EXPECT_NE(optical::ejectVolume("VOL2", false), "") << "it is held";
    EXPECT_EQ(dismount(mountId), Code::Ok);
    EXPECT_EQ(optical::ejectVolume("VOL2", false), "");
}

TEST_F(OpticalLibrary, AVolumeWhoseNumberDiffersIsNotTheOneAskedFor)
{
    ASSERT_EQ(start(), Code::Ok);
    ASSERT_EQ(insertVolume("VOL1", "X:"), "");
    Client client;
    // The name matches the volume in X:, but 0x999 is not 0x123ABC, so the manager asks the
    // operator as if no drive held it.
    const auto [queued, mountId] = client.request(client.blocks[0], volume("VOL1", 0x999));
    ASSERT_EQ(queued, Code::Ok);
    EXPECT_TRUE(waitsForOperator(mountId));
}

TEST_F(OpticalLibrary, AWriteProtectedVolumeIsMountedAndAFullOneReportsNoFreeSpace)
{
    ASSERT_EQ(start(), Code::Ok);
    ASSERT_EQ(optical::setWriteProtected("VOL1", true), "");
    ASSERT_EQ(optical::setFull("VOL2", true), "");
    ASSERT_EQ(insertVolume("VOL1", "X:"), "");
    ASSERT_EQ(insertVolume("VOL2", "Y:"), "");
    Client client;
    EXPECT_EQ(client.mount(client.blocks[0], volume()).first, Code::Ok);
    const auto [code, full] = client.mount(client.blocks[1], volume("VOL2", kVol2));
    EXPECT_EQ(code, Code::Ok);
    // Being full affects only the free space; the capacity is still 50 * 1024 = 51200.
    EXPECT_EQ(readVolumeData(client.blocks[1].data).freeKb, 0U);
    EXPECT_EQ(readVolumeData(client.blocks[1].data).capacityKb, 51200U);
}

TEST_F(OpticalLibrary, ADismountOfAnUnknownRequestOrOfAnotherVolumeIsRefused)
{
    ASSERT_EQ(start(), Code::Ok);
    ASSERT_EQ(insertVolume("VOL1", "X:"), "");
    Client client;
    const u16 mountId = client.mount(client.blocks[0], volume()).second;
    std::array<u8, kIdentitySize> identity{};
    std::array<u8, kDataSize> data{};
    writeIdentity(identity, volume("VOL2", kVol2));
    // The entry itself, as the mount manager would call it with a slot's copies.
    auto* dismountEntry = boundManagers()[kLibraryManager - 1].dismount;
    // The mount id is valid but the identity names VOL2, so the two must agree before a hold is
    // given up.
    EXPECT_EQ(dismountEntry(mountId, identity.data(), data.data()), Code::OpenModesClash);
    EXPECT_EQ(dismountEntry(999, identity.data(), data.data()), Code::OpenModesClash);
    EXPECT_NE(optical::ejectVolume("VOL1", false), "") << "it stays held";
    // The value is kNotProvided of manager.h: this library does not list its volumes.
    EXPECT_EQ(boundManagers()[kLibraryManager - 1].onlineVolumes(nullptr, nullptr),
              static_cast<Code>(0x8000));
}

TEST_F(OpticalLibrary, ParametersThatAreNoIntervalKeepTheManagerFromStarting)
{
    // The text begins with digits but is not a number as a whole, so it is refused and not read as
    // 12.
    EXPECT_EQ(start("12a"), Code::SomeDeviceManagersFailed);
    // The manager keeps its place in the list, so index 1 still exists, but its entries are not
    // bound.
    EXPECT_EQ(boundManagers()[kLibraryManager - 1].free, nullptr);
}

} // namespace
} // namespace lumaris

// The file manager's mounts against the primary of this process and a scripted device manager, with
// the kernel layer's clock for the long waits.
#include "base/utility/log.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/file.h"
#include "platform/kernel/testing.h"
#include "storage/filemgr/volume.h"
#include "storage/mount/device_list.h"
#include "storage/mount/tests/client.h"
#include "store/definitions.h"
#include "tests/support/store_machine.h"

#include <gtest/gtest.h>

namespace lumaris {
namespace {

using namespace mount;

// Mounts a volume through OmsFmMountVolume against a device manager whose script decides the
// answer, and checks what is left of the mount slot, the status and the administrator's log. Each
// test calls start() first: it registers the managers, finds the number of the storage class,
// starts the primary and fills in the identity that mount() passes on. The returned mount id then
// leads inUse() to the slot in the mount table.
constexpr const char* kClassName = "SCRIPTED";

class Mounting : public test::StoreMachine {
protected:
    // The speed is set through a free function and would outlast the fixture, so a test that
    // raised it must not hand it on to the next.
    void TearDown() override { kernel::testing::setClockSpeed(1); }

    /// Starts the primary with one scripted manager for a storage class of its own, and a client.
    void start(const char* script)
    {
        for (const DevMgrCfgRecord& record :
             {fixedDiskRecord(),
              DevMgrCfgRecord{
                  .module = "QORNTDMA", .displayName = "Scripted", .value = 0, .parameters = script}}) {
            std::array<u8, kCfgRecordSize> bytes{};
            writeCfgRecord(bytes, record);
            ASSERT_EQ(MntCfgAddDeviceMgr(bytes.data(), &status), Code::Ok);
        }
        // The class names the same module as the scripted record above; that shared name is what
        // ties a volume of this class to the scripted manager.
        ASSERT_EQ(callSync(LmsDefineObjectStgClass, &status, kClassName, u16{0}, "QORNTDMA"), Code::Ok);
        callSync(LmsQueryObjectStgClassNames, &status);
        const kernel::SegmentPtr<StgClassEntry> names{status.valueAs<StgClassEntry>()};
        // The number of the class is looked up by its name, with usAux as the count of entries.
        // Without a match stgClass stays 0.
        for (u16 n = 0; n < status.usAux; ++n)
            if (std::string_view{names.get()[n].szName} == kClassName)
                stgClass = names.get()[n].bStgClass;
        ASSERT_EQ(MntInitPrimary(0, &status), Code::Ok);
        client.emplace();
        // The volume carries the label of C: but the scripted class, so the script and not the
        // fixed disk's manager answers for it.
        writeIdentity(volume, {kernel::volumeLabel('C')->label, 0, stgClass});
    }

    // The table word is a flag for a free slot, so 0 means that the slot is held.
    static bool inUse(u16 mountId) { return tableWord(mountId, kFreeFlag) == 0; }

    Code mount(u16& mountId)
    {
        // The client is empty until start() has run, so its block must not be taken earlier.
        return filemgr::OmsFmMountVolume(volume.data(), data.data(), &mountId, &client->blocks[0], &status);
    }

    u8 stgClass = 0;
    std::optional<Client> client;
    std::array<u8, kIdentitySize> volume{};
    std::array<u8, kDataSize> data{};
    LmsStatus status;
};

TEST_F(Mounting, AMountedVolumeGivesItsDataAndKeepsItsSlot)
{
    start("complete=1");
    u16 mountId = 0;
    ASSERT_EQ(mount(mountId), Code::Ok);
    EXPECT_NE(mountId, 0);
    EXPECT_TRUE(inUse(mountId));
    const VolumeData mounted = readVolumeData(data);
    EXPECT_EQ(mounted.state, kMountedState);
    EXPECT_EQ(mounted.path, "C:");
    EXPECT_EQ(MntDismountVolume(mountId, &status), Code::Ok);
}

struct Answered {
    const char* script;
    Code code;
    bool logged;
    bool told = false; ///< the administrator hears of it
};

class FailedMount : public Mounting, public ::testing::WithParamInterface<Answered> {};

TEST_P(FailedMount, HoldsNoSlotAndIsLoggedOnlyWhenItFailed)
{
    start(GetParam().script);
    u16 mountId = 0;
    EXPECT_EQ(mount(mountId), GetParam().code);
    // A failed mount still reports the id of the slot it used; without it the next check could not
    // find the slot to see that it was given up.
    EXPECT_NE(mountId, 0);
    EXPECT_FALSE(inUse(mountId)) << "the drive is not left held";
    EXPECT_EQ(status.ulLogEntry != 0, GetParam().logged);
    // A log that cannot be read counts as empty, so the cases that tell the administrator nothing
    // pass without a log file.
    const std::string admin =
        kernel::readWholeFile(kernel::joinPath(kProductDirectory, kAdminLogName) + ".LOG").valueOr("");
    EXPECT_EQ(admin.find("9C9 OmsFmMapSAMountVolume") != std::string::npos, GetParam().told);
}

// A cancelled mount is the one answer here that leaves no log entry, and a refusal the one that
// also reaches the administrator.
INSTANTIATE_TEST_SUITE_P(Answers, FailedMount,
                         ::testing::Values(Answered{"complete=1 capacity=0", Code::MountFailed,
                                                    true}, // mounted, space not recorded
                                           Answered{"complete=3", Code::MountCancelled, false},
                                           Answered{"complete=2", Code::MountFailed, true},
                                           Answered{"refuse=600", Code::MountFailed, true, true}));

TEST_F(Mounting, AMountThatNobodyMakesInTwentyMinutesIsWithdrawnUnlogged)
{
    start("complete=4");
    // Twenty minutes are 1200 seconds; at 100'000 times the speed they pass in about 12
    // milliseconds.
    kernel::testing::setClockSpeed(100'000);
    u16 mountId = 0;
    EXPECT_EQ(mount(mountId), Code::MountTimedOut);
    EXPECT_EQ(status.ulLogEntry, 0U);
    // The two codes differ on purpose: the caller gets MountTimedOut, while the request in the
    // client's block ends as Cancelled.
    EXPECT_EQ(Client::answer(client->blocks[0]), Code::Cancelled) << "the request is withdrawn";
}

} // namespace
} // namespace lumaris

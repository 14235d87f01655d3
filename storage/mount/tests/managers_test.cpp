// The primary with scripted device managers: how it starts them, chooses among them and applies what
// they complete. This process is the primary and its own client.
#include "platform/kernel/drive.h"
#include "storage/mount/device_list.h"
#include "storage/mount/primary.h"
#include "storage/mount/tables.h"
#include "storage/mount/tests/client.h"
#include "store/definitions.h"
#include "tests/support/eventually.h"
#include "tests/support/store_machine.h"

#include <gtest/gtest.h>

namespace lumaris {
namespace {

using namespace mount;

constexpr const char* kClassName = "SCRIPTED";

class ScriptedManagers : public test::StoreMachine {
protected:
    /// Configures the managers, after the fixed disks that the machine's first class names, makes a
    /// storage class that names `classModules` and starts the primary.
    Code start(std::vector<DevMgrCfgRecord> managers, const std::vector<std::string>& classModules,
               bool withFixedDisks = true)
    {
        if (withFixedDisks)
            managers.insert(managers.begin(), fixedDiskRecord());
        for (const DevMgrCfgRecord& record : managers) {
            std::array<u8, kCfgRecordSize> bytes{};
            writeCfgRecord(bytes, record);
            LmsStatus status;
            EXPECT_EQ(MntCfgAddDeviceMgr(bytes.data(), &status), Code::Ok) << record.module;
        }
        LmsStatus status;
        EXPECT_EQ(callSync(LmsDefineObjectStgClass, &status, kClassName, u16{0}, classModules[0].c_str()),
                  Code::Ok);
        stgClass_ = classId();
        for (size_t n = 1; n < classModules.size(); ++n)
            EXPECT_EQ(callSync(LmsAddStgClassDLL, &status, stgClass_, classModules[n].c_str()), Code::Ok);
        return MntInitPrimary(0, &status);
    }

    Identity volume(std::string name = "VOL1") const { return {std::move(name), 0, stgClass_}; }

    static SlotState slotState(u16 mountId)
    {
        return static_cast<SlotState>(readWord(slotAt(mountId), kState));
    }
    static bool inUse(u16 mountId) { return readWord(slotAt(mountId), kFreeFlag) == 0; }
    static u16 servedBy(u16 mountId) { return readWord(slotAt(mountId), kServingManager); }

private:
    static u8 classId()
    {
        LmsStatus status;
        callSync(LmsQueryObjectStgClassNames, &status);
        const kernel::SegmentPtr<StgClassEntry> names{status.valueAs<StgClassEntry>()};
        for (u16 n = 0; n < status.usAux; ++n) {
            if (std::string_view{names.get()[n].szName} == kClassName)
                return names.get()[n].bStgClass;
        }
        return 0;
    }

    u8 stgClass_ = 0;
};

DevMgrCfgRecord scripted(const char* module, const char* script)
{
    return {
        .module = module, .displayName = std::string{"Scripted "} + module, .value = 0, .parameters = script};
}

TEST_F(ScriptedManagers, AVolumeThatNeitherOfTwoHoldsWaitsForTheOperatorOnlyWhenTheRequesterWill)
{
    ASSERT_EQ(start({scripted("QORNTDMA", ""), scripted("QORNTDMB", "")}, {"QORNTDMA", "QORNTDMB"}),
              Code::Ok);
    Client client;

    const auto [queued, waiting] = client.request(client.blocks[0], volume(), 1);
    ASSERT_EQ(queued, Code::Ok);
    EXPECT_TRUE(test::eventually([&] { return slotState(waiting) == SlotState::WaitingForOperator; }));
    EXPECT_TRUE(client.blocks[0].completion.isSet()) << "nobody answers a request that waits";

    EXPECT_EQ(client.mount(client.blocks[1], volume(), 0).first, Code::VolumeNotReachable);
}

TEST_F(ScriptedManagers, OfTwoManagersTheOneThatHoldsTheVolumeServesIt)
{
    const std::string label = kernel::volumeLabel('C')->label;
    const std::string holds = "holds=" + label;
    ASSERT_EQ(
        start({scripted("QORNTDMA", ""), scripted("QORNTDMB", holds.c_str())}, {"QORNTDMA", "QORNTDMB"}),
        Code::Ok);
    Client client;
    const auto [code, mountId] = client.mount(client.blocks[0], volume(label));
    EXPECT_EQ(code, Code::Ok);
    EXPECT_EQ(servedBy(mountId), 3) << "the second of the class, after the fixed disks";
    EXPECT_EQ(slotState(mountId), SlotState::Mounted);
}

TEST_F(ScriptedManagers, AManagerWithoutAnEntryOrWhoseStartFailsIsLeftOutAndTheOthersServe)
{
    EXPECT_EQ(start({scripted("QORNTDMX", ""), scripted("QORNTDMA", "init=600")}, {"QORNFIXD"}),
              Code::SomeDeviceManagersFailed);
    EXPECT_NE(boundManagers()[0].free, nullptr);
    EXPECT_EQ(boundManagers()[1].free, nullptr) << "a manager without DEVMGRQUERYONLINEVOLUMES is not used";
    EXPECT_EQ(boundManagers()[2].free, nullptr) << "nor one whose start failed";
    Client client;
    const kernel::VolumeLabel label = *kernel::volumeLabel('C');
    EXPECT_EQ(
        client.mount(client.blocks[0], {label.label, label.serial, test::defaultVolume().bStgClass}).first,
        Code::Ok);
}

TEST_F(ScriptedManagers, NoManagerThatStartsMeansNoMountManager)
{
    EXPECT_EQ(start({scripted("QORNTDMA", "init=600"), scripted("QORNTDMX", "")}, {"QORNTDMA"}, false),
              Code::NoDeviceManagerStarted);
    EXPECT_FALSE(kernel::QueueWriter::open(kQueryQueue)) << "clients cannot load it";
    LmsStatus status;
    EXPECT_EQ(MntInitPrimary(0, &status), Code::NoDeviceManagerStarted)
        << "a failed start may be tried again";
}

TEST_F(ScriptedManagers, AClassThatNamesAManagerThatIsNotConfiguredStopsTheStart)
{
    EXPECT_EQ(start({scripted("QORNTDMA", "")}, {"QORNTDMA", "QORNTDMB"}), Code::UnknownDeviceManager);
}

/// With one manager for the class, it is asked to mount without a query, and what it completes is
/// what the requester hears.
struct Completed {
    const char* script;
    Code answer;
    bool slotKept;
};

class OneScriptedManager : public ScriptedManagers, public ::testing::WithParamInterface<Completed> {};

TEST_P(OneScriptedManager, AnswersTheRequesterWithWhatItCompletes)
{
    ASSERT_EQ(start({scripted("QORNTDMA", GetParam().script)}, {"QORNTDMA"}), Code::Ok);
    Client client;
    const auto [code, mountId] = client.mount(client.blocks[0], volume(kernel::volumeLabel('C')->label));
    EXPECT_EQ(code, GetParam().answer);
    EXPECT_EQ(inUse(mountId), GetParam().slotKept);
    if (GetParam().slotKept) {
        EXPECT_EQ(slotState(mountId), SlotState::Mounted);
    }
}

INSTANTIATE_TEST_SUITE_P(Completions, OneScriptedManager,
                         ::testing::Values(Completed{"complete=1", Code::Ok, true},
                                           Completed{"complete=1 capacity=0", Code::VolumeSpaceNotRecorded,
                                                     true},
                                           Completed{"complete=2", Code::VolumeNotReachable, false},
                                           Completed{"complete=3", Code::Cancelled, false},
                                           Completed{"refuse=2441", Code::VolumeNotReachable, false},
                                           Completed{"refuse=600", static_cast<Code>(600), false}));

TEST_F(ScriptedManagers, ARequestThatTheManagerParksWaitsUnanswered)
{
    ASSERT_EQ(start({scripted("QORNTDMA", "complete=4")}, {"QORNTDMA"}), Code::Ok);
    Client client;
    const auto [queued, mountId] = client.request(client.blocks[0], volume());
    ASSERT_EQ(queued, Code::Ok);
    EXPECT_TRUE(test::eventually([&] { return slotState(mountId) == SlotState::WaitingForOperator; }));
    EXPECT_TRUE(client.blocks[0].completion.isSet());
}

} // namespace
} // namespace lumaris

// QORNADMN, as a boot starts it.
#include "base/utility/log.h"
#include "outside/administration/services.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/module.h"
#include "platform/kernel/queue.h"
#include "platform/kernel/semaphore.h"
#include "platform/kernel/text.h"
#include "storage/mount/device_list.h"
#include "storage/mount/mount.h"
#include "storage/mount/tables.h"
#include "tests/support/eventually.h"
#include "tests/support/store_machine.h"

#include <gmock/gmock.h>

namespace lumaris::test {
namespace {

/// A client that loads the mount manager by name, as every process but the primary does: it mounts
/// drive C:, tells the answer, and dismounts when told to.
HELPER_PROCESS(mountThroughTheAdministrationProgram)
{
    kernel::attachToMachine();
    const auto library = kernel::Module::load(mount::kLibraryName);
    if (!library)
        return 1;
    const auto initSecondary = *library->entry<decltype(MntInitSecondary)>("MntInitSecondary");
    const auto mountVolume = *library->entry<decltype(MntMountVolume)>("MntMountVolume");
    const auto dismountVolume = *library->entry<decltype(MntDismountVolume)>("MntDismountVolume");
    auto* block = static_cast<MounterClientBlock*>(
        kernel::createSharedSegment("", sizeof(MounterClientBlock)).valueOr(nullptr));
    LmsStatus status;
    if (!block || initSecondary(kernel::segmentHandle(block).valueOr(0), &status) != Code::Ok)
        return 1;

    const kernel::VolumeLabel label = *kernel::volumeLabel('C');
    mount::writeIdentity(block->identity, {label.label, label.serial, 1});
    mount::writeVolumeData(block->data, {});
    block->completion.set();
    u16 mountId = 0;
    if (mountVolume(block->identity, 0, 1, &block->completion, block->data, &mountId, &status) != Code::Ok ||
        kernel::failed(block->completion.wait()))
        return 1;
    const mount::VolumeData data = mount::readVolumeData(block->data);
    tellParent(
        std::to_string(toNumber(decodeStatus(std::span<const u8, kStatusSize>{block->status}).usReturnCode)) +
        " " + std::to_string(data.state) + " " + data.path);
    awaitParent();
    tellParent(std::to_string(toNumber(dismountVolume(mountId, &status))));
    return 0;
}

class Administration : public BaseMachine {
protected:
    void TearDown() override
    {
        EXPECT_EQ(run("lumaris", {"stop"}).exitCode, 0);
        BaseMachine::TearDown();
    }

    static std::vector<kernel::ProcessId> running(const char* program)
    {
        std::vector<kernel::ProcessId> found;
        for (const kernel::ProcessInfo& process : kernel::runningProcesses())
            if (equalsIgnoringCase(process.program, program))
                found.push_back(process.id);
        return found;
    }
};

TEST_F(Administration, ReturnsWhenTheServicesListenAndLeavesAReaderThatKeepsTheEntries)
{
    installObjectStore();
    const Outcome started = run("QORNADMN", {}, {.captureErrors = true});
    ASSERT_EQ(started.exitCode, 0) << started.output;
    EXPECT_TRUE(services::allListening());

    const auto queue = kernel::QueueWriter::open(services::kAdministrationQueue);
    ASSERT_TRUE(queue) << "the reader has registered its queue";
    EXPECT_THAT(running("QORNADMN"), ::testing::ElementsAre(queue->owner()));
    LOGADMIN(toNumber(Code::NoMemory), "AdministrationTest", 1, nullptr);
    EXPECT_THAT(run("lumaris", {"admin", "log", "--admin"}).output,
                ::testing::HasSubstr("There is not enough memory"))
        << "the reader takes the entry and leaves it in the log";

    EXPECT_EQ(run("QORNADMN").exitCode, 0) << "a second start finds all running";
    EXPECT_TRUE(eventually([] { return running("QORNADMN").size() == 1; })) << "and no second reader";
}

TEST_F(Administration, MakesItsReaderThePrimaryOfTheMountManagerWithTheFixedDisks)
{
    installObjectStore();
    // A machine made before the mount manager has no list of device managers.
    const Outcome started = run("QORNADMN", {}, {.captureErrors = true});
    ASSERT_EQ(started.exitCode, 0) << started.output;

    const auto queue = kernel::QueueWriter::open(mount::kQueryQueue);
    ASSERT_TRUE(queue) << "the mount manager serves once the start returns";
    EXPECT_THAT(running("QORNADMN"), ::testing::ElementsAre(queue->owner()));
    std::vector<mount::DevMgrCfgRecord> records;
    LmsStatus status;
    ASSERT_EQ(mount::readDeviceList(records, &status), Code::Ok);
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0].module, "QORNFIXD");
    EXPECT_EQ(records[0].displayName, "Fixed disks");
}

TEST_F(Administration, ServesAClientsMountAndAnswersItsDismountOnceThePrimaryHasEnded)
{
    installObjectStore();
    ASSERT_EQ(run("QORNADMN").exitCode, 0);
    Process client = Process::helper("mountThroughTheAdministrationProgram");
    EXPECT_EQ(client.readLine(), "0 8 C:");

    const auto primary = kernel::QueueWriter::open(mount::kQueryQueue);
    ASSERT_TRUE(primary);
    kernel::killProcess(primary->owner());
    ASSERT_FALSE(kernel::failed(kernel::waitForProcessEnd(primary->owner())));
    client.writeLine();
    EXPECT_EQ(client.readLine(), std::to_string(toNumber(Code::SystemFailure)))
        << "the queues have gone with the primary, and nobody waits for it";
}

TEST_F(Administration, RefusesToStartWhileAProcessOfAnEarlierStartHasTheMountManagerLoaded)
{
    installObjectStore();
    const auto earlier = kernel::NamedSemaphore::create(mount::kStartupSemaphore);
    ASSERT_TRUE(earlier);
    const Outcome started = run("QORNADMN", {}, {.captureErrors = true});
    EXPECT_NE(started.exitCode, 0);
    EXPECT_THAT(started.output, ::testing::HasSubstr("still has the mount manager loaded"));
}

TEST_F(Administration, ConfiguresDeviceManagersAsTheMountManagerReadsThem)
{
    const auto admin = [](const kernel::Arguments& arguments) {
        kernel::Arguments command{"admin", "device-manager"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return run("lumaris", command, {.captureErrors = true});
    };
    EXPECT_EQ(admin({"add", "qornprdm", "--name", "Optical library", "--drives", "X:Y:"}).exitCode, 0);
    EXPECT_EQ(admin({"add", "QORNTEST", "--name", "Test", "--value", "7", "--parameters", "AGE=60"}).exitCode,
              0);
    EXPECT_THAT(admin({"add", "QORNPRDM", "--name", "Again"}).output,
                ::testing::HasSubstr("configured already"));
    EXPECT_NE(admin({"add", "QORNSEMI", "--name", "A;B"}).exitCode, 0);
    EXPECT_NE(admin({"add", "QORNBAD", "--name", "Bad", "--drives", "X"}).exitCode, 0);

    std::vector<mount::DevMgrCfgRecord> records;
    LmsStatus status;
    ASSERT_EQ(mount::readDeviceList(records, &status), Code::Ok);
    ASSERT_EQ(records.size(), 2U);
    EXPECT_EQ(records[0].module, "QORNPRDM");
    EXPECT_EQ(records[0].value, 1U << 23 | 1U << 24) << "bit 0 is drive A:";
    EXPECT_EQ(records[1].parameters, "AGE=60");
    EXPECT_THAT(admin({"list"}).output, ::testing::HasSubstr("QORNPRDM  0x01800000  Optical library"));

    EXPECT_EQ(admin({"delete", "QORNPRDM"}).exitCode, 0);
    EXPECT_NE(admin({"delete", "QORNPRDM"}).exitCode, 0);
    EXPECT_THAT(admin({"delete", "QORNTEST"}).output, ::testing::HasSubstr("No device manager is left"));
}

} // namespace
} // namespace lumaris::test

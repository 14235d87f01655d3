// The mount manager between real processes: this process is the primary, with the fixed disks as its
// device manager, and helpers are its clients.
#include "platform/kernel/drive.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/process.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/queue.h"
#include "platform/kernel/testing.h"
#include "platform/kernel/text.h"
#include "storage/mount/device_list.h"
#include "storage/mount/mount.h"
#include "storage/mount/tables.h"
#include "storage/mount/tests/client.h"
#include "store/definitions.h"
#include "tests/support/eventually.h"
#include "tests/support/store_machine.h"

#include <atomic>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

namespace lumaris {
namespace {

using namespace mount;

Identity driveC()
{
    const kernel::VolumeLabel label = *kernel::volumeLabel('C');
    return {label.label, label.serial, test::defaultVolume().bStgClass};
}

std::string number(Code code)
{
    return std::to_string(static_cast<i16>(toNumber(code)));
}

/// Mounts C:, tells what it got, queries C: and an unknown volume, and dismounts when told to.
HELPER_PROCESS(mountDriveC)
{
    Client client;
    const auto [code, mountId] = client.mount(client.blocks[0], driveC());
    const VolumeData data = readVolumeData(client.blocks[0].data);
    test::tellParent(number(code) + " " + std::to_string(data.state) + " " + data.path + " " +
                     std::to_string(data.capacityKb) + " " + std::to_string(mountId));

    std::array<u8, 2 * kIdentitySize> identities{};
    std::array<u8, 2 * kDataSize> records{};
    writeIdentity(MutableBytes{identities}.first(kIdentitySize), driveC());
    writeIdentity(MutableBytes{identities}.subspan(kIdentitySize), {"NOSUCHVOL", 7, driveC().stgClass});
    LmsStatus status;
    const Code queried = MntQueryVolume(2, identities.data(), records.data(), 4, &status);
    test::tellParent(number(queried) + " " +
                     std::to_string(readVolumeData(Bytes{records}.first(kDataSize)).state) + " " +
                     std::to_string(readVolumeData(Bytes{records}.subspan(kDataSize)).state));

    test::awaitParent();
    test::tellParent(number(MntDismountVolume(mountId, &status)));
    return 0;
}

/// Mounts a volume that no drive holds.
HELPER_PROCESS(mountUnknown)
{
    Client client;
    test::tellParent(number(client.mount(client.blocks[0], {"NOSUCHVOL", 0, driveC().stgClass}).first));
    return 0;
}

/// Takes the request table lock, the client table's with "clients", or with a number that slot's lock,
/// and holds it until it is killed.
HELPER_PROCESS(holdLock)
{
    kernel::attachToMachine();
    kernel::ProcessLock& lock = arguments.empty() ? requestTableLock()
                                : arguments[0] == "clients"
                                    ? clientTableLock()
                                    : slotLock(static_cast<u16>(std::stoi(arguments[0])));
    test::tellParent(kernel::failed(lock.request()) ? "refused" : "held");
    test::awaitParent();
    return 0;
}

/// Mounts C: and ends its registration without a dismount of its own.
HELPER_PROCESS(mountAndLeave)
{
    Client client;
    test::tellParent(number(client.mount(client.blocks[0], driveC()).first));
    test::awaitParent();
    LmsStatus status;
    test::tellParent(number(MntFreeMounter(&status)));
    test::awaitParent();
    return 0;
}

/// Writes the elements that stop the primary's readers, and a number queued twice, as any process may.
HELPER_PROCESS(writeStrayElements)
{
    kernel::attachToMachine();
    for (const char* queue : {kMountQueue, kCompletionQueue, kDismountQueue, kQueryQueue}) {
        const auto writer = kernel::QueueWriter::open(queue);
        if (!writer ||
            kernel::failed(writer->write({.length = 0, .priority = kernel::kHighestQueuePriority})))
            return 1;
    }
    test::tellParent("written");
    return 0;
}

/// Queries C: and a volume that no drive holds, alternately, from several threads at once, and says how
/// many answers were not those of the thread's own volume.
HELPER_PROCESS(queryFromThreads)
{
    const Client client;
    constexpr int kThreads = 6;
    constexpr int kQueries = 40;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int n = 0; n < kQueries; ++n) {
                const bool known = (t + n) % 2 == 0;
                std::array<u8, kIdentitySize> identity{};
                std::array<u8, kDataSize> record{};
                writeIdentity(identity, known ? driveC() : Identity{"NOSUCHVOL", 7, driveC().stgClass});
                LmsStatus status;
                const Code code = MntQueryVolume(1, identity.data(), record.data(), 4, &status);
                const VolumeData data = readVolumeData(record);
                if (code != Code::Ok || data.state != (known ? kMountedState : kNotReachable) ||
                    data.path != (known ? "C:" : ""))
                    ++wrong;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Dismounts of ids that are not in use, which all answer alike, from the same blocks once more.
    LmsStatus status;
    for (u16 mountId = 1; mountId <= 3; ++mountId)
        if (MntDismountVolume(mountId, &status) != Code::Cancelled)
            ++wrong;
    test::tellParent(std::to_string(wrong.load()));
    return 0;
}

/// Queries C: and dismounts a mount id that is not in use, then ends.
HELPER_PROCESS(queryAndLeave)
{
    const Client client;
    std::array<u8, kIdentitySize> identity{};
    std::array<u8, kDataSize> record{};
    writeIdentity(identity, driveC());
    LmsStatus status;
    const Code queried = MntQueryVolume(1, identity.data(), record.data(), 4, &status);
    test::tellParent(number(queried) + " " + number(MntDismountVolume(1, &status)));
    return 0;
}

/// Registers with the mount manager and tells the code.
HELPER_PROCESS(registerWithTheMountManager)
{
    kernel::attachToMachine();
    void* blocks = kernel::createSharedSegment("", sizeof(MounterClientBlock)).valueOr(nullptr);
    LmsStatus status;
    test::tellParent(number(MntInitSecondary(kernel::segmentHandle(blocks).valueOr(0), &status)));
    return 0;
}

using BeforeThePrimary = test::StoreMachine;

TEST_F(BeforeThePrimary, AProcessThatLoadsTheLibraryBeforeThePrimaryHasStartedCanNeverRegister)
{
    EXPECT_EQ(test::Process::helper("registerWithTheMountManager").readLine(),
              number(Code::MounterNotStarted));
    std::array<u8, kCfgRecordSize> record{};
    writeCfgRecord(record, fixedDiskRecord());
    LmsStatus status;
    ASSERT_EQ(MntCfgAddDeviceMgr(record.data(), &status), Code::Ok);
    ASSERT_EQ(MntInitPrimary(0, &status), Code::Ok);
    EXPECT_EQ(test::Process::helper("registerWithTheMountManager").readLine(), "0")
        << "one that comes after it";
}

class MountManager : public test::StoreMachine {
protected:
    void SetUp() override
    {
        StoreMachine::SetUp();
        std::array<u8, kCfgRecordSize> record{};
        writeCfgRecord(record, fixedDiskRecord());
        LmsStatus status;
        ASSERT_EQ(MntCfgAddDeviceMgr(record.data(), &status), Code::Ok);
        ASSERT_EQ(MntInitPrimary(0, &status), Code::Ok);
    }

    static u16 slotsInUse() { return tableWord(0, kInUseOffset); }

    struct Registered {
        u16 counted = 0;
        u16 entries = 0;
        u16 ofEndedProcesses = 0;
    };

    /// The client table's count and its entries. The object server's mounter registers too, once it sees
    /// the primary serving, so a test cannot know how many clients there are.
    static Registered registeredClients()
    {
        LmsStatus status;
        if (LockMounterTable(clientTableLock(), &status) != Code::Ok)
            throw std::runtime_error{"the client table stays locked"};
        Registered registered{.counted = readWord(state().clients, kClientCountOffset)};
        for (u16 entry = 0; entry < readWord(state().clients, kClientEntriesOffset); ++entry) {
            const u8* record = state().clients + kClientHeaderSize + entry * kClientEntrySize;
            if (readWord(record, 0) != 0)
                continue;
            ++registered.entries;
            if (!kernel::isProcessAlive(readWord(record, 2)))
                ++registered.ofEndedProcesses;
        }
        clientTableLock().release();
        return registered;
    }
};

TEST_F(MountManager, AClientMountsDriveCByItsLabelQueriesAndDismountsIt)
{
    test::Process client = test::Process::helper("mountDriveC");
    std::istringstream mounted{client.readLine()};
    std::string code, volumeState, path;
    u32 capacityKb = 0;
    mounted >> code >> volumeState >> path >> capacityKb;
    EXPECT_EQ(code, "0");
    EXPECT_EQ(volumeState, "8");
    EXPECT_EQ(path, "C:");
    EXPECT_GT(capacityKb, 0U);
    EXPECT_EQ(test::defaultVolume().ulCapacityKb, capacityKb) << "the registry shows what was mounted";
    EXPECT_EQ(client.readLine(), "0 8 0") << "the query's status is that of its last volume";
    EXPECT_EQ(slotsInUse(), 1);

    client.writeLine();
    EXPECT_EQ(client.readLine(), "0");
    EXPECT_EQ(slotsInUse(), 0);
    EXPECT_EQ(client.wait(), 0);

    LmsStatus status;
    EXPECT_EQ(MntInitPrimary(0, &status), Code::Ok) << "a second start does nothing";
}

TEST_F(MountManager, QueriesFromManyThreadsOfAClientEachGetTheirOwnAnswer)
{
    test::Process client = test::Process::helper("queryFromThreads");
    EXPECT_EQ(client.readLine(), "0");
    EXPECT_EQ(client.wait(), 0);
}

TEST_F(MountManager, TheFixedDisksFindAVolumeWhereItLiesNowAfterItWasFound)
{
    const Identity volume = driveC();
    const auto query = [&] {
        std::array<u8, kIdentitySize> identity{};
        std::array<u8, kDataSize> record{};
        writeIdentity(identity, volume);
        LmsStatus status;
        EXPECT_EQ(MntQueryVolume(1, identity.data(), record.data(), 4, &status), Code::Ok);
        return readVolumeData(record).path;
    };
    ASSERT_EQ(query(), "C:");

    // The label goes to another drive, which takes C:'s serial too.
    ASSERT_FALSE(kernel::failed(kernel::createDrive('C', "OTHER")));
    EXPECT_EQ(query(), "") << "C: no longer holds it";
    ASSERT_FALSE(kernel::failed(
        kernel::Profile::settings().write("Drive D", "Serial", formatText("%08X", volume.number))));
    ASSERT_FALSE(kernel::failed(kernel::createDrive('D', volume.name)));
    EXPECT_EQ(query(), "D:");
    ASSERT_FALSE(kernel::failed(kernel::createDrive('D', "ELSE")));
    ASSERT_FALSE(kernel::failed(kernel::createDrive('C', volume.name)));
    EXPECT_EQ(query(), "C:");
}

TEST_F(MountManager, TheRequestBlocksOfAClientThatEndedGoAtTheNextMount)
{
    // This process asks too, so that its own blocks are there before the count.
    Client self;
    const auto mountAndDismount = [&] {
        const auto [code, mountId] = Client::mount(self.blocks[0], driveC());
        ASSERT_EQ(code, Code::Ok);
        LmsStatus status;
        ASSERT_EQ(MntDismountVolume(mountId, &status), Code::Ok);
    };
    mountAndDismount();
    // Each shared segment is a file of the machine's run-time names; pipes lie there too.
    const auto segments = [] {
        const auto objects = std::filesystem::path{kernel::machineDirectory()} / "run" / "objects";
        return std::count_if(std::filesystem::directory_iterator{objects}, {},
                             [](const auto& entry) { return entry.is_regular_file(); });
    };
    const auto before = segments();

    test::Process client = test::Process::helper("queryAndLeave");
    EXPECT_EQ(client.readLine(), "0 " + number(Code::Cancelled));
    EXPECT_EQ(client.wait(), 0);
    // The primary lets go of the client's block only after its answer is written, so on a busy machine the
    // first sweep after the client's end may still find the block in use; the one after that takes it.
    EXPECT_TRUE(test::eventually([&] {
        mountAndDismount();
        return segments() == before;
    }));
}

TEST_F(MountManager, AVolumeThatNoDriveHoldsIsRefusedAndLeavesNoSlot)
{
    test::Process client = test::Process::helper("mountUnknown");
    EXPECT_EQ(client.readLine(), number(Code::VolumeNotReachable));
    EXPECT_EQ(slotsInUse(), 0);
}

TEST_F(MountManager, AClientKilledWithAVolumeMountedLosesItAtTheNextRequest)
{
    test::Process killed = test::Process::helper("mountDriveC");
    killed.readLine();
    killed.readLine();
    killed.kill();
    ASSERT_EQ(slotsInUse(), 1);

    test::Process next = test::Process::helper("mountDriveC");
    EXPECT_EQ(next.readLine().substr(0, 4), "0 8 ");
    EXPECT_EQ(slotsInUse(), 1) << "only the living client's mount is held";
    const Registered registered = registeredClients();
    EXPECT_EQ(registered.ofEndedProcesses, 0) << "the killed client's entry is freed";
    EXPECT_EQ(registered.counted, registered.entries);
}

TEST_F(MountManager, AClientKilledWhileItHoldsALockHoldsUpNobody)
{
    for (const kernel::Arguments& lock :
         {kernel::Arguments{}, kernel::Arguments{"1"}, kernel::Arguments{"clients"}}) {
        SCOPED_TRACE(lock.empty() ? "table lock" : lock[0]);
        test::Process holder = test::Process::helper("holdLock", lock);
        ASSERT_EQ(holder.readLine(), "held");
        holder.kill();

        test::Process client = test::Process::helper("mountDriveC");
        const std::string mounted = client.readLine();
        EXPECT_EQ(mounted.substr(0, 4), "0 8 ");
        EXPECT_TRUE(mounted.ends_with(" 1")) << mounted << ": the dead holder's slot is taken again";
        EXPECT_EQ(client.readLine(), "0 8 0");
        client.writeLine();
        EXPECT_EQ(client.readLine(), "0");
        EXPECT_EQ(slotsInUse(), 0) << "the slots are counted anew after the holder's death";
    }
}

TEST_F(MountManager, AClientThatEndsItsRegistrationGivesItsVolumesBack)
{
    test::Process client = test::Process::helper("mountAndLeave");
    ASSERT_EQ(client.readLine(), "0");
    ASSERT_EQ(slotsInUse(), 1);
    client.writeLine();
    EXPECT_EQ(client.readLine(), "0");
    EXPECT_EQ(slotsInUse(), 0);
}

TEST_F(MountManager, AMountThatCannotBeQueuedLeavesNoSlotTaken)
{
    Client client;
    kernel::testing::injectFault(
        {.site = kernel::testing::FaultSite::QueueWrite, .process = kernel::currentProcessId()});
    EXPECT_EQ(Client::request(client.blocks[0], driveC()).first, Code::NoMemory);
    kernel::testing::clearFault();
    EXPECT_EQ(slotsInUse(), 0);
    EXPECT_EQ(Client::mount(client.blocks[0], driveC()).first, Code::Ok);
}

TEST_F(MountManager, AnyElementOnAnyQueueLeavesEveryThreadServing)
{
    // Mount ids outside the slots, free slots, completions of nothing, blocks that do not exist, and
    // segments that are no request blocks, which must stay as they are: one of a size that no block has,
    // and one of a dismount block's size named as a query.
    std::vector<u8> before(kDismountBlockSize + 3, 0xAA);
    auto* other = static_cast<u8*>(kernel::createSharedSegment("", before.size()).valueOr(nullptr));
    ASSERT_NE(other, nullptr);
    std::copy(before.begin(), before.end(), other);
    const u16 otherHandle = kernel::segmentHandle(other).valueOr(0);
    std::vector<u8> dismountSized(kDismountBlockSize, 0xAA);
    auto* small = static_cast<u8*>(kernel::createSharedSegment("", dismountSized.size()).valueOr(nullptr));
    ASSERT_NE(small, nullptr);
    std::copy(dismountSized.begin(), dismountSized.end(), small);
    const u16 smallHandle = kernel::segmentHandle(small).valueOr(0);
    struct Case {
        const char* queue;
        u16 request;
        u16 length;
        u32 value;
    };
    const Case cases[] = {
        {kMountQueue, 0, 1, 0},           {kMountQueue, 0, 570, 0},
        {kMountQueue, 0, 0xFFFF, 0},      {kCompletionQueue, 1, 1, 0},
        {kCompletionQueue, 2, 1139, 0},   {kCompletionQueue, 9, 3, 0x10000},
        {kCompletionQueue, 3, 5, 0},      {kDismountQueue, 0, 0xFFFE, 0},
        {kQueryQueue, 0, 0xFFFE, 0},      {kDismountQueue, 0, otherHandle, 0},
        {kQueryQueue, 1, otherHandle, 0}, {kQueryQueue, 0, smallHandle, 0},
    };
    for (const Case& c : cases) {
        const auto writer = kernel::QueueWriter::open(c.queue);
        ASSERT_TRUE(writer) << c.queue;
        ASSERT_FALSE(
            kernel::failed(writer->write({.request = c.request, .length = c.length, .value = c.value})));
    }
    test::Process stray = test::Process::helper("writeStrayElements");
    ASSERT_EQ(stray.readLine(), "written");
    test::Process client = test::Process::helper("mountDriveC");
    const std::string mounted = client.readLine();
    EXPECT_EQ(mounted.substr(0, 4), "0 8 ");
    EXPECT_EQ(client.readLine(), "0 8 0");
    // The mount's number once more, while the volume is mounted, and a dismount block of that number that
    // has had its answer, as a block that a client has used and given up.
    ASSERT_FALSE(kernel::failed(kernel::QueueWriter::open(kMountQueue)->write({.length = 1})));
    std::vector<u8> answered(kDismountBlockSize, 0);
    writeWord(answered.data(), kDismountMountId,
              static_cast<u16>(std::stoi(mounted.substr(mounted.rfind(' ')))));
    auto* spent = static_cast<u8*>(kernel::createSharedSegment("", answered.size()).valueOr(nullptr));
    ASSERT_NE(spent, nullptr);
    std::copy(answered.begin(), answered.end(), spent);
    ASSERT_FALSE(kernel::failed(kernel::QueueWriter::open(kDismountQueue)
                                    ->write({.length = kernel::segmentHandle(spent).valueOr(0)})));
    client.writeLine();
    EXPECT_EQ(client.readLine(), "0");
    EXPECT_EQ(std::vector<u8>(other, other + before.size()), before);
    EXPECT_EQ(std::vector<u8>(small, small + dismountSized.size()), dismountSized);
    EXPECT_EQ(std::vector<u8>(spent, spent + answered.size()), answered);
}

TEST_F(MountManager, AMountIdOutsideTheAllocatedSlotsIsNoRequest)
{
    for (const u16 mountId : {0, 1, 569, 570, 1138, 1139, 0xFFFF}) {
        RequestLocks locks;
        LmsStatus status;
        EXPECT_EQ(GetMountInformation(mountId, locks, false, &status), Code::NoSuchMountRequest) << mountId;
        EXPECT_FALSE(locks.holdsTable());
    }
    LmsStatus status;
    EXPECT_EQ(MntDismountVolume(0, &status), Code::SystemFailure);
}

} // namespace
} // namespace lumaris

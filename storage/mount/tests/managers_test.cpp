// The primary with scripted device managers: how it starts them, chooses among them and applies what
// they complete. This process is the primary and its own client.
#include "platform/kernel/drive.h"
#include "platform/kernel/semaphore.h"
#include "platform/window/queue.h"
#include "platform/window/window.h"
#include "storage/mount/device_list.h"
#include "storage/mount/primary.h"
#include "storage/mount/tables.h"
#include "storage/mount/tests/client.h"
#include "store/definitions.h"
#include "tests/support/eventually.h"
#include "tests/support/store_machine.h"

#include <optional>
#include <thread>

#include <gtest/gtest.h>

namespace lumaris {
namespace {

using namespace mount;

// Runs the primary and a client in one process and steers the device managers by the script that
// each gets as its configured parameters. A test configures managers and a class through start,
// queues mounts through the client's blocks, and then checks the codes returned, the status in a
// block and the words of the slot. The primary's threads change the slots, so most states are
// polled with eventually. Two brakes fix the order of events: the STALL semaphore holds a manager
// inside an entry, and pauseServer holds the registry. Some tests write to the completion queue
// themselves, in a manager's place.
constexpr const char* kClassName = "SCRIPTED";

class ScriptedManagers : public test::StoreMachine {
protected:
    /// Configures the managers, after the fixed disks that the machine's first class names, makes a
    /// storage class that names `classModules` and starts the primary.
    Code start(std::vector<DevMgrCfgRecord> managers, const std::vector<std::string>& classModules,
               bool withFixedDisks = true, u32 notifyWindow = 0)
    {
        // Managers are numbered from 1 in the order configured. With the fixed disks in front, the
        // first scripted manager is number 2 and the second number 3, which the tests expect in
        // servedBy and in the operator's choices.
        if (withFixedDisks)
            managers.insert(managers.begin(), fixedDiskRecord());
        for (const DevMgrCfgRecord& record : managers) {
            std::array<u8, kCfgRecordSize> bytes{};
            writeCfgRecord(bytes, record);
            LmsStatus status;
            EXPECT_EQ(MntCfgAddDeviceMgr(bytes.data(), &status), Code::Ok) << record.module;
        }
        LmsStatus status;
        // The class is defined with its first module, so classModules must not be empty. Further
        // modules are added by the class's number, which has to be looked up by name in between.
        EXPECT_EQ(callSync(LmsDefineObjectStgClass, &status, kClassName, u16{0}, classModules[0].c_str()),
                  Code::Ok);
        stgClass_ = classId();
        for (size_t n = 1; n < classModules.size(); ++n)
            EXPECT_EQ(callSync(LmsAddStgClassDLL, &status, stgClass_, classModules[n].c_str()), Code::Ok);
        // The code is handed back unchecked, since several tests expect the start to fail.
        return MntInitPrimary(notifyWindow, &status);
    }

    Identity volume(std::string name = "VOL1") const { return {std::move(name), 0, stgClass_}; }

    // tableWord takes the request table lock for the one read, so the state may have moved on by
    // the time the caller sees it.
    static SlotState slotState(u16 mountId) { return static_cast<SlotState>(tableWord(mountId, kState)); }
    // The flag marks a free slot, so zero means in use.
    static bool inUse(u16 mountId) { return tableWord(mountId, kFreeFlag) == 0; }
    static u16 servedBy(u16 mountId) { return tableWord(mountId, kServingManager); }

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
        // No class of that name. A volume made with this 0 would not belong to the scripted class.
        return 0;
    }

    // Set by start, so volume() names the right class only after start has run.
    u8 stgClass_ = 0;
};

/// Queries VOL1 of the class, or dismounts: with a third argument its own mount of VOL1, else a mount id
/// that it never had. It says when it asks, and when it has its answer.
HELPER_PROCESS(stalledCall)
{
    Client client;
    const Identity wanted{"VOL1", 0, static_cast<u8>(std::stoi(arguments.at(1)))};
    LmsStatus status;
    if (arguments.at(0) == "dismount") {
        // The own mount is made and answered before "asking" is said, even with the STALL
        // semaphore already set: the stall holds queries and dismounts, not mounts.
        const u16 mountId = arguments.size() > 2 ? Client::mount(client.blocks[0], wanted).second : 7;
        test::tellParent("asking");
        MntDismountVolume(mountId, &status);
    } else {
        std::array<u8, kIdentitySize> identity{};
        std::array<u8, kDataSize> data{};
        writeIdentity(identity, wanted);
        test::tellParent("asking");
        MntQueryVolume(1, identity.data(), data.data(), 4, &status);
    }
    test::tellParent("answered");
    return 0;
}

// The script is stored as the manager's parameters, so it must hold no semicolon: the
// configuration call would refuse the record.
DevMgrCfgRecord scripted(const char* module, const char* script)
{
    return {
        .module = module, .displayName = std::string{"Scripted "} + module, .value = 0, .parameters = script};
}

TEST_F(ScriptedManagers, AVolumeThatNeitherOfTwoHoldsWaitsForTheOperatorOnlyWhenTheRequesterWill)
{
    // The window needs the thread's message queue, and the queue the anchor block. Declared in
    // this order, they are destroyed in reverse, the window first.
    const win::AnchorBlock anchor;
    const win::MessageQueue queue;
    win::registerClass("TEST.NOTIFY", {win::defaultProc});
    const win::Window notify = win::createWindow({.className = "TEST.NOTIFY"});
    ASSERT_EQ(start({scripted("QORNTDMA", ""), scripted("QORNTDMB", "")}, {"QORNTDMA", "QORNTDMB"}, true,
                    notify.handle()),
              Code::Ok);
    Client client;

    const auto [queued, waiting] = client.request(client.blocks[0], volume(), 1);
    ASSERT_EQ(queued, Code::Ok);
    EXPECT_TRUE(test::eventually([id = waiting] { return slotState(id) == SlotState::WaitingForOperator; }));
    // A completion semaphore is set before a request is queued and cleared by the answer. Still
    // set therefore means unanswered, here and in the tests below.
    EXPECT_TRUE(client.blocks[0].completion.isSet()) << "nobody answers a request that waits";
    const auto told = win::peekMessage(notify, kOfflineRequestMessage);
    ASSERT_TRUE(told) << "the primary's window is told";
    EXPECT_EQ(told->first.low(), waiting);

    // The same volume with a wait flag of 0: the request ends with a code at once, where the one
    // above is left for the operator.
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
    // The managers are numbered 1 to 3, but boundManagers counts from 0. The class names only the
    // fixed disks, and the start reports the two failures although the primary goes on to serve.
    EXPECT_EQ(start({scripted("QORNTDMX", ""), scripted("QORNTDMA", "init=600")}, {"QORNFIXD"}),
              Code::SomeDeviceManagersFailed);
    EXPECT_NE(boundManagers()[0].free, nullptr);
    EXPECT_EQ(boundManagers()[1].free, nullptr) << "a manager without DEVMGRQUERYONLINEVOLUMES is not used";
    EXPECT_EQ(boundManagers()[2].free, nullptr) << "nor one whose start failed";
    Client client;
    const kernel::VolumeLabel label = *kernel::volumeLabel('C');
    // The mount proves that the primary is up in spite of the code that start gave.
    EXPECT_EQ(
        client.mount(client.blocks[0], {label.label, label.serial, test::defaultVolume().bStgClass}).first,
        Code::Ok);
}

// Without the fixed disks both configured managers drop out, and nothing is left that could serve.
TEST_F(ScriptedManagers, NoManagerThatStartsMeansNoMountManager)
{
    EXPECT_EQ(start({scripted("QORNTDMA", "init=600"), scripted("QORNTDMX", "")}, {"QORNTDMA"}, false),
              Code::NoDeviceManagerStarted);
    EXPECT_FALSE(kernel::QueueWriter::open(kQueryQueue)) << "clients cannot load it";
    LmsStatus status;
    // The same code again, and not one that says the manager is already running, shows that the
    // failed start left nothing behind that blocks another.
    EXPECT_EQ(MntInitPrimary(0, &status), Code::NoDeviceManagerStarted)
        << "a failed start may be tried again";
}

TEST_F(ScriptedManagers, AClassThatNamesAManagerThatIsNotConfiguredStopsTheStart)
{
    // QORNTDMA could serve the class alone, yet the start fails as a whole. A manager that is
    // configured but does not start is merely left out.
    EXPECT_EQ(start({scripted("QORNTDMA", "")}, {"QORNTDMA", "QORNTDMB"}), Code::UnknownDeviceManager);
}

TEST_F(ScriptedManagers, ClientsKilledWhileTheirQueryOrDismountIsServedOrWaitsLeaveEveryReaderServing)
{
    ASSERT_EQ(start({scripted("QORNTDMA", "holds=VOL1 stall=STALL")}, {"QORNTDMA"}), Code::Ok);
    const std::string stgClass = std::to_string(volume().stgClass);
    Client client;
    const kernel::VolumeLabel label = *kernel::volumeLabel('C');
    const Identity driveC{label.label, label.serial, test::defaultVolume().bStgClass};
    for (const char* kind : {"query", "dismount"}) {
        SCOPED_TRACE(kind);
        // Created set, the semaphore holds the manager in the query or dismount entry until it is
        // cleared below.
        auto stall = kernel::NamedSemaphore::create("\\SEM\\STALL", kernel::NamedSemaphore::Initially::Set);
        ASSERT_TRUE(stall);
        // One is killed while the manager serves it, the other while its request waits behind.
        test::Process served = test::Process::helper("stalledCall", {kind, stgClass, "own"});
        ASSERT_EQ(served.readLine(), "asking");
        // The helper says "asking" before it makes the call, so that line does not prove that the
        // manager was reached. The STALL.IN semaphore does.
        ASSERT_TRUE(test::eventually(
            [] { return static_cast<bool>(kernel::NamedSemaphore::open("\\SEM\\STALL.IN")); }));
        test::Process waiting = test::Process::helper("stalledCall", {kind, stgClass});
        ASSERT_EQ(waiting.readLine(), "asking");
        served.kill();
        waiting.kill();
        // The manager is released only after both clients are dead, so whatever it answers finds
        // no requester.
        ASSERT_FALSE(kernel::failed(stall->clear()));
        // The second round creates a semaphore of the same name, and the calls that follow must
        // not stall.
        stall->close();

        // The next client has its mount served and completed, its query answered and its dismount done.
        const auto [mounted, mountId] = Client::mount(client.blocks[0], driveC);
        EXPECT_EQ(mounted, Code::Ok);
        std::array<u8, kIdentitySize> identity{};
        std::array<u8, kDataSize> data{};
        writeIdentity(identity, volume());
        LmsStatus status;
        EXPECT_EQ(MntQueryVolume(1, identity.data(), data.data(), 4, &status), Code::Ok);
        EXPECT_EQ(readVolumeData(data).state, kMountedState);
        EXPECT_EQ(MntDismountVolume(mountId, &status), Code::Ok);
        // Slot 0 stands for the table's header. In the dismount round the count reaches zero only
        // once the killed client's own mount is freed too.
        EXPECT_TRUE(test::eventually([] { return tableWord(0, kInUseOffset) == 0; }))
            << "nothing of the killed clients is held";
    }
}

TEST_F(ScriptedManagers,
       TheFiveHundredSeventiethRequestTakesTheSecondHalfAndTheEleventhHundredThirtyNinthIsRefused)
{
    // The manager completes nothing, so no slot is given back while the table fills.
    ASSERT_EQ(start({scripted("QORNTDMA", "complete=none")}, {"QORNTDMA"}), Code::Ok);
    Client client;
    // One block for all of them, written once: the primary reads it for each request.
    MounterClientBlock& block = client.blocks[0];
    writeIdentity(block.identity, volume());
    writeVolumeData(block.data, {});
    block.completion.set();
    // Client::request would write the identity and the data anew for each mount, while the
    // primary's threads may be reading them for an earlier one.
    const auto request = [&block](u16& mountId) {
        LmsStatus status;
        return MntMountVolume(block.identity, 0, 1, &block.completion, block.data, &mountId, &status);
    };
    std::vector<u16> ids;
    for (u16 n = 1; n <= kMaximumSlots; ++n) {
        u16 mountId = 0;
        ASSERT_EQ(request(mountId), Code::Ok) << n;
        ids.push_back(mountId);
    }
    // Ids start at 1 and the vector at 0: ids[568] is 569, the last of the first half, and
    // ids[569] is 570, the first of the second.
    EXPECT_EQ(ids[kSlotsPerSegment - 1], kSlotsPerSegment);
    EXPECT_EQ(ids[kSlotsPerSegment], kSlotsPerSegment + 1);
    EXPECT_EQ(ids.back(), kMaximumSlots);
    EXPECT_EQ(tableWord(0, kAllocatedOffset), kMaximumSlots);
    u16 refused = 0;
    EXPECT_EQ(request(refused), Code::AllMountSlotsInUse);
    // The refused request, number 1139, is not counted: the table stays at 1138 in use.
    EXPECT_EQ(tableWord(0, kInUseOffset), kMaximumSlots);
}

/// With one manager for the class, it is asked to mount without a query, and what it completes is
/// what the requester hears.
struct Completed {
    // What the manager does with the mount, as it stands in its configured parameters.
    const char* script;
    Code answer;
    // Whether the slot is still in use after the answer, as it must be for a volume that is
    // mounted.
    bool slotKept;
};

class OneScriptedManager : public ScriptedManagers, public ::testing::WithParamInterface<Completed> {};

TEST_P(OneScriptedManager, AnswersTheRequesterWithWhatItCompletes)
{
    ASSERT_EQ(start({scripted("QORNTDMA", GetParam().script)}, {"QORNTDMA"}), Code::Ok);
    Client client;
    const auto [code, mountId] = client.mount(client.blocks[0], volume(kernel::volumeLabel('C')->label));
    EXPECT_EQ(code, GetParam().answer);
    // Read straight after the answer and without polling, so the primary must free the slot of a
    // failed mount before it clears the requester's semaphore.
    EXPECT_EQ(inUse(mountId), GetParam().slotKept);
    if (GetParam().slotKept) {
        EXPECT_EQ(slotState(mountId), SlotState::Mounted);
    }
}

// A completion of 1 means mounted, 2 not reachable and 3 cancelled. With a capacity of 0 the
// volume stays mounted although the answer is an error. A refusal with 2441 reaches the requester
// as VolumeNotReachable, while 600 is passed on unchanged.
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
    // Completion 4 parks the request. It ends in the same state as a volume that no manager holds,
    // though a lone manager is not queried first.
    ASSERT_EQ(start({scripted("QORNTDMA", "complete=4")}, {"QORNTDMA"}), Code::Ok);
    Client client;
    const auto [queued, mountId] = client.request(client.blocks[0], volume());
    ASSERT_EQ(queued, Code::Ok);
    EXPECT_TRUE(test::eventually([id = mountId] { return slotState(id) == SlotState::WaitingForOperator; }));
    EXPECT_TRUE(client.blocks[0].completion.isSet());
}

TEST_F(ScriptedManagers, AMountsEndLeavesAloneTheRecordsThatItsRequesterTookForAnotherRequestMeanwhile)
{
    // The first mount completes and the next stays with the manager. A dismount finds the volume gone from
    // its drive, so that only the first mount's end asks the registry, which is held.
    ASSERT_EQ(start({scripted("QORNTDMA", "gone complete=1,none")}, {"QORNTDMA"}), Code::Ok);
    Client client;
    MounterClientBlock& block = client.blocks[0];
    const Identity wanted = volume(kernel::volumeLabel('C')->label);
    // With the registry held, the end of the first mount marks the slot as mounted and then stops
    // before it answers, which opens the gap that the test needs.
    pauseServer();
    const auto [queued, first] = Client::request(block, wanted);
    ASSERT_EQ(queued, Code::Ok);
    ASSERT_TRUE(test::eventually([id = first] { return slotState(id) == SlotState::Mounted; }))
        << "the end is applied to the slot, and its space waits for the registry";

    // Meanwhile the requester withdraws the mount and asks again with the same records.
    LmsStatus status;
    ASSERT_EQ(MntDismountVolume(first, &status), Code::Ok);
    // The slot, its id and the addresses of the records are now the same as for the first mount,
    // whose end is still under way. None of them can tell the two requests apart.
    const auto [again, second] = Client::request(block, wanted);
    ASSERT_EQ(again, Code::Ok);
    ASSERT_EQ(second, first) << "the same slot";
    resumeServer();

    // Withdrawn, the second request is answered, and gone only after the first mount's end has been dealt
    // with.
    EXPECT_EQ(MntDismountVolume(second, &status), Code::Ok);
    ASSERT_FALSE(kernel::failed(block.completion.wait()));
    EXPECT_TRUE(test::eventually([] { return tableWord(0, kInUseOffset) == 0; }));
    EXPECT_EQ(Client::answer(block), Code::Cancelled);
    // Client::request wrote an empty path for the second mount, so a path here could only come
    // from the first one's end.
    EXPECT_EQ(readVolumeData(block.data).path, "")
        << "the first mount's data was not written over the second's";
}

TEST_F(ScriptedManagers, AWithdrawnEndThatComesAfterTheRequestWasFreedChangesNothingAndIsNoFault)
{
    // The script's completions are used up in order: the first mount is completed with 1, the
    // second is parked with 4.
    ASSERT_EQ(start({scripted("QORNTDMA", "complete=1,4")}, {"QORNTDMA"}), Code::Ok);
    Client client;
    const auto [mounted, freed] = Client::mount(client.blocks[0], volume(kernel::volumeLabel('C')->label));
    ASSERT_EQ(mounted, Code::Ok);
    const auto [parked, waiting] = Client::request(client.blocks[1], volume());
    ASSERT_EQ(parked, Code::Ok);
    ASSERT_TRUE(test::eventually([id = waiting] { return slotState(id) == SlotState::WaitingForOperator; }));
    LmsStatus status;
    ASSERT_EQ(MntDismountVolume(freed, &status), Code::Ok);
    // Set again and with a copy of the status kept, so that a second answer would show in the
    // semaphore or in the bytes.
    client.blocks[0].completion.set();
    const std::vector<u8> answered(std::begin(client.blocks[0].status), std::end(client.blocks[0].status));

    // The manager's late withdrawal of the freed request, and behind it an end that its requester hears.
    const auto completions = kernel::QueueWriter::open(kCompletionQueue);
    ASSERT_TRUE(completions);
    // A completion carries its kind in request and the mount id in length; 3 is the withdrawal.
    ASSERT_FALSE(kernel::failed(completions->write({.request = 3, .length = freed})));
    // The upper half of value carries the code: 445 shifted by 16 reaches the requester as 445.
    // This entry lies behind the withdrawal, so once it is answered the withdrawal has been dealt
    // with.
    ASSERT_FALSE(kernel::failed(completions->write({.request = 2, .length = waiting, .value = 445U << 16})));
    ASSERT_FALSE(kernel::failed(client.blocks[1].completion.wait()));
    EXPECT_EQ(Client::answer(client.blocks[1]), static_cast<Code>(445));

    EXPECT_TRUE(client.blocks[0].completion.isSet()) << "nobody is answered for the freed request";
    EXPECT_EQ(std::vector<u8>(std::begin(client.blocks[0].status), std::end(client.blocks[0].status)),
              answered);
    EXPECT_FALSE(inUse(freed));
    EXPECT_EQ(tableWord(0, kInUseOffset), 0);
    EXPECT_EQ(test::errorLogText().find("ProcessCompletedMountRequest"), std::string::npos)
        << "accepted with result 0:\n"
        << test::errorLogText();
}

TEST_F(ScriptedManagers, ADismountThatWaitedWhileTheMountTurnedToTheOperatorAnswersItsRequesterOnce)
{
    ASSERT_EQ(start({scripted("QORNTDMA", "complete=none stall=STALL")}, {"QORNTDMA"}), Code::Ok);
    Client client;
    MounterClientBlock& withdrawn = client.blocks[0];
    MounterClientBlock& holder = client.blocks[1];
    const auto [queued, mountId] = Client::request(withdrawn, volume());
    const auto [alsoQueued, holding] = Client::request(holder, volume(kernel::volumeLabel('C')->label));
    ASSERT_EQ(queued, Code::Ok);
    ASSERT_EQ(alsoQueued, Code::Ok);
    ASSERT_TRUE(test::eventually([withdrawnId = mountId, holdingId = holding] {
        return slotState(withdrawnId) == SlotState::HandedOver &&
               slotState(holdingId) == SlotState::HandedOver;
    }));

    // The dismount finds the mount still with the manager and is held inside its dismount entry.
    auto stall = kernel::NamedSemaphore::create("\\SEM\\STALL", kernel::NamedSemaphore::Initially::Set);
    ASSERT_TRUE(stall);
    const auto completions = kernel::QueueWriter::open(kCompletionQueue);
    ASSERT_TRUE(completions);
    // Written by the thread below and read only after the join, which makes the plain variable
    // enough.
    std::optional<Code> dismounted;
    // The call does not return while the manager is stalled, so it needs a thread of its own.
    std::thread dismount{[&dismounted, id = mountId] {
        LmsStatus status;
        dismounted = MntDismountVolume(id, &status);
    }};
    // From here to the join the checks are EXPECT and not ASSERT: an early return would destroy a
    // thread that is still joinable, and that ends the whole process.
    EXPECT_TRUE(
        test::eventually([] { return static_cast<bool>(kernel::NamedSemaphore::open("\\SEM\\STALL.IN")); }));

    // Meanwhile the mount turns into a wait for the operator, and behind it an end that waits for the
    // registry holds back the manager's withdrawal, which its dismount entry writes next.
    pauseServer();
    // The holder's mount is completed by hand below, so the volume data that its end goes by is
    // written here in the manager's place.
    writeVolumeData(holder.data, {.state = kMountedState, .path = "C:", .capacityKb = 1000, .freeKb = 500});
    // The order of these three steps is the test: the parking is applied, the end of the holder's
    // mount then stops at the registry, and the withdrawal that the released manager writes queues
    // up behind it.
    EXPECT_FALSE(kernel::failed(completions->write({.request = 4, .length = mountId})));
    EXPECT_FALSE(kernel::failed(completions->write({.request = 1, .length = holding})));
    EXPECT_FALSE(kernel::failed(stall->clear()));
    dismount.join();
    stall->close();
    EXPECT_EQ(dismounted, Code::Ok);
    EXPECT_FALSE(withdrawn.completion.isSet()) << "the requester hears of the withdrawal from the dismount";
    EXPECT_EQ(Client::answer(withdrawn), Code::Cancelled);

    // Once the registry answers, the withdrawal frees the slot and tells nobody again.
    withdrawn.completion.set();
    resumeServer();
    ASSERT_FALSE(kernel::failed(holder.completion.wait()));
    EXPECT_EQ(Client::answer(holder), Code::Ok);
    EXPECT_TRUE(test::eventually([id = mountId] { return !inUse(id); }));
    LmsStatus status;
    EXPECT_EQ(MntDismountVolume(holding, &status), Code::Ok);
    EXPECT_TRUE(test::eventually([] { return tableWord(0, kInUseOffset) == 0; }));
    EXPECT_TRUE(withdrawn.completion.isSet());
    EXPECT_EQ(test::errorLogText().find("ProcessCompletedMountRequest"), std::string::npos)
        << test::errorLogText();
}

TEST_F(ScriptedManagers, AVolumeMountedForARequestThatWasDismissedWhileItWaitedGoesBackToItsManager)
{
    ASSERT_EQ(start({scripted("QORNTDMA", "complete=4 stall=STALL")}, {"QORNTDMA"}), Code::Ok);
    Client client;
    MounterClientBlock& block = client.blocks[0];
    const auto [queued, mountId] = Client::request(block, volume());
    ASSERT_EQ(queued, Code::Ok);
    ASSERT_TRUE(test::eventually([id = mountId] { return slotState(id) == SlotState::WaitingForOperator; }));
    LmsStatus status;
    // The dismount of a waiting request answers the requester but leaves the slot in use, so the
    // completion below still meets this request's slot.
    ASSERT_EQ(MntDismountVolume(mountId, &status), Code::Ok);
    ASSERT_FALSE(kernel::failed(block.completion.wait()));
    EXPECT_EQ(Client::answer(block), Code::Cancelled);
    block.completion.set();

    // The operator's insert still mounts it inside the manager.
    auto stall = kernel::NamedSemaphore::create("\\SEM\\STALL", kernel::NamedSemaphore::Initially::Set);
    ASSERT_TRUE(stall);
    const auto completions = kernel::QueueWriter::open(kCompletionQueue);
    ASSERT_TRUE(completions);
    // Completion 1 reports the volume as mounted for a request that nobody waits for any more.
    // Without a dismount the manager would keep it mounted for no one.
    ASSERT_FALSE(kernel::failed(completions->write({.request = 1, .length = mountId})));
    EXPECT_TRUE(test::eventually([] {
        return static_cast<bool>(kernel::NamedSemaphore::open("\\SEM\\STALL.IN"));
    })) << "the manager is asked to dismount it";
    ASSERT_FALSE(kernel::failed(stall->clear()));
    stall->close();
    EXPECT_TRUE(test::eventually([id = mountId] { return !inUse(id); }));
    EXPECT_TRUE(block.completion.isSet()) << "answered once";
    EXPECT_EQ(test::errorLogText().find("ProcessCompletedMountRequest"), std::string::npos)
        << test::errorLogText();
}

/// Two managers that reach nothing, so that a request waits for the operator.
class OfflineRequests : public ScriptedManagers {
protected:
    // The order is fixed: the machine comes first, then the primary, and the client last, because
    // its constructor registers with the running primary and throws when that fails.
    void SetUp() override
    {
        ScriptedManagers::SetUp();
        const std::string longName(80, 'N');
        // The second manager has an empty script and a display name of 80 characters, one more
        // than fits into a choice beside its NUL.
        ASSERT_EQ(start({scripted("QORNTDMA", ""), {"QORNTDMB", longName, 0, ""}}, {"QORNTDMA", "QORNTDMB"}),
                  Code::Ok);
        client.emplace();
    }

    /// Queues a request for drive C's volume, which both managers can mount when told to, and waits until
    /// it waits.
    u16 waitingRequest(MounterClientBlock& block)
    {
        const auto [code, mountId] = Client::request(block, volume(kernel::volumeLabel('C')->label));
        EXPECT_EQ(code, Code::Ok);
        EXPECT_TRUE(
            test::eventually([id = mountId] { return slotState(id) == SlotState::WaitingForOperator; }));
        return mountId;
    }

    // Listing also changes the table: a dismissed slot that it meets is freed, which a test below
    // relies on.
    static std::vector<u16> listed()
    {
        u16 count = 0;
        u8* records = nullptr;
        LmsStatus status;
        EXPECT_EQ(MntQueryOfflineRequests(&count, &records, &status), Code::Ok);
        EXPECT_NE(records, nullptr) << "also an empty list is handed over";
        std::vector<u16> ids;
        // The records lie 33 bytes apart, each with the mount id in its first word.
        for (u16 n = 0; n < count; ++n)
            ids.push_back(readWord(records + n * 33, 0));
        kernel::freeSegment(records);
        return ids;
    }

    // Optional because a client can be made only once SetUp has started the primary.
    std::optional<Client> client;
};

TEST_F(OfflineRequests, AreListedTakenUpWithTheirChoicesAndRoutedOrKeptWaiting)
{
    EXPECT_TRUE(listed().empty());
    const u16 mountId = waitingRequest(client->blocks[0]);
    EXPECT_EQ(listed(), std::vector<u16>{mountId});

    std::array<u8, kIdentitySize> identity{};
    std::array<char, 129> location{};
    u16 count = 0;
    u8* choices = nullptr;
    LmsStatus status;
    ASSERT_EQ(MntQueryDeviceManagers(mountId, identity.data(), location.data(), &count, &choices, &status),
              Code::Ok);
    EXPECT_EQ(readIdentity(identity).name, kernel::volumeLabel('C')->label);
    EXPECT_EQ(std::string_view{location.data()}, "C:") << "where the registry says the volume lies";
    ASSERT_EQ(count, 2);
    EXPECT_EQ(readWord(choices, 0), 2);
    EXPECT_EQ(std::string_view{reinterpret_cast<char*>(choices + 2)}, "Scripted QORNTDMA");
    // A choice is the manager's number in 2 bytes and its name in 80, so the second choice starts
    // at 82 and its name at 84.
    EXPECT_EQ(readWord(choices + 82, 0), 3);
    EXPECT_EQ(std::string_view{reinterpret_cast<char*>(choices + 84)}, std::string(79, 'N'))
        << "a name of 80 characters is cut to fit with its NUL";
    kernel::freeSegment(choices);
    EXPECT_TRUE(listed().empty()) << "taken up by the operator";

    // The second argument is the operator's decision: 1 routes the request to the manager in the
    // third, 2 puts it back to wait, 3 cancels it.
    EXPECT_EQ(MntRouteOfflineRequest(mountId, 2, 0, &status), Code::Ok);
    EXPECT_EQ(listed(), std::vector<u16>{mountId}) << "kept waiting";
    // Manager numbers start at 1, so 0 is out of range. The failure does not put the request back
    // on the list: its slot is queued, and the operator can still route it, as the next call does.
    EXPECT_EQ(MntRouteOfflineRequest(mountId, 1, 0, &status), Code::SystemFailure);
    EXPECT_TRUE(listed().empty()) << "a manager number out of range leaves it taken up";
    EXPECT_EQ(slotState(mountId), SlotState::Queued);

    ASSERT_EQ(MntRouteOfflineRequest(mountId, 1, 3, &status), Code::Ok);
    client->blocks[0].completion.wait();
    EXPECT_EQ(Client::answer(client->blocks[0]), Code::Ok);
    EXPECT_EQ(servedBy(mountId), 3);
    EXPECT_EQ(slotState(mountId), SlotState::Mounted);
}

TEST_F(OfflineRequests, ACancelledRequestIsAnsweredAsWithdrawnAndADismissedOneIsFreedUnanswered)
{
    const u16 cancelled = waitingRequest(client->blocks[0]);
    LmsStatus status;
    ASSERT_EQ(MntRouteOfflineRequest(cancelled, 3, 0, &status), Code::Ok);
    client->blocks[0].completion.wait();
    EXPECT_EQ(Client::answer(client->blocks[0]), Code::Cancelled);
    // Cancelling frees the slot at once, unlike the dismount below, which leaves it to whoever
    // meets it next.
    EXPECT_FALSE(inUse(cancelled));
    EXPECT_EQ(MntRouteOfflineRequest(cancelled, 3, 0, &status), Code::Cancelled) << "no longer in use";

    const u16 dismissed = waitingRequest(client->blocks[1]);
    EXPECT_EQ(MntDismountVolume(dismissed, &status), Code::Ok);
    EXPECT_EQ(Client::answer(client->blocks[1]), Code::Cancelled);
    EXPECT_TRUE(inUse(dismissed)) << "the slot waits to be cleaned";

    // The dismount has answered: whoever meets the slot next only frees it, so that a later request
    // through the same block does not read as withdrawn.
    client->blocks[1].completion.set();
    // This call does the cleaning: the dismissed request is not listed, and its slot is free
    // afterwards.
    EXPECT_TRUE(listed().empty());
    EXPECT_FALSE(inUse(dismissed));
    EXPECT_TRUE(client->blocks[1].completion.isSet());
}

TEST_F(OfflineRequests, ADismissedRequestThatTheOperatorTakesUpIsFreedWithoutASecondAnswer)
{
    const u16 dismissed = waitingRequest(client->blocks[0]);
    LmsStatus status;
    ASSERT_EQ(MntDismountVolume(dismissed, &status), Code::Ok);
    client->blocks[0].completion.set();
    std::array<u8, kIdentitySize> identity{};
    std::array<char, 129> location{};
    u16 count = 0;
    u8* choices = nullptr;
    // Taking up a dismissed request does the same cleaning as listing: the operator hears
    // Cancelled, the slot is freed and the requester's semaphore is left alone.
    EXPECT_EQ(MntQueryDeviceManagers(dismissed, identity.data(), location.data(), &count, &choices, &status),
              Code::Cancelled);
    EXPECT_FALSE(inUse(dismissed));
    EXPECT_TRUE(client->blocks[0].completion.isSet()) << "the requester is not answered twice";
}

} // namespace
} // namespace lumaris

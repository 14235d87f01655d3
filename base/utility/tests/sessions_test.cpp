#include "base/utility/sessions.h"
#include "base/utility/sessions/communication.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/pipe.h"
#include "platform/kernel/semaphore.h"
#include "platform/kernel/testing.h"
#include "platform/kernel/text.h"
#include "platform/kernel/thread.h"
#include "tests/support/base_machine.h"
#include "tests/support/eventually.h"
#include "tests/support/helper_process.h"

#include <gmock/gmock.h>

namespace lumaris::test {
namespace {

using namespace std::string_literals;

class SessionsTest : public BaseMachine {
protected:
    MachineIdentity identity() const override { return {kServerMachine, "HOST1"}; }
    void install() override { setProductValue(utility::kMaxSessionsKey, "\3\0"s); }

    ResourceHandle create(u16 instances = 1)
    {
        EXPECT_EQ(callSync(LmsCreateResource, &status, "Q", instances, false), Code::Ok);
        return status.usAux;
    }

    ResourceHandle open(const char* name = "Q")
    {
        EXPECT_EQ(callSync(LmsOpenResource, &status, name, false), Code::Ok);
        return status.usAux;
    }

    Code send(ResourceHandle session, std::string_view text)
    {
        return callSync(LmsSendToSession, &status, session, text.data(), static_cast<u16>(text.size()));
    }

    std::string receive(ResourceHandle session, u16 size = sizeof buffer)
    {
        callSync(LmsReceiveFromSession, &status, session, buffer, size);
        return {buffer, status.usAux};
    }

    /// Lets time pass until an asynchronous call has given up.
    static Code timeOut(LmsStatus& block)
    {
        EXPECT_TRUE(eventually([&] {
            kernel::testing::advanceClock(5000);
            return poll(block) != Code::Pending;
        }));
        return poll(block);
    }

    LmsStatus status;
    char buffer[16] = {};
};

TEST_F(SessionsTest, MessagesArePeekedAtAndReceivedInParts)
{
    const ResourceHandle server = create(255);
    EXPECT_EQ(status.ulValue, 1U);
    const ResourceHandle client = open("\\\\host1\\Q");
    ASSERT_EQ(callSync(LmsConnectResource, &status, server), Code::Ok);
    send(client, "hello");
    send(client, "again");

    ASSERT_EQ(callSync(LmsPeekAtSession, &status, server, buffer, 2), Code::Ok);
    const kernel::SegmentPtr<PeekReply> peeked{status.valueAs<PeekReply>()};
    EXPECT_EQ(std::tuple(status.usAux, peeked->cbInPipe, peeked->cbInMessage), std::tuple(2, 10, 5));
    ASSERT_EQ(callSync(LmsQuerySession, &status, server), Code::Ok);
    const kernel::SegmentPtr<QueryReply> described{status.valueAs<QueryReply>()};
    EXPECT_EQ(std::tuple(described->fServerEnd, described->usInstanceCount), std::tuple(1, 255));

    EXPECT_EQ(receive(server, 3), "hel");
    EXPECT_EQ(status.usReturnCode, Code::MoreData);
    EXPECT_EQ(receive(server), "lo");
    EXPECT_EQ(callSync(LmsConnectResource, &status, client), Code::BadPipeState);

    EXPECT_EQ(callSync(LmsCloseResource, &status, client), Code::Ok);
    EXPECT_EQ(callSync(LmsCloseResource, &status, client), Code::BadResourceHandle);
    EXPECT_EQ(receive(server), "again");
    receive(server);
    EXPECT_EQ(status.usReturnCode, Code::PeerGone);
}

TEST_F(SessionsTest, OneServerEndAnswersACallAndThenATransaction)
{
    const ResourceHandle server = create();
    char reply[4];
    LmsStatus client;
    ASSERT_EQ(
        LmsCallResource("\\Q", "ask", 3, reply, sizeof reply, 1000, kAsynchronous, kNoNotify, 0, &client),
        Code::Ok);
    callSync(LmsConnectResource, &status, server);
    EXPECT_EQ(receive(server), "ask");
    send(server, "too long");
    EXPECT_EQ(awaitCompletion(client), Code::MoreData);
    EXPECT_EQ(client.usAux, sizeof reply);

    EXPECT_EQ(callSync(LmsOpenResource, &status, "Q", false), Code::ResourceBusy);
    LmsOpenResource("Q", true, kAsynchronous, kNoNotify, 0, &client);
    ASSERT_EQ(callSync(LmsDisconnectResource, &status, server, true), Code::Ok);
    ASSERT_EQ(awaitCompletion(client), Code::Ok);

    LmsTransactSession(client.usAux, "more", 4, reply, sizeof reply, kAsynchronous, kNoNotify, 0, &client);
    EXPECT_EQ(receive(server), "more");
    send(server, "ok");
    EXPECT_EQ(awaitCompletion(client), Code::Ok);
    EXPECT_EQ(std::string(reply, client.usAux), "ok");
}

TEST_F(SessionsTest, FailuresGiveTheirCodesAndTakeNoRoomInTheTable)
{
    EXPECT_EQ(callSync(LmsCreateResource, &status, std::string(248, 'n').c_str(), 1, false),
              Code::BadResourceName);
    EXPECT_EQ(callSync(LmsCreateResource, &status, "Q", 256, false), Code::BadInstanceCount);
    EXPECT_EQ(callSync(LmsOpenResource, &status, "Q", true), Code::NoSuchResource);
    EXPECT_EQ(status.usAux, 0);
    EXPECT_EQ(callSync(LmsOpenResource, &status, "\\\\OTHER\\Q", false), Code::MachineNotFound);
    EXPECT_EQ(callSync(LmsCallResource, &status, "\\\\OTHER\\Q", "a", 1, buffer, 1, 0),
              Code::MachineNotFound);
    EXPECT_EQ(callSync(LmsCallResource, &status, "Q", "a", 1, buffer, 0, 0), Code::ZeroOutputLength);

    const ResourceHandle first = create(2);
    kernel::testing::injectFault({.site = kernel::testing::FaultSite::ThreadStart});
    EXPECT_EQ(LmsOpenResource("Q", false, kAsynchronous, kNoNotify, 0, &status), Code::WorkerNoThread);
    create(2);
    EXPECT_EQ(callSync(LmsCreateResource, &status, "Q", 2, false), Code::ResourceNotCreated);
    const ResourceHandle client = open();

    EXPECT_EQ(callSync(LmsCreateResource, &status, "R", 1, false), Code::NoSpace);
    EXPECT_EQ(callSync(LmsOpenResource, &status, "Q", false), Code::NoLock);
    for (const int stray : {0, first + 1, 0xFFFF})
        EXPECT_EQ(send(static_cast<ResourceHandle>(stray), "a"), Code::BadResourceHandle);
    EXPECT_EQ(send(client, "still fine"), Code::Ok);
}

TEST_F(SessionsTest, AHandleIsBusyWhileItsCreateWaitsForTheFirstClient)
{
    LmsStatus creating;
    ASSERT_EQ(LmsCreateResource("Q", 1, true, kAsynchronous, kNoNotify, 0, &creating), Code::Ok);
    const ResourceHandle server = creating.usAux;

    LmsStatus closing{.usReturnCode = Code::Pending};
    const auto closer = kernel::Thread::start([&] { callSync(LmsCloseResource, &closing, server); });
    EXPECT_EQ(timeOut(closing), Code::ResourceBusy);

    ASSERT_TRUE(eventually([&] { return callSync(LmsOpenResource, &status, "Q", false) == Code::Ok; }));
    EXPECT_EQ(awaitCompletion(creating), Code::Ok);
    EXPECT_EQ(callSync(LmsCloseResource, &status, server), Code::Ok);
}

TEST_F(SessionsTest, ABlockFreedUnderWaitersIsRefusedToThemAndThenComesBack)
{
    using utility::TableCode;
    utility::ControlBlockTable& table = utility::controlBlocks();
    for (int round = 0; round < 50; ++round) {
        u16 handle = 0;
        ASSERT_EQ(table.GCBAllocate(handle, nullptr), TableCode::Ok);
        std::atomic<bool> started = false;
        const auto waiter = kernel::Thread::start([&] {
            started = true;
            EXPECT_NE(table.GCBLocate(handle, nullptr), TableCode::Ok);
        });
        ASSERT_TRUE(eventually([&] { return started.load(); }));
        table.GCBFree(handle, nullptr);
        table.GCBDataUnlock(handle, nullptr);
    }
}

// The control lock that a locate takes back once it has the block: when that fails, the block must still
// come back to the table after its free, or the table is a session short for good.
TEST_F(SessionsTest, ALocateThatCannotTakeTheTableBackLosesNoBlock)
{
    using utility::TableCode;
    utility::ControlBlockTable& table = utility::controlBlocks();
    u16 handle = 0;
    ASSERT_EQ(table.GCBAllocate(handle, nullptr), TableCode::Ok);
    ASSERT_EQ(table.GCBDataUnlock(handle, nullptr), TableCode::Ok);
    kernel::testing::injectFault(
        {.atCall = 2, .site = kernel::testing::FaultSite::Semaphore, .pathPart = "\\SEM\\GCB"});
    EXPECT_EQ(table.GCBLocate(handle, nullptr), TableCode::ControlLockTimeout);
    EXPECT_TRUE(kernel::testing::faultHappened());
    kernel::testing::clearFault();

    ASSERT_EQ(table.GCBLocate(handle, nullptr), TableCode::Ok);
    ASSERT_EQ(table.GCBFree(handle, nullptr), TableCode::Ok);
    ASSERT_EQ(table.GCBDataUnlock(handle, nullptr), TableCode::Ok);
    u16 taken[3] = {};
    for (u16& each : taken)
        EXPECT_EQ(table.GCBAllocate(each, nullptr), TableCode::Ok);
    for (const u16 each : taken) {
        table.GCBFree(each, nullptr);
        table.GCBDataUnlock(each, nullptr);
    }
}

/// Every lock of the table that is held fails at once.
class ImpatientSessions : public SessionsTest {
protected:
    void install() override
    {
        SessionsTest::install();
        setProductValue(utility::kTimeoutKey, "\0\0\0\0"s);
    }
};

TEST_F(ImpatientSessions, ANewHandleWhoseLockCouldNotBeGivenBackIsNotLost)
{
    LmsStatus creating;
    ASSERT_EQ(LmsCreateResource("Q", 3, true, kAsynchronous, kNoNotify, 0, &creating), Code::Ok);
    {
        // The table's control lock, held while the create puts the end of its first client on record.
        const kernel::SegmentPtr<void> table{kernel::openSharedSegment("\\SHAREMEM\\GCB").valueOr(nullptr)};
        const auto name = formatText("\\SEM\\GCB%x", kernel::segmentHandle(table.get()).valueOr(0));
        const auto control = kernel::NamedSemaphore::open(name);
        ASSERT_TRUE(control);
        const kernel::SemaphoreLock held{control->handle(), kernel::Milliseconds{0}};
        ASSERT_TRUE(held);
        std::optional<kernel::Pipe> client;
        ASSERT_TRUE(eventually([&] {
            auto opened = kernel::Pipe::open("\\PIPE\\Q");
            if (opened)
                client = std::move(*opened);
            return client.has_value();
        }));
        EXPECT_EQ(awaitCompletion(creating), Code::ResourceBusy);
        EXPECT_EQ(creating.usAux, 0);
    }
    for (int resource = 0; resource < 3; ++resource)
        EXPECT_NE(create(3), 0) << resource;
}

HELPER_PROCESS(useForeignHandle)
{
    kernel::attachToMachine();
    // Its own ends take the numbers that the other process has on record.
    std::vector<kernel::Pipe> own;
    while (own.size() < 8)
        own.push_back(*kernel::Pipe::create("\\PIPE\\OWN"));
    LmsStatus status;
    tellParent(std::to_string(
        toNumber(callSync(LmsCloseResource, &status, static_cast<u16>(std::stoi(arguments[0]))))));
    return 0;
}

TEST_F(SessionsTest, AnotherProcessCannotCloseItsOwnFileThroughOurHandle)
{
    const ResourceHandle server = create();
    EXPECT_EQ(Process::helper("useForeignHandle", {std::to_string(server)}).readLine(), "534");
    EXPECT_EQ(callSync(LmsCloseResource, &status, server), Code::Ok);
}

HELPER_PROCESS(awaitFirstClient)
{
    kernel::attachToMachine();
    LmsStatus status;
    LmsCreateResource(arguments[0].c_str(), 1, true, kAsynchronous, kNoNotify, 0, &status);
    tellParent(std::to_string(toNumber(status.usReturnCode)));
    awaitParent();
    return 0;
}

TEST_F(SessionsTest, TheHandlesOfAKilledProcessAreTakenBackWhenTheTableIsFull)
{
    std::vector<Process> servers;
    for (const char* name : {"A", "B", "C"}) {
        servers.push_back(Process::helper("awaitFirstClient", {name}));
        ASSERT_EQ(servers.back().readLine(), std::to_string(toNumber(Code::Pending)));
    }
    EXPECT_EQ(callSync(LmsCreateResource, &status, "Q", 1, false), Code::NoSpace);
    servers[0].kill();
    servers[2].kill();

    const ResourceHandle server = create();
    const ResourceHandle client = open();
    EXPECT_EQ(callSync(LmsCreateResource, &status, "R", 1, false), Code::NoSpace) << "B still waits";
    EXPECT_EQ(send(client, "hello"), Code::Ok);
    EXPECT_EQ(receive(server), "hello");
}

/// Tells the handles of the resources that it created, or the code with which it could not.
HELPER_PROCESS(createResources)
{
    kernel::attachToMachine();
    std::string handles;
    for (int count = std::stoi(arguments[0]); count > 0; --count) {
        LmsStatus status;
        if (callSync(LmsCreateResource, &status, "Q", 9, false) != Code::Ok) {
            tellParent("code " + std::to_string(toNumber(status.usReturnCode)));
            return 1;
        }
        handles += std::to_string(status.usAux) + " ";
    }
    tellParent(handles);
    awaitParent();
    return 0;
}

TEST(SessionTable, OutlivesTheProcessThatBuiltIt)
{
    ASSERT_FALSE(writeBaseProfiles({}));
    Process builder = Process::helper("createResources", {"1"});
    ASSERT_THAT(builder.readLine(), ::testing::Not(::testing::StartsWith("code")));
    Process keeper = Process::helper("createResources", {"1"});
    const std::string kept = keeper.readLine();
    builder.kill();

    // A table built anew would give the later process the first handles again, the keeper's among them.
    const std::string later = Process::helper("createResources", {"2"}).readLine();
    EXPECT_THAT(later, ::testing::Not(::testing::StartsWith("code")));
    EXPECT_THAT(" " + later, ::testing::Not(::testing::HasSubstr(" " + kept))) << kept;
}

TEST(SessionTable, OneThatIsTooLargeLeavesOnlyTheSessionsUnusable)
{
    startBaseMachine({}, [] { setProductValue(utility::kMaxSessionsKey, "\xA9\x0A"); });
    kernel::RamSemaphore notice;
    notice.set();
    LmsStatus status;
    EXPECT_EQ(
        LmsOpenResource("Q", false, kNotifySemaphore, kernel::SemaphoreHandle{notice}.value(), 0, &status),
        Code::SessionsNotStarted);
    EXPECT_TRUE(notice.isSet());
    EXPECT_EQ(loggedChain(status.ulLogEntry).at(0).called, "LCSInitialize");
}

TEST(SessionTable, SettingsWiderThanTheirFieldsTakeTheirDefaultsSilently)
{
    startBaseMachine({}, [] {
        setProductValue(utility::kMaxSessionsKey, "\3\0\0"s);
        setProductValue(utility::kTimeoutKey, "\1\0\0\0\0"s);
        setProductValue(utility::kRetryKey, "\1\0\0"s);
    });
    LmsStatus status;
    // Its first two bytes would allow three.
    for (const char* name : {"Q1", "Q2", "Q3", "Q4"})
        EXPECT_EQ(callSync(LmsCreateResource, &status, name, 1, false), Code::Ok) << name;

    const std::tuple<ConfigKey, u32, u32> settings[] = {
        {utility::kMaxSessionsKey, 2, 64}, {utility::kTimeoutKey, 4, 5000}, {utility::kRetryKey, 2, 10}};
    for (const auto& [key, width, fallback] : settings)
        EXPECT_EQ(utility::readSetting(key, width, fallback, &status), fallback) << key.key;
    EXPECT_EQ(status.ulLogEntry, 0U);
    EXPECT_THAT(errorLogText(), ::testing::Not(::testing::HasSubstr("LmsReadConfig")));
}

TEST(SessionTable, AResourcesPipeHasTheBuffersOfTheSettings)
{
    startBaseMachine({}, [] {
        setProductValue(utility::kInboundBufferKey, "\0\x10"s);
        setProductValue(utility::kOutboundBufferKey, "\0\x20"s);
    });
    LmsStatus status;
    ASSERT_EQ(callSync(LmsCreateResource, &status, "Q", 1, false), Code::Ok);
    const auto client = kernel::Pipe::open(utility::ResolvePipeName("Q"));
    ASSERT_TRUE(client);
    const auto info = client->info();
    ASSERT_TRUE(info);
    EXPECT_EQ(std::pair(info->inboundBuffer, info->outboundBuffer), std::pair(u16{4096}, u16{8192}));
}

} // namespace
} // namespace lumaris::test

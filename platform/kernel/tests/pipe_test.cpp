/*
 * Takes named pipes through connecting, messages, closing and faults, and then lets two machines
 * reach each other by name. An instance serves one client at a time: a client may open it before
 * the server calls connect, and after disconnect it takes a new client only once connect is called
 * again. Messages keep their bounds whatever buffer reads them. Threads play the other end where a
 * call would block, and helper processes do so where another user or another machine is needed.
 */
#include "platform/kernel/directory.h"
#include "platform/kernel/internal/connection.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/pipe.h"
#include "platform/kernel/semaphore.h"
#include "platform/kernel/testing.h"
#include "platform/kernel/tests/support.h"
#include "platform/kernel/thread.h"

#include <array>
#include <atomic>

#include <sys/stat.h>
#include <unistd.h>

namespace lumaris::kernel {
namespace {

constexpr std::string_view kName = "\\PIPE\\TEST";

// Turns a failure into text, so that a message and an error can be checked by the same comparison.
// The tests expect "error 109" once a connection has ended and nothing is left to read.
std::string receive(const Pipe& pipe)
{
    const auto message = pipe.readMessage();
    return message ? std::string{asText(*message)} : "error " + std::to_string(toNumber(message.error()));
}

TEST(Pipe, InstancesGoThroughTheirStates)
{
    EXPECT_EQ(Pipe::open(kName).error(), Error::NotFound);
    const Pipe server = *Pipe::create(kName, {.instanceLimit = 1});
    // Names ignore case and the direction of slashes, so this asks for a second instance of the
    // same pipe, which the limit of 1 forbids.
    EXPECT_EQ(Pipe::create("/pipe/test").error(), Error::PipeBusy);
    EXPECT_EQ(server.write({}), Error::PipeNotConnected);

    Pipe client = *Pipe::open("/pipe/Test");
    EXPECT_EQ(Pipe::open(kName).error(), Error::PipeBusy);
    EXPECT_EQ(Pipe::waitForInstance(kName, 0), Error::TimedOut);
    // The client is there already, so connect returns at once instead of waiting for one.
    EXPECT_EQ(server.connect(), Error::None);
    EXPECT_EQ(server.clientProcess(), currentProcessId());

    client.write(asBytes("last words"));
    client.close();
    // What the client wrote before closing is still unread. The server can no longer write, but it
    // must get the last message before the error.
    EXPECT_EQ(server.info()->state, PipeState::Closing);
    EXPECT_EQ(server.write(asBytes("too late")), Error::BrokenPipe);
    EXPECT_EQ(receive(server), "last words");
    EXPECT_EQ(receive(server), "error 109");

    server.disconnect();
    // After a disconnect the instance exists but is not offered to clients until the next connect,
    // so an open finds it busy and not missing.
    EXPECT_EQ(Pipe::open(kName).error(), Error::PipeBusy);
    const auto next = Thread::start([] { EXPECT_EQ(receive(*Pipe::openWaiting(kName, kForever)), "bye"); });
    EXPECT_EQ(server.connect(), Error::None);
    server.write(asBytes("bye"));
    // Disconnecting right after the write must not take back the message; the client still has to
    // read it.
    server.disconnect();
}

TEST(Pipe, TheFirstInstanceFixesTheBuffersOfAll)
{
    const Pipe first = *Pipe::create(kName, {.inboundBuffer = 4096, .outboundBuffer = 2048});
    const Pipe client = *Pipe::open(kName);
    const Pipe second = *Pipe::create(kName, {.inboundBuffer = 512});
    // The second instance asked for 512 and gets the first one's 4096 and 2048. The client sees
    // the two sizes in the same order as the server, not swapped.
    for (const Pipe* end : {&first, &second, &client}) {
        const PipeInfo info = *end->info();
        EXPECT_EQ(std::pair(info.inboundBuffer, info.outboundBuffer), std::pair(u16{4096}, u16{2048}));
    }
    // Larger than both: the host's buffers bound what waits unread, not what a message may hold.
    const std::string large(kLargestPipeMessage, 'x');
    // Written from a thread because the message is larger than the buffers, so the write may block
    // until the server reads.
    const auto writer = Thread::start([&] { EXPECT_EQ(client.write(asBytes(large)), Error::None); });
    ASSERT_EQ(first.connect(), Error::None);
    EXPECT_EQ(receive(first).size(), large.size());
}

TEST(Pipe, KeepsMessagesApart)
{
    // Slashes, dots and 280 further letters are all part of the pipe's name and must not be taken
    // as a path on the host.
    const std::string longName = "\\PIPE\\../../" + std::string(280, 'n');
    const Pipe server = *Pipe::create(longName);
    const Pipe client = *Pipe::open(longName);
    const std::string largest(kLargestPipeMessage, 'x');
    // The empty message in the middle counts as one and has to arrive as a read of its own.
    const Bytes messages[] = {asBytes("abcdef"), {}, asBytes(largest)};
    ASSERT_EQ(client.writeMessages(messages), Error::None);
    EXPECT_EQ(client.write(asBytes(largest + 'x')), Error::BadArgument);

    std::array<u8, 4> buffer{};
    // Four of the six bytes of abcdef fit, so MoreData is reported and 2 remain of this message.
    // The total available is those 2, nothing for the empty message, and the largest one.
    EXPECT_EQ(server.read(buffer).error, Error::MoreData);
    const PipePeek peek = *server.peek(buffer);
    EXPECT_EQ(peek.messageSize, 2U);
    EXPECT_EQ(peek.available, 2 + largest.size());
    // A transaction would take the next message for its reply, so it is refused while older ones
    // are unread. Neither this nor the peek consumes anything, as the ef below shows.
    EXPECT_EQ(server.transact({}, buffer).error, Error::PipeBusy);
    EXPECT_EQ(receive(server), "ef");
    EXPECT_EQ(receive(server), "");
    EXPECT_EQ(receive(server), largest);
    EXPECT_EQ(server.read(buffer, 0).error, Error::TimedOut);
}

TEST(Pipe, ClosingWakesThoseBlockedOnIt)
{
    // Release gives up ownership and leaves a bare handle, which the listener borrows while this
    // thread closes it.
    const Handle server = Pipe::create(kName)->release();
    const auto listener = Thread::start([&] { EXPECT_TRUE(failed(Pipe::borrow(server).connect())); });
    // Only makes it likelier that the listener is already waiting; connect must fail in either
    // order.
    std::this_thread::yield();
    closeHandle(server);
}

TEST(Pipe, ADisconnectFromAnotherThreadEndsAConnectThatWaits)
{
    const Handle server = Pipe::create(kName)->release();
    std::atomic<bool> ended{false};
    // Needs no atomic of its own, because it is read only after the thread that writes it has been
    // joined.
    Error outcome = Error::None;
    auto waiter = Thread::start([&] {
        outcome = Pipe::borrow(server).connect(kForever);
        ended = true;
    });
    // A disconnect that comes before the connect waits only ends the listening, which the connect begins
    // again; the first that comes while it waits must end it.
    const bool endedByDisconnect = test::eventually([&] {
        EXPECT_EQ(Pipe::borrow(server).disconnect(), Error::None);
        return ended.load();
    });
    // If no disconnect ended the wait, closing the handle does, so that the join cannot hang and
    // the test fails with a message instead.
    if (!endedByDisconnect)
        closeHandle(server);
    waiter->join();
    ASSERT_TRUE(endedByDisconnect);
    EXPECT_EQ(outcome, Error::BrokenPipe);
    // The end listens again as before, and a client still reaches it.
    const auto client = Thread::start([] { EXPECT_TRUE(Pipe::openWaiting(kName, kForever)); });
    EXPECT_EQ(Pipe::borrow(server).connect(kForever), Error::None);
    closeHandle(server);
}

TEST(Pipe, RefusesAFrameOfAbsurdLength)
{
    const Pipe server = *Pipe::create(kName);
    // Connects to the pipe's socket directly, so that bytes can be sent which a Pipe would not
    // write.
    const auto socket = connectTo(machineDirectory() + "/run/pipes/TEST");
    ASSERT_EQ(::write(socket->get(), "\xFF\xFF\xFF\x7F", 4), 4);
    ASSERT_EQ(server.connect(), Error::None);
    // The socket is still open here, so the error comes from the server turning down the length
    // and not from a peer that left.
    EXPECT_EQ(receive(server), "error 109");
}

TEST(Pipe, APlannedFaultKeepsBackOrLosesOneMessageAndBreaksTheConnection)
{
    using testing::FaultSite;
    {
        const Pipe server = *Pipe::create(kName);
        const Pipe client = *Pipe::open(kName);
        server.connect();
        // The fault meets the second message sent: one arrives, two is kept back, and three must
        // not arrive either, or the reader would not notice the gap.
        testing::injectFault({.atCall = 2, .site = FaultSite::PipeSend, .pathPart = "\\PIPE\\TEST SEND"});
        const Bytes messages[] = {asBytes("one"), asBytes("two"), asBytes("three")};
        EXPECT_EQ(client.writeMessages(messages), Error::BrokenPipe);
        EXPECT_EQ(receive(server), "one");
        EXPECT_EQ(receive(server), "error 109");
        EXPECT_EQ(client.write(asBytes("four")), Error::BrokenPipe);
    }

    const Pipe server = *Pipe::create(kName);
    const Pipe client = *Pipe::open(kName);
    server.connect();
    testing::injectFault({.site = FaultSite::PipeReceive, .pathPart = "\\PIPE\\TEST RECEIVE"});
    // The loss happens at the receiving end, so both writes succeed. The client must still see a
    // broken connection and never the later message, and the server learns of the break when it
    // reads.
    ASSERT_EQ(server.write(asBytes("lost")), Error::None);
    ASSERT_EQ(server.write(asBytes("after")), Error::None);
    EXPECT_EQ(receive(client), "error 109");
    EXPECT_TRUE(testing::faultHappened());
    EXPECT_EQ(receive(client), "error 109");
    EXPECT_EQ(receive(server), "error 109");
}

HELPER_PROCESS(knockAsAnotherUser)
{
    constexpr uid_t kNobody = 65534;
    if (::setuid(kNobody) != 0)
        return 1;
    test::tellParent(std::to_string(toNumber(connectTo(arguments[0]).error())));
    test::awaitParent();
    exitProcessAtOnce(0);
}

TEST(Pipe, RefusesAPeerOfAnotherUser)
{
    // Only root can be two users. For anybody else the machine's directory is what keeps others out.
    struct stat machine {};
    ::stat(machineDirectory().c_str(), &machine);
    // Other users are kept out by the directory's mode first of all; the rest of the test needs
    // root, as only root can change to another user.
    EXPECT_EQ(machine.st_mode & ACCESSPERMS, 0700U);
    if (::geteuid() != 0)
        return;

    const Pipe server = *Pipe::create(kName);
    std::string path = test::scratchDirectory();
    // The path grows by one part in each round, from the scratch directory down to the socket
    // itself. With all of them open to everybody, only the check of the peer's user is left to
    // refuse the stranger.
    for (const char* part : {"", "/machine", "/run", "/pipes", "/TEST"})
        ::chmod((path += part).c_str(), ACCESSPERMS);
    auto stranger = test::Process::helper("knockAsAnotherUser", {path});
    EXPECT_EQ(stranger.readLine(), "5");
    // The refused stranger must not count as a client, so there is nobody for connect to find.
    EXPECT_EQ(server.connect(0), Error::TimedOut);
}

HELPER_PROCESS(serveOnOtherMachine)
{
    createMachine();
    makeDirectory("C:\\OUT");
    writeWholeFile("C:\\OUT\\Note.txt", "shared");
    shareDirectory("OUT", "C:\\OUT");
    const auto semaphore = NamedSemaphore::create("\\SEM\\BOTH");
    const Pipe server = *Pipe::create(kName);
    // The parent holds a semaphore of the same name on its own machine, so creating it here
    // succeeds only if the two machines keep their names apart.
    test::tellParent(semaphore ? "ready" : "the machines share a name");
    // Serves one request per connection and then offers the instance again, until connect fails.
    for (; !failed(server.connect()); server.disconnect())
        server.write(asBytes("re: " + receive(server)));
    return 0;
}

TEST(Machines, ShareNothingButReachEachOtherByName)
{
    const auto semaphore = NamedSemaphore::create("\\SEM\\BOTH");
    // The 200 letters make the paths below the other machine longer than a Unix socket address can
    // hold, and its pipes must be reachable all the same.
    const std::string other = test::scratchDirectory() + '/' + std::string(200, 'd') + "/other";
    auto server = test::Process::helper("serveOnOtherMachine", {}, {.machine = other});
    ASSERT_EQ(server.readLine(), "ready");
    EXPECT_EQ(Pipe::open(kName).error(), Error::NotFound);
    EXPECT_FALSE(pathExists("C:\\OUT"));
    for (const char* unknown : {"\\\\FAR\\PIPE\\TEST", "\\\\..\\PIPE\\TEST"})
        EXPECT_EQ(Pipe::open(unknown).error(), Error::UnknownMachine);

    addRemoteMachine("Far", other);
    // All three calls go to a single instance, so each has to wait until the server has
    // disconnected the one before and connected again.
    for (int i = 0; i < 3; ++i) {
        std::array<u8, 6> reply{};
        EXPECT_TRUE(Pipe::call("//far/pipe/test", asBytes("hi"), reply, kForever));
        EXPECT_EQ(asText(reply), "re: hi");
    }
    // Steps above the shared directory are dropped as at a drive's root, so the path ends at
    // Note.txt inside the share.
    EXPECT_EQ(*readWholeFile("\\\\FAR\\out\\..\\..\\NOTE.TXT"), "shared");
    EXPECT_EQ(Pipe::open("\\\\FAR\\PIPE\\..\\REGISTRY").error(), Error::NotFound);
    server.kill();
    // Whatever a killed process leaves in the other machine's directory must not pass for a pipe
    // that is being served.
    EXPECT_EQ(Pipe::open("\\\\FAR\\PIPE\\TEST").error(), Error::NotFound);

    setMachineName("NEAR");
    const Pipe own = *Pipe::create(kName);
    EXPECT_TRUE(Pipe::open("\\\\near\\PIPE\\TEST"));
    // The client opened in the line above is gone already, but the server has not disconnected it,
    // so the instance is still taken.
    EXPECT_EQ(Pipe::open("\\\\near\\PIPE\\TEST").error(), Error::PipeBusy);
}

} // namespace
} // namespace lumaris::kernel

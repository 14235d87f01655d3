/*
 * Starts the probe program in its various modes and checks what passes between a process and its
 * children: directory, pipe ends, ids, exit codes, signals and output. A probe says when it is
 * ready, by a line or a file, before the test ends it or gives it input. The console tests feed
 * keys through a pipe and through a pseudo terminal put in place of standard input. The last test
 * loads two modules with the same exports and checks that they stay apart.
 */
#include "platform/kernel/console.h"
#include "platform/kernel/device.h"
#include "platform/kernel/directory.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/file.h"
#include "platform/kernel/internal/host.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/module.h"
#include "platform/kernel/pipe.h"
#include "platform/kernel/testing.h"
#include "platform/kernel/tests/support.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace lumaris::kernel {
namespace {

TEST(Process, AChildInheritsTheDirectoryAndOnlyMarkedPipeEnds)
{
    makeDirectory("C:\\WORK");
    setCurrentDirectory("C:\\WORK");
    setCurrentDrive('C');
    const Pipe server = *Pipe::create("\\PIPE\\UP");
    const Pipe client = *Pipe::open("\\PIPE\\UP");
    // The child gets the handle's number as text; whether that number means anything there depends
    // on inheritance alone.
    const Arguments arguments{"report", std::to_string(client.handle()), " a; $b"};
    // The pipe end is not marked yet, so the probe's write fails and it returns 1.
    EXPECT_EQ(runAndWait("kernel-probe", arguments)->exitCode, 1);

    client.setInheritable(true);
    // The probe returns -1 on success, of which the host keeps the low eight bits: 255. The name
    // is found in other case and with its extension.
    EXPECT_EQ(runAndWait("Kernel-Probe.exe", arguments)->exitCode, 255);
    // The blank, the semicolon and the dollar sign arrive unchanged, as one argument.
    EXPECT_EQ(asText(*server.readMessage()), "C:\\WORK a; $b");

    EXPECT_EQ(runAndWait("kernel-probe", {"crash"})->signal, SIGKILL);
    for (const char* foreign : {"sh", "/bin/sh", "../bin/kernel-probe"})
        EXPECT_EQ(startDetached(foreign).error(), Error::NotFound);
}

TEST(Process, ADetachedStartWaitsOnlyForAProgramThatHoldsIt)
{
    // Under way once it runs: the starter does not see what it does next.
    EXPECT_EQ(*startDetached("kernel-probe", {"crash"}), std::nullopt);
    // This probe holds its start until its end, so the starter gets the exit status that the start
    // above lacked.
    const auto held = startDetached("kernel-probe", {"held", "5"});
    ASSERT_TRUE(held && *held);
    EXPECT_EQ((*held)->exitCode, 5);

    // What this process was told about its own start means nothing to a child, whose descriptor 3 is
    // the first pipe end that it inherits.
    ::setenv("LUMARIS_STARTED_FD", "3", 1);
    const Pipe server = *Pipe::create("\\PIPE\\FIRST");
    const Pipe client = *Pipe::open("\\PIPE\\FIRST");
    client.setInheritable(true);
    // 255 again means that the probe's write to the inherited pipe end went through.
    EXPECT_EQ(runAndWait("kernel-probe", {"report", std::to_string(client.handle()), "!"})->exitCode, 255);
    ::unsetenv("LUMARIS_STARTED_FD");
    EXPECT_EQ(asText(*server.readMessage()), *currentDirectory() + "!");
}

TEST(Process, TheExitListRunsBackwardsHoweverItIsAskedToEnd)
{
    // The probe removes one of its routines, and its last tells the exit code and the signal.
    const struct {
        // "wait" has no branch of its own in the probe: it just waits for input and returns 3.
        // "handle" also sets a kill handler, which exits with 7, so its routines see no signal.
        const char* mode;
        bool isSignalled;
        // A probe ended by SIGTERM without a handler gives 128 + 15 = 143.
        int exitCode;
        // The routine added last runs first, hence the numbers on top; "removed" must not appear.
        const char* output;
    } cases[] = {{"wait", false, 3, "3 0\nsecond\nfirst\n"},
                 {"wait", true, 128 + SIGTERM, "0 15\nsecond\nfirst\n"},
                 {"handle", true, 7, "7 0\nsecond\nfirst\n"}};

    testing::chooseProcessId(0x1A);
    ASSERT_EQ(currentProcessId(), 0x1A);
    for (const auto& [mode, isSignalled, exitCode, output] : cases) {
        auto probe = test::Process::program("kernel-probe", {mode});
        // The probe prints its id after it has set up its exit routines, so they are in place once
        // this line is read.
        const auto id = static_cast<ProcessId>(std::stoi(probe.readLine()));
        EXPECT_EQ(runningProcesses().back().program, "kernel-probe");
        if (isSignalled)
            requestProcessEnd(id);
        else
            probe.writeLine();
        EXPECT_EQ(probe.readAll(), output);
        EXPECT_EQ(probe.wait(), exitCode);
        EXPECT_FALSE(isProcessAlive(id));
    }

    const ExitRoutineId id = addExitRoutine([] {});
    EXPECT_EQ(removeExitRoutine(id), Error::None);
    EXPECT_EQ(removeExitRoutine(id), Error::EntryNotFound);
}

bool isListed(ProcessId id)
{
    // The list holds processes that have joined the machine, whereas isProcessAlive() also knows a
    // child that has not.
    return std::ranges::any_of(runningProcesses(),
                               [&](const ProcessInfo& process) { return process.id == id; });
}

TEST(Process, AChildsIdHoldsFromItsStartUntilItsEnd)
{
    // As long as a busy machine could take to end a probe; no limit on how fast.
    constexpr Milliseconds kEndWithin = 60'000;
    // A "late" probe joins the machine only once the FIFO has a writer.
    const std::string fifo = test::scratchDirectory() + "/late";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Old text in the file, so that the check below shows that a start replaces it and does not
    // append.
    ASSERT_EQ(writeWholeFile("C:\\OUT.TXT", "what an earlier run left there"), Error::None);

    auto early = *ChildProcess::start("kernel-probe", {"late", fifo});
    EXPECT_TRUE(isProcessAlive(early.id()));
    // The probe cannot get past opening the FIFO, which blocks while there is no writer, so it is
    // alive but not listed.
    EXPECT_FALSE(isListed(early.id()));
    EXPECT_EQ(requestProcessEnd(early.id()), Error::None);
    ASSERT_EQ(waitForProcessEnd(early.id(), kEndWithin), Error::None);
    EXPECT_EQ(early.wait()->signal, SIGTERM);

    auto joined = *ChildProcess::start("kernel-probe", {"late", fifo}, {.outputFile = "c:\\out.txt"});
    EXPECT_NE(joined.id(), early.id());
    // Lets the probe's open() return. The descriptor stays open, because closing it would end the
    // probe's wait and with it the probe.
    const UniqueFd writer{::open(fifo.c_str(), O_WRONLY)};
    ASSERT_TRUE(test::eventually([&] { return isListed(joined.id()); }));
    // Waits for the line's end, since the file may be looked at before the probe has written all
    // of it.
    ASSERT_TRUE(test::eventually([&] { return readWholeFile("C:\\OUT.TXT").valueOr("").ends_with('\n'); }));
    EXPECT_EQ(*readWholeFile("C:\\OUT.TXT"), std::to_string(joined.id()) + '\n');
    EXPECT_EQ(requestProcessEnd(joined.id()), Error::None);
    // Gone at its end, before anybody has asked the host how it ended.
    ASSERT_EQ(waitForProcessEnd(joined.id(), kEndWithin), Error::None);
    EXPECT_EQ(joined.wait()->signal, SIGTERM);

    // A device is no file on a drive: its output would go to this process's instead.
    ASSERT_EQ(setDevice("SINK", "PROBE-DEV"), Error::None);
    for (const char* device : {"nul", "Sink"}) {
        auto refused = ChildProcess::start("kernel-probe", {"held", "0"}, {.outputFile = device});
        EXPECT_EQ(refused.error(), Error::BadName) << device;
        // Reached with a child only if the start was not refused; it is then waited for, so that
        // none is left behind.
        if (refused)
            (void)refused->wait();
    }
}

TEST(Console, AKeyFromAPipeIsTheNextByteAndTheEndGivesNothing)
{
    auto probe = test::Process::program("kernel-probe", {"keys"});
    probe.writeLine("q");
    // The echo, then the keys that waited; none was left waiting while the pipe stayed open.
    EXPECT_EQ(probe.readLine(), "q");
    // 113 is q and 10 the line feed. The probe stops at the first 0, which means that no key
    // waits.
    EXPECT_EQ(probe.readLine(), "113 10 ");
    probe.endInput();
    // At the end of the input the answer is 0 as well, the same as for no key.
    EXPECT_EQ(probe.readLine(), "0");
    EXPECT_EQ(probe.wait(), 0);
}

TEST(Console, AKeyFromATerminalNeedsNoEnterAndLeavesItsModes)
{
    // O_NOCTTY keeps the new terminal from becoming this process's controlling one.
    const UniqueFd master{::posix_openpt(O_RDWR | O_NOCTTY)};
    ASSERT_TRUE(master && ::grantpt(master.get()) == 0 && ::unlockpt(master.get()) == 0);
    const UniqueFd terminal{::open(::ptsname(master.get()), O_RDWR | O_NOCTTY)};
    // Keeps the real standard input, which is put back at the end of the test.
    const UniqueFd input{::dup(STDIN_FILENO)};
    ASSERT_EQ(::dup2(terminal.get(), STDIN_FILENO), STDIN_FILENO);
    termios before{};
    ::tcgetattr(STDIN_FILENO, &before);

    // Nothing has been typed, and the call returns at once instead of waiting.
    EXPECT_EQ(readWaitingKey(), 0);
    // No line feed follows: a terminal in line mode would keep the k back until Enter.
    ASSERT_EQ(::write(master.get(), "k", 1), 1);
    char echo = 0;
    // What the terminal echoes comes back on the master side; it is read here so that a second
    // echo would stand out below.
    ASSERT_EQ(::read(master.get(), &echo, 1), 1);
    EXPECT_EQ(echo, 'k');
    EXPECT_EQ(readWaitingKey(), 'k');
    EXPECT_EQ(readWaitingKey(), 0);

    termios after{};
    ::tcgetattr(STDIN_FILENO, &after);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    // The control characters include the minimum count and the timeout of a read, which reading
    // single keys may change.
    EXPECT_EQ(std::memcmp(after.c_cc, before.c_cc, sizeof after.c_cc), 0);
    // Echoed once, by the terminal.
    pollfd more{master.get(), POLLIN, 0};
    EXPECT_EQ(::poll(&more, 1, 0), 0);
    ::dup2(input.get(), STDIN_FILENO);
}

TEST(Module, LoadsByBareNameAndKeepsToItsOwnEntries)
{
    const Module first = *Module::load("probe-a.dll");
    const auto starts = [](const Module& module) { return (*module.entry<int()>("probeStarts"))(); };
    // Loaded before this process is attached, so the module's startup routine has not run yet.
    EXPECT_EQ(starts(first), 0);
    attachToMachine();
    EXPECT_EQ(Module::findLoaded("PROBE-B").error(), Error::NotFound);
    // Loaded after the attachment, it has run its routine by the time load() returns. The 1 here
    // and below also shows that each module counts in its own variable, though both export the
    // same names.
    EXPECT_EQ(starts(*Module::load("PROBE-B")), 1);
    EXPECT_EQ(starts(*Module::load("PROBE-A")), 1);
    EXPECT_EQ(*Module::findLoaded("PROBE-A"), first);

    EXPECT_EQ(first.entry<int()>("Missing").error(), Error::EntryNotFound);
    EXPECT_EQ(first.text(5), "five");
    EXPECT_EQ(first.text(6), std::nullopt);
    std::string culprit;
    // A path is refused even if it leads to a module, and the culprit is the name as it was given.
    EXPECT_EQ(Module::load("../lib/PROBE-A", &culprit).error(), Error::NotFound);
    EXPECT_EQ(culprit, "../lib/PROBE-A");
}

} // namespace
} // namespace lumaris::kernel

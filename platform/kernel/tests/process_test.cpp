#include "platform/kernel/directory.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/module.h"
#include "platform/kernel/pipe.h"
#include "platform/kernel/testing.h"
#include "platform/kernel/tests/support.h"

#include <csignal>
#include <cstdlib>

namespace lumaris::kernel {
namespace {

TEST(Process, AChildInheritsTheDirectoryAndOnlyMarkedPipeEnds)
{
    makeDirectory("C:\\WORK");
    setCurrentDirectory("C:\\WORK");
    setCurrentDrive('C');
    const Pipe server = *Pipe::create("\\PIPE\\UP");
    const Pipe client = *Pipe::open("\\PIPE\\UP");
    const Arguments arguments{"report", std::to_string(client.handle()), " a; $b"};
    EXPECT_EQ(runAndWait("kernel-probe", arguments)->exitCode, 1);

    client.setInheritable(true);
    EXPECT_EQ(runAndWait("Kernel-Probe.exe", arguments)->exitCode, 255);
    EXPECT_EQ(asText(*server.readMessage()), "C:\\WORK a; $b");

    EXPECT_EQ(runAndWait("kernel-probe", {"crash"})->signal, SIGKILL);
    for (const char* foreign : {"sh", "/bin/sh", "../bin/kernel-probe"})
        EXPECT_EQ(startDetached(foreign).error(), Error::NotFound);
}

TEST(Process, ADetachedStartWaitsOnlyForAProgramThatHoldsIt)
{
    // Under way once it runs: the starter does not see what it does next.
    EXPECT_EQ(*startDetached("kernel-probe", {"crash"}), std::nullopt);
    const auto held = startDetached("kernel-probe", {"held", "5"});
    ASSERT_TRUE(held && *held);
    EXPECT_EQ((*held)->exitCode, 5);

    // What this process was told about its own start means nothing to a child, whose descriptor 3 is
    // the first pipe end that it inherits.
    ::setenv("LUMARIS_STARTED_FD", "3", 1);
    const Pipe server = *Pipe::create("\\PIPE\\FIRST");
    const Pipe client = *Pipe::open("\\PIPE\\FIRST");
    client.setInheritable(true);
    EXPECT_EQ(runAndWait("kernel-probe", {"report", std::to_string(client.handle()), "!"})->exitCode, 255);
    ::unsetenv("LUMARIS_STARTED_FD");
    EXPECT_EQ(asText(*server.readMessage()), *currentDirectory() + "!");
}

TEST(Process, TheExitListRunsBackwardsHoweverItIsAskedToEnd)
{
    const struct {
        const char* mode;
        bool isSignalled;
        int exitCode;
    } cases[] = {{"wait", false, 3}, {"wait", true, 128 + SIGTERM}, {"handle", true, 7}};

    testing::chooseProcessId(0x1A);
    ASSERT_EQ(currentProcessId(), 0x1A);
    for (const auto& [mode, isSignalled, exitCode] : cases) {
        auto probe = test::Process::program("kernel-probe", {mode});
        const auto id = static_cast<ProcessId>(std::stoi(probe.readLine()));
        EXPECT_EQ(runningProcesses().back().program, "kernel-probe");
        if (isSignalled)
            requestProcessEnd(id);
        else
            probe.writeLine();
        EXPECT_EQ(probe.readAll(), "second\nfirst\n");
        EXPECT_EQ(probe.wait(), exitCode);
        EXPECT_FALSE(isProcessAlive(id));
    }
}

TEST(Module, LoadsByBareNameAndKeepsToItsOwnEntries)
{
    const Module first = *Module::load("probe-a.dll");
    const auto starts = [](const Module& module) { return (*module.entry<int()>("probeStarts"))(); };
    EXPECT_EQ(starts(first), 0);
    attachToMachine();
    EXPECT_EQ(Module::findLoaded("PROBE-B").error(), Error::NotFound);
    EXPECT_EQ(starts(*Module::load("PROBE-B")), 1);
    EXPECT_EQ(starts(*Module::load("PROBE-A")), 1);
    EXPECT_EQ(*Module::findLoaded("PROBE-A"), first);

    EXPECT_EQ(first.entry<int()>("Missing").error(), Error::EntryNotFound);
    EXPECT_EQ(first.text(5), "five");
    EXPECT_EQ(first.text(6), std::nullopt);
    std::string culprit;
    EXPECT_EQ(Module::load("../lib/PROBE-A", &culprit).error(), Error::NotFound);
    EXPECT_EQ(culprit, "../lib/PROBE-A");
}

} // namespace
} // namespace lumaris::kernel

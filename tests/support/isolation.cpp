#include "tests/support/isolation.h"

#include "platform/kernel/machine.h"
#include "platform/kernel/process.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lumaris::test {
namespace {

constexpr const char* kScratchVariable = "LUMARIS_TEST_SCRATCH";

volatile sig_atomic_t runningChild = 0;

int shellCode(int status)
{
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

/// Orphans become children of this process, their reaper, so killing its children again and again gets all.
void killDescendants()
{
    do {
        for (const auto& process : std::filesystem::directory_iterator{"/proc"}) {
            const pid_t id = std::atoi(process.path().filename().c_str());
            siginfo_t ignored{};
            if (id > 0 && ::waitid(P_PID, static_cast<id_t>(id), &ignored, WEXITED | WNOHANG | WNOWAIT) == 0)
                ::kill(id, SIGKILL);
        }
    } while (::wait(nullptr) > 0);
}

/// An exception that nothing caught ends the run as a failure, through the process's exit routines, so that
/// what they stop, such as a database server of the machine's own, does not outlive it.
int bodyOrFailure(const std::function<int()>& body)
{
    try {
        return body();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Uncaught exception: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "Uncaught exception\n");
    }
    return EXIT_FAILURE;
}

[[noreturn]] void runChild(const std::string& scratch, const std::function<int()>& body)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::setenv(kScratchVariable, scratch.c_str(), 1);
    ::setenv("LUMARIS_HOME", (scratch + "/machine").c_str(), 1);
    // The host's own settings must not reach the system.
    for (const char* variable : {"TMP", "ERRORFILE", "LUMARIS_PASSWORD"})
        ::unsetenv(variable);
    if (::chdir(scratch.c_str()) != 0 || kernel::failed(kernel::createMachine())) {
        std::fprintf(stderr, "Cannot make a machine in %s\n", scratch.c_str());
        kernel::exitProcessAtOnce(EXIT_FAILURE);
    }
    kernel::exitProcess(bodyOrFailure(body));
}

/// A service has no terminal, so what it said before it crashed would be lost with the machine.
void showServicesLog(const std::string& scratch)
{
    std::ifstream log{scratch + "/machine/services.log"};
    for (std::string line; std::getline(log, line);)
        std::fprintf(stderr, "services.log: %s\n", line.c_str());
}

} // namespace

int runIsolated(const std::function<int()>& body)
{
    std::string scratch = std::filesystem::temp_directory_path() / "lumaris-XXXXXX";
    if (!::mkdtemp(scratch.data())) {
        std::perror(scratch.c_str());
        return EXIT_FAILURE;
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0)
        runChild(scratch, body);

    // An interrupted run cleans up too, and only then ends.
    static volatile sig_atomic_t interruptedBy = 0;
    runningChild = child;
    const auto onInterrupt = [](int number) {
        interruptedBy = number;
        if (runningChild > 0)
            ::kill(runningChild, SIGKILL);
    };
    const auto oldInterrupt = std::signal(SIGINT, onInterrupt);
    const auto oldTerminate = std::signal(SIGTERM, onInterrupt);

    int status = W_EXITCODE(EXIT_FAILURE, 0);
    for (pid_t ended = 0; child > 0 && ended >= 0 && ended != child;)
        ended = ::wait(&status);
    runningChild = 0;
    killDescendants();
    if (status != 0)
        showServicesLog(scratch);
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);

    std::signal(SIGINT, oldInterrupt);
    std::signal(SIGTERM, oldTerminate);
    if (interruptedBy != 0)
        std::raise(interruptedBy);
    return shellCode(status);
}

std::string scratchDirectory()
{
    const char* directory = std::getenv(kScratchVariable);
    return directory ? directory : "";
}

} // namespace lumaris::test

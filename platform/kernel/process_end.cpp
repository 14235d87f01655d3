// The exit list and the kill signal.
#include "platform/kernel/internal/host.h"
#include "platform/kernel/internal/registry.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/process.h"
#include "platform/kernel/scope.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <semaphore.h>
#include <unistd.h>

// Present when the program is linked with the leak checker, which would not see an _exit().
extern "C" [[gnu::weak]] void __lsan_do_leak_check();

namespace lumaris::kernel {
namespace {

constexpr std::chrono::seconds kExitListLimit{8};

using ExitRoutine = std::function<void(const ExitStatus&)>;

struct Ending {
    std::mutex mutex;
    std::vector<std::pair<ExitRoutineId, ExitRoutine>> exitList;
    ExitRoutineId lastId = 0;
    std::function<void()> killHandler;
};

Ending& ending()
{
    static Immortal<Ending> state;
    return *state;
}

sem_t signalArrived;
std::atomic<int> lastSignal{0};

[[noreturn]] void endNow(ExitStatus status)
{
    if (status.signal != 0) {
        std::signal(status.signal, SIG_DFL);
        std::raise(status.signal);
    }
    ::_exit(status.shellCode());
}

ExitRoutine takeExitRoutine()
{
    const std::lock_guard guard{ending().mutex};
    if (ending().exitList.empty())
        return nullptr;
    auto routine = std::move(ending().exitList.back().second);
    ending().exitList.pop_back();
    return routine;
}

[[noreturn]] void runExitListAndEnd(ExitStatus status)
{
    // The first thread to come ends the process; others wait here for that. An exit routine that ends
    // the process itself goes on with the rest of the list.
    static Immortal<std::recursive_mutex> onlyOne;
    onlyOne->lock();

    static std::atomic<bool> listHasRun{false};
    std::thread{[status] {
        std::this_thread::sleep_for(kExitListLimit);
        if (!listHasRun)
            endNow(status);
    }}.detach();
    while (const auto routine = takeExitRoutine())
        routine(status);
    std::fflush(stdout);
    listHasRun = true;

    if (__lsan_do_leak_check && status.signal == 0)
        __lsan_do_leak_check();
    endNow(status);
}

constexpr int kEndRequests[] = {SIGTERM, SIGINT, SIGHUP};

sigset_t endRequests()
{
    sigset_t set;
    ::sigemptyset(&set);
    for (const int number : kEndRequests)
        ::sigaddset(&set, number);
    return set;
}

void serveSignals()
{
    letEndRequestsIn();
    while (uninterrupted([] { return ::sem_wait(&signalArrived); }) == 0) {
        std::unique_lock guard{ending().mutex};
        const auto handler = ending().killHandler;
        guard.unlock();
        if (handler)
            handler();
        else
            runExitListAndEnd({.signal = lastSignal});
    }
}

void watchForTheEnd()
{
    static std::once_flag once;
    std::call_once(once, [] {
        ::on_exit([](int exitCode, void*) { exitProcess(exitCode); }, nullptr);
        ::sem_init(&signalArrived, 0, 0);
        std::thread{serveSignals}.detach();

        struct sigaction action {};
        action.sa_flags = SA_RESTART;
        action.sa_handler = [](int number) {
            const int pending = errno;
            lastSignal = number;
            ::sem_post(&signalArrived);
            errno = pending;
        };
        for (const int number : kEndRequests) {
            // What nohup or a shell's "&" asked the process to ignore stays ignored.
            struct sigaction before {};
            if (::sigaction(number, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
                ::sigaction(number, &action, nullptr);
        }
    });
}

} // namespace

void holdEndRequests()
{
    const sigset_t set = endRequests();
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void letEndRequestsIn()
{
    const sigset_t set = endRequests();
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void runMain(int argc, char** argv, int (*program)(const Arguments&))
{
    // Under the thread sanitizer a signal that lands on a thread asleep in a raw wait is held until that
    // thread calls something the sanitizer sees, which may be never; so only the serving thread takes them.
    watchForTheEnd();
    holdEndRequests();
    Registry::get();
    runStartupRoutines();
    // Listed among the machine's processes by now, so who started it may look for it.
    reportStarted();
    exitProcess(program(Arguments(argv + 1, argv + argc)));
}

ExitRoutineId addExitRoutine(std::function<void()> routine)
{
    return addExitRoutine([routine = std::move(routine)](const ExitStatus&) { routine(); });
}

ExitRoutineId addExitRoutine(std::function<void(const ExitStatus&)> routine)
{
    watchForTheEnd();
    const std::lock_guard guard{ending().mutex};
    // Ids are not used again, so a stale one cannot remove a later routine.
    const ExitRoutineId id = ++ending().lastId;
    ending().exitList.emplace_back(id, std::move(routine));
    return id;
}

Error removeExitRoutine(ExitRoutineId id)
{
    const std::lock_guard guard{ending().mutex};
    auto& list = ending().exitList;
    const auto found = std::ranges::find(list, id, &std::pair<ExitRoutineId, ExitRoutine>::first);
    if (found == list.end())
        return Error::EntryNotFound;
    list.erase(found);
    return Error::None;
}

void setKillHandler(std::function<void()> handler)
{
    watchForTheEnd();
    const std::lock_guard guard{ending().mutex};
    ending().killHandler = std::move(handler);
}

void exitProcess(int exitCode)
{
    runExitListAndEnd({.exitCode = exitCode});
}

void exitProcessAtOnce(int exitCode)
{
    ::_exit(exitCode);
}

} // namespace lumaris::kernel

/*
 * Starts, joins and ends threads, and gives each a small id that is free for reuse once the thread
 * has ended. A table of flags shows which ids are in use; the starter claims one, the new thread
 * adopts it, and a pthread key clears the flag at the thread's end. Threads started by other means
 * get an id when they first ask for it.
 */
#include "platform/kernel/thread.h"

#include "platform/kernel/internal/controls.h"
#include "platform/kernel/internal/host.h"

#include <atomic>
#include <cerrno>
#include <csignal>

#include <pthread.h>
#include <unistd.h>

namespace lumaris::kernel {
namespace {

constexpr ThreadId kMainThread = 1;
constexpr u32 kThreadIds = 0x8000; ///< an owned semaphore has 15 bits for one

std::atomic<bool> idInUse[kThreadIds];
thread_local ThreadId ownId = 0;

ThreadId takeThreadId()
{
    static std::atomic<u32> last{kMainThread};
    for (;;) {
        const auto id = static_cast<ThreadId>(++last % kThreadIds);
        // 0 means no id and 1 is the main thread's, so both are passed over. The exchange tests
        // and claims in one step, so two threads cannot get the same id.
        if (id > kMainThread && !idInUse[id].exchange(true))
            return id;
    }
}

/// The host runs a key's destructor after those of all thread_local objects, which may still hold locks.
void adoptThreadId(ThreadId id)
{
    static const pthread_key_t endOfThread = [] {
        pthread_key_t key{};
        ::pthread_key_create(&key, [](void* inUse) { *static_cast<std::atomic<bool>*>(inUse) = false; });
        return key;
    }();
    ownId = id;
    idInUse[id] = true;
    ::pthread_setspecific(endOfThread, &idInUse[id]);
}

} // namespace

ThreadId currentThreadId()
{
    // On Linux the thread and process ids are equal only in the main thread.
    if (ownId == 0)
        adoptThreadId(::gettid() == ::getpid() ? kMainThread : takeThreadId());
    return ownId;
}

bool isThreadAlive(ThreadId thread)
{
    // The range is checked first, as it guards the index.
    return thread < kThreadIds && idInUse[thread];
}

Result<Thread> Thread::startTask(std::unique_ptr<Task> task)
{
    if (const Error error = faultPoint(testing::FaultSite::ThreadStart, {}, Error::TooManyThreads);
        failed(error))
        return error;

    const auto run = [](void* argument) -> void* {
        const std::unique_ptr<Task> own{static_cast<Task*>(argument)};
        adoptThreadId(own->id);
        own->run();
        return nullptr;
    };
    // Claimed before the thread exists, so that it counts as alive as soon as the caller has its
    // handle. A failed start must give the id back.
    const ThreadId id = takeThreadId();
    task->id = id;
    pthread_t native{};
    // The new thread starts with the end requests held back, and so never has to take one.
    sigset_t before;
    ::pthread_sigmask(SIG_SETMASK, nullptr, &before);
    holdEndRequests();
    const int error = ::pthread_create(&native, nullptr, run, task.get());
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (error != 0) {
        idInUse[id] = false;
        return error == ENOMEM ? Error::NoMemory : Error::TooManyThreads;
    }
    // The new thread owns the task from here on and may have freed it already. After a failed
    // start it is still freed here.
    static_cast<void>(task.release());

    Thread thread;
    thread.native_ = native;
    thread.id_ = id;
    return thread;
}

Thread& Thread::operator=(Thread&& other) noexcept
{
    if (this != &other) {
        // The thread held so far is waited for, as its handle is about to be overwritten.
        join();
        native_ = other.native_;
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

void Thread::join()
{
    // A thread cannot wait for its own end, so it detaches itself instead.
    if (joinable() && ::pthread_equal(native_, ::pthread_self()))
        detach();
    if (joinable())
        ::pthread_join(native_, nullptr);
    id_ = 0;
}

void Thread::detach()
{
    if (std::exchange(id_, 0) != 0)
        ::pthread_detach(native_);
}

// With glibc this unwinds the stack, so the destructors of open scopes run and release their
// locks.
void exitThread()
{
    ::pthread_exit(nullptr);
}

} // namespace lumaris::kernel

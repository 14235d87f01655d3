// Threads. Each has a stack of the host's usual size and the usual priority.
#pragma once

#include "platform/kernel/error.h"
#include "platform/kernel/ids.h"

#include <memory>

namespace lumaris::kernel {

class Thread {
public:
    /// Runs `body`, which may be move-only, on a new thread. It is destroyed on that thread, or here
    /// when the start fails with TooManyThreads or NoMemory.
    template <typename Body>
    static Result<Thread> start(Body body)
    {
        return startTask(std::make_unique<TaskFor<Body>>(std::move(body)));
    }

    Thread() = default;
    Thread(Thread&& other) noexcept { *this = std::move(other); }
    Thread& operator=(Thread&& other) noexcept;
    /// Joins the thread, unless it was joined or detached.
    ~Thread() { join(); }

    ThreadId id() const { return id_; }
    bool joinable() const { return id_ != 0; }
    /// Waits for the thread's end. A thread that joins itself is detached instead.
    void join();
    void detach();

private:
    struct Task {
        virtual ~Task() = default;
        virtual void run() = 0;
        ThreadId id = 0;
    };

    template <typename Body>
    struct TaskFor final : Task {
        explicit TaskFor(Body&& moved) : body(std::move(moved)) {}
        void run() override { body(); }
        Body body;
    };

    static Result<Thread> startTask(std::unique_ptr<Task> task);

    uptr native_ = 0;
    ThreadId id_ = 0;
};

/// Starts a thread that nobody waits for.
template <typename Body>
Result<ThreadId> startDetachedThread(Body body)
{
    auto thread = Thread::start(std::move(body));
    if (!thread)
        return thread.error();
    const ThreadId id = thread->id();
    thread->detach();
    return id;
}

/// Ends the calling thread from any depth by unwinding its stack, so scoped owners are released. No
/// frame on the way may be noexcept or swallow exceptions with `catch (...)`.
[[noreturn]] void exitThread();

} // namespace lumaris::kernel

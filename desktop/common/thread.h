// How the desktop starts and ends its worker threads. Nobody waits for one: it reports by a message or
// a semaphore. Any thread may call.
#pragma once

#include "platform/kernel/thread.h"

#include <functional>

namespace lumaris {

inline constexpr i32 kNoThread = -1;

inline constexpr u16 kSmallestStack = 2048;
inline constexpr u16 kWorkerStack = 8192;
inline constexpr u16 kLargeStack = 16384;

/// Runs `routine(arguments...)` on a new thread and gives its id, or kNoThread. The arguments are moved
/// there, so a shared_ptr or a unique_ptr keeps what the worker uses alive; after a failure they are
/// destroyed here. A size that is odd or below kSmallestStack is refused; any other gives the usual stack.
template <typename Routine, typename... Arguments>
i32 StartThread(Routine routine, u16 stackSize, Arguments... arguments)
{
    if (stackSize < kSmallestStack || stackSize % 2 != 0)
        return kNoThread;

    const auto thread = kernel::startDetachedThread(
        [routine = std::move(routine), ... held = std::move(arguments)]() mutable {
            std::invoke(routine, std::move(held)...);
        });
    return thread ? *thread : kNoThread;
}

/// Ends the calling thread from any depth, and releases its scoped owners on the way. Returning from the
/// routine does the same.
[[noreturn]] inline void EndThread()
{
    kernel::exitThread();
}

} // namespace lumaris

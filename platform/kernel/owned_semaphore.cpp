/*
 * A lock that its owning thread can take repeatedly and that others can take over once the owner
 * has ended. One atomic word names the owner, and a bit in it tells clear() whether to wake
 * anyone.
 */
#include "platform/kernel/ids.h"
#include "platform/kernel/internal/futex.h"
#include "platform/kernel/semaphore.h"

#include <atomic>

namespace lumaris::kernel {
namespace {

// The owner word: the process in the high half, and the thread, which has 15 bits, in the low one.
constexpr int kProcessShift = 16;
// Process 5, thread 3 is 0x00050003, or 0x00058003 with sleepers.
constexpr u32 kSleepers = 0x8000;

u32 callingThread()
{
    return u32{currentProcessId()} << kProcessShift | currentThreadId();
}

bool hasEnded(u32 owner)
{
    const auto process = static_cast<ProcessId>(owner >> kProcessShift);
    if (process != currentProcessId())
        return !isProcessAlive(process);
    return !isThreadAlive(static_cast<ThreadId>(owner & ~kSleepers));
}

} // namespace

Error OwnedSemaphore::request(Milliseconds timeout)
{
    if (isOwnedByCaller()) {
        ++depth_;
        return Error::None;
    }

    const std::atomic_ref<u32> owner{owner_};
    for (const Deadline deadline{timeout};;) {
        u32 value = owner.load();
        if (value == 0 || hasEnded(value)) {
            // The bit survives a takeover, so that clear() still wakes those who wait.
            if (!owner.compare_exchange_strong(value, callingThread() | (value & kSleepers)))
                continue;
            depth_ = 1;
            // The caller owns the semaphore in both cases; OwnerEnded warns that the guarded data
            // may be half changed.
            return value == 0 ? Error::None : Error::OwnerEnded;
        }
        if (deadline.expired())
            return Error::TimedOut;
        // Marked before sleeping, as clear() wakes nobody without the bit.
        if (owner.compare_exchange_strong(value, value | kSleepers))
            sleepOn({&owner_, value | kSleepers}, deadline.slice());
    }
}

Error OwnedSemaphore::clear()
{
    if (!isOwnedByCaller())
        return Error::NotOwner;
    if (--depth_ == 0 && (std::atomic_ref<u32>{owner_}.exchange(0) & kSleepers) != 0)
        wakeAll(&owner_);
    return Error::None;
}

bool OwnedSemaphore::isOwnedByCaller() const
{
    return (std::atomic_ref<u32>{const_cast<u32&>(owner_)}.load() & ~kSleepers) == callingThread();
}

SemaphoreLock enterCriticalSection()
{
    static OwnedSemaphore section;
    return SemaphoreLock{section};
}

} // namespace lumaris::kernel

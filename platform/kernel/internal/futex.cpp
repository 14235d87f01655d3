/*
 * Puts threads to sleep on 32-bit words with raw futex calls and wakes them. No wait reports why
 * it ended, so callers must look at their words again. The private flag is left off, which lets
 * processes that share the memory wake each other.
 */
#include "platform/kernel/internal/futex.h"

#include <cerrno>
#include <climits>
#include <ctime>
#include <vector>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace lumaris::kernel {
namespace {

constexpr long kNanosecondsPerMillisecond = 1'000'000;
constexpr long kNanosecondsPerSecond = 1'000'000'000;

// Carries whole seconds over: 1.9 s plus 250 ms is 1,150,000,000 ns past 1 s, giving 2 s and
// 150,000,000 ns.
timespec plus(timespec time, Milliseconds duration)
{
    const long nanoseconds = time.tv_nsec + duration * kNanosecondsPerMillisecond;
    return {time.tv_sec + nanoseconds / kNanosecondsPerSecond, nanoseconds % kNanosecondsPerSecond};
}

} // namespace

void sleepOn(WatchedWord watched, Milliseconds hostTime)
{
    // FUTEX_WAIT takes a duration, hence the sum from zero.
    const timespec limit = plus({}, hostTime);
    ::syscall(SYS_futex, watched.word, FUTEX_WAIT, watched.expected, hostTime == kForever ? nullptr : &limit);
}

void sleepOnAll(std::span<const WatchedWord> watched, Milliseconds hostTime)
{
    if (watched.size() == 1)
        return sleepOn(watched.front(), hostTime);

    std::vector<futex_waitv> waits;
    for (const WatchedWord& one : watched)
        waits.push_back({.val = one.expected, .uaddr = reinterpret_cast<uptr>(one.word), .flags = FUTEX_32});
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // futex_waitv takes a point in time on the named clock instead.
    const timespec end = plus(now, hostTime);
    const timespec* limit = hostTime == kForever ? nullptr : &end;

    // A host that cannot wait on several words is polled.
    constexpr Milliseconds kPollInterval = 5;
    if (::syscall(SYS_futex_waitv, waits.data(), waits.size(), 0, limit, CLOCK_MONOTONIC) < 0 &&
        (errno == ENOSYS || errno == EPERM))
        sleepOn(watched.front(), kPollInterval);
}

void wakeAll(const u32* word)
{
    ::syscall(SYS_futex, word, FUTEX_WAKE, INT_MAX);
}

} // namespace lumaris::kernel

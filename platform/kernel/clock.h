// The machine's clock. Every sleep and time-out follows it, and a test can set it (see testing.h).
// Any thread may call these.
#pragma once

#include "platform/kernel/types.h"

#include <compare>

namespace lumaris::kernel {

/// A time-out. 0 only tests.
using Milliseconds = i32;
inline constexpr Milliseconds kForever = -1;

/// A local date and time.
struct DateTime {
    u16 year = 1970;
    u8 month = 1;
    u8 day = 1;
    u8 hour = 0;
    u8 minute = 0;
    u8 second = 0;
    u8 hundredths = 0;
    u8 weekday = 0; ///< 0 is Sunday; ignored on input

    auto operator<=>(const DateTime&) const = default; // NOLINT(modernize-use-nullptr)
};

DateTime localTime();
/// Milliseconds since the start of 1970, UTC.
i64 epochMilliseconds();
DateTime toLocalTime(i64 epochMilliseconds);
/// Fields out of range carry over: the 32nd of January is the 1st of February.
i64 toEpochMilliseconds(const DateTime& local);

/// Milliseconds since some fixed moment. Never runs backwards.
i64 ticks();

/// 0 only yields the processor.
void sleep(Milliseconds duration);

/// The end of a time-out, for code that waits by other means, on a condition variable for instance:
///
///     while (!ready && !deadline.expired())
///         changed.wait_for(lock, std::chrono::milliseconds{deadline.slice()});
class Deadline {
public:
    explicit Deadline(Milliseconds timeout) : end_(timeout < 0 ? kNever : ticks() + timeout) {}

    bool isForever() const { return end_ == kNever; }
    bool expired() const { return !isForever() && ticks() >= end_; }
    /// What is left, or kForever.
    Milliseconds remaining() const;
    /// How long to wait in the host's time before asking again; short, since the clock may be moved.
    Milliseconds slice() const;

private:
    static constexpr i64 kNever = INT64_MAX;
    i64 end_;
};

} // namespace lumaris::kernel

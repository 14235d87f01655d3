// Sleeping on a word of memory, private or shared. Every wait may end early, so callers loop.
#pragma once

#include "platform/kernel/clock.h"

namespace lumaris::kernel {

struct WatchedWord {
    const u32* word;
    u32 expected;
};

/// Sleeps while the word has that value, for at most `hostTime` (or kForever).
void sleepOn(WatchedWord watched, Milliseconds hostTime);
/// Sleeps while all the words have theirs.
void sleepOnAll(std::span<const WatchedWord> watched, Milliseconds hostTime);
/// Never touches the word, which may be gone already.
void wakeAll(const u32* word);

} // namespace lumaris::kernel

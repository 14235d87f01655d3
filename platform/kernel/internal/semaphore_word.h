// The one word behind a RAM semaphore and a named one:
//
//   bit 0        set
//   bit 1        somebody may be asleep on it
//   bits 2-15    counts the clears, so that a waiter notices one although the word was set again
//   bits 16-31   the process that set a named semaphore
#pragma once

#include "platform/kernel/ids.h"
#include "platform/kernel/internal/futex.h"
#include "platform/kernel/semaphore.h"

#include <atomic>

namespace lumaris::kernel {

class SemaphoreWord {
public:
    /// `self` is recorded as the holder; 0 for a semaphore without holders.
    SemaphoreWord(u32& word, ProcessId self) : word_(&word), self_(self) {}
    explicit SemaphoreWord(const RamSemaphore& semaphore) : word_(const_cast<u32*>(&semaphore.word_)) {}

    /// The value of a word that `holder` has set.
    static u32 setBy(ProcessId holder) { return u32{holder} << kHolderShift | kSet; }

    bool isSet() const { return (load() & kSet) != 0; }
    void set() const;
    void clear() const;
    /// Clears it only while `self` holds it; NotOwner otherwise.
    Error clearIfHeld() const;
    Error wait(Milliseconds timeout) const { return waitForAny({this, 1}, timeout).error(); }
    Error request(Milliseconds timeout) const;

    static Result<size_t> waitForAny(std::span<const SemaphoreWord> words, Milliseconds timeout);

private:
    static constexpr u32 kSet = 0x1;
    static constexpr u32 kSleepers = 0x2;
    static constexpr u32 kClearCount = 0xFFFC;
    static constexpr u32 kOneClear = 0x4;
    static constexpr int kHolderShift = 16;

    std::atomic_ref<u32> atomic() const { return std::atomic_ref<u32>{*word_}; }
    u32 load() const { return atomic().load(); }
    u32 takenFrom(u32 value) const { return (value & (kClearCount | kSleepers)) | setBy(self_); }
    /// Whether it was set, and held by `self` where that matters.
    bool release(bool onlyOwnHold) const;
    bool holderHasEnded(u32 value) const;
    WatchedWord announceSleep(u32 value) const;
    Milliseconds sleepTime(const Deadline& deadline) const;

    u32* word_;
    ProcessId self_ = 0;
};

} // namespace lumaris::kernel

#include "platform/kernel/internal/semaphore_word.h"

#include <algorithm>
#include <vector>

namespace lumaris::kernel {

void SemaphoreWord::set() const
{
    u32 value = load();
    while (!atomic().compare_exchange_weak(value, takenFrom(value))) {
    }
}

void SemaphoreWord::clear() const
{
    release(false);
}

Error SemaphoreWord::clearIfHeld() const
{
    return release(true) ? Error::None : Error::NotOwner;
}

bool SemaphoreWord::release(bool onlyOwnHold) const
{
    // After the exchange a waiter may have freed the word, and this object with it.
    u32* const word = word_;
    std::atomic_ref<u32> shared{*word};
    u32 value = shared.load();
    do {
        if ((value & kSet) == 0 || (onlyOwnHold && value >> kHolderShift != self_))
            return false;
    } while (!shared.compare_exchange_weak(value, (value + kOneClear) & kClearCount));
    if ((value & kSleepers) != 0)
        wakeAll(word);
    return true;
}

Error SemaphoreWord::request(Milliseconds timeout) const
{
    std::optional<Deadline> deadline;
    for (;;) {
        u32 value = load();
        const bool isClear = (value & kSet) == 0;
        if (isClear || holderHasEnded(value)) {
            if (atomic().compare_exchange_strong(value, takenFrom(value)))
                return isClear ? Error::None : Error::OwnerEnded;
            continue;
        }
        if (!deadline)
            deadline.emplace(timeout);
        if (deadline->expired())
            return Error::TimedOut;
        sleepOn(announceSleep(value), sleepTime(*deadline));
    }
}

Result<size_t> SemaphoreWord::waitForAny(std::span<const SemaphoreWord> words, Milliseconds timeout)
{
    if (!words.front().isSet())
        return size_t{0};

    std::vector<u32> atFirst;
    for (const SemaphoreWord& word : words)
        atFirst.push_back(word.load());
    std::vector<WatchedWord> watched(words.size());

    for (const Deadline deadline{timeout};;) {
        Milliseconds hostTime = kForever;
        for (size_t i = 0; i < words.size(); ++i) {
            const u32 value = words[i].load();
            if ((value & kSet) == 0 || ((value ^ atFirst[i]) & kClearCount) != 0)
                return i;
            // The holder may have cleared it and then ended, both since the load.
            if (words[i].holderHasEnded(value) && words[i].load() == value)
                return Error::OwnerEnded;
            watched[i] = words[i].announceSleep(value);
            hostTime = std::max(hostTime, words[i].sleepTime(deadline));
        }
        if (deadline.expired())
            return Error::TimedOut;
        sleepOnAll(watched, hostTime);
    }
}

bool SemaphoreWord::holderHasEnded(u32 value) const
{
    const auto holder = static_cast<ProcessId>(value >> kHolderShift);
    return holder != 0 && holder != self_ && !isProcessAlive(holder);
}

/// If the word has changed meanwhile, the sleep on the result ends at once.
WatchedWord SemaphoreWord::announceSleep(u32 value) const
{
    const u32 announced = value | kSleepers;
    atomic().compare_exchange_strong(value, announced);
    return {word_, announced};
}

/// Nobody wakes a waiter when a holder dies or the clock is moved, so it must look from time to time.
Milliseconds SemaphoreWord::sleepTime(const Deadline& deadline) const
{
    return self_ == 0 && deadline.isForever() ? kForever : deadline.slice();
}

} // namespace lumaris::kernel

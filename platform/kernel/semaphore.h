// Semaphores. Most are flags that one thread sets and another clears:
//
//   set, clear   a clear releases everybody who is then waiting, even if it is set again at once
//   wait         until it is clear; takes nothing
//   request      waits and then sets it, in one step
//
// An expired time-out gives TimedOut. Any thread may use any of them.
#pragma once

#include "platform/kernel/clock.h"
#include "platform/kernel/error.h"

#include <initializer_list>

namespace lumaris::kernel {

/// A word that is clear when zeroed. It needs no set-up, has no owner and works in shared segments. A
/// waiter may free it the moment it wakes.
class RamSemaphore {
public:
    void set();
    void clear();
    bool isSet() const;
    Error wait(Milliseconds timeout = kForever);
    Error request(Milliseconds timeout = kForever);

private:
    friend class SemaphoreWord;
    u32 word_ = 0;
};

/// Refers to a RAM semaphore or to a named one without owning it. It is one pointer wide. Calls on a
/// null handle, or on a named semaphore that this process has closed, give BadHandle.
class SemaphoreHandle {
public:
    constexpr SemaphoreHandle() = default;
    constexpr SemaphoreHandle(std::nullptr_t) {}
    SemaphoreHandle(RamSemaphore* semaphore) : value_(reinterpret_cast<uptr>(semaphore)) {}
    SemaphoreHandle(RamSemaphore& semaphore) : SemaphoreHandle(&semaphore) {}

    static constexpr SemaphoreHandle fromValue(uptr value)
    {
        SemaphoreHandle handle;
        handle.value_ = value;
        return handle;
    }
    constexpr uptr value() const { return value_; }
    constexpr explicit operator bool() const { return value_ != 0; }
    bool operator==(const SemaphoreHandle&) const = default;

    Error set() const;
    Error clear() const;
    /// False for a bad handle.
    bool isSet() const;
    /// OwnerEnded when the process that set a named semaphore has ended.
    Error wait(Milliseconds timeout = kForever) const;
    /// With OwnerEnded the caller has the semaphore all the same; see acquired().
    Error request(Milliseconds timeout = kForever) const;

private:
    uptr value_ = 0;
};

/// Whether a request left the caller holding the semaphore.
constexpr bool acquired(Error outcome)
{
    return outcome == Error::None || outcome == Error::OwnerEnded;
}

/// Waits until one of the semaphores is clear and gives its index; the lowest, if several are.
Result<size_t> waitForAny(std::initializer_list<SemaphoreHandle> semaphores, Milliseconds timeout = kForever);

/// A semaphore that the machine's processes find by name. It exists while any of them has it open.
class NamedSemaphore : public SemaphoreHandle {
public:
    enum class Initially : u8 { Clear, Set };

    /// AlreadyExists when the name is taken.
    static Result<NamedSemaphore> create(std::string_view name, Initially state = Initially::Clear);
    /// NotFound when there is none.
    static Result<NamedSemaphore> open(std::string_view name);
    /// One step; created() says which happened. The state applies only to a new semaphore.
    static Result<NamedSemaphore> createOrOpen(std::string_view name, Initially state = Initially::Clear);

    NamedSemaphore() = default;
    NamedSemaphore(NamedSemaphore&& other) noexcept { *this = std::move(other); }
    NamedSemaphore& operator=(NamedSemaphore&& other) noexcept;
    ~NamedSemaphore() { close(); }

    SemaphoreHandle handle() const { return *this; }
    bool created() const { return created_; }
    void close();

private:
    static Result<NamedSemaphore> obtain(std::string_view name, bool mayOpen,
                                         std::optional<Initially> createAs);

    bool created_ = false;
};

/// A lock that belongs to a thread and is recursive. It is free when zeroed and works in shared segments.
class OwnedSemaphore {
public:
    /// With OwnerEnded the caller has it, and the last owner ended while holding it.
    Error request(Milliseconds timeout = kForever);
    /// Undoes one request. NotOwner for any other thread.
    Error clear();
    bool isOwnedByCaller() const;

private:
    u32 owner_ = 0;
    u32 depth_ = 0;
};

/// Holds a semaphore of any kind for a scope:
///
///     kernel::SemaphoreLock lock{semList};
///     if (!lock) return lock.outcome();
///
/// Unless it is an OwnedSemaphore, the lock may be moved to another thread.
class [[nodiscard]] SemaphoreLock {
public:
    SemaphoreLock() = default;
    explicit SemaphoreLock(SemaphoreHandle semaphore, Milliseconds timeout = kForever);
    explicit SemaphoreLock(OwnedSemaphore& semaphore, Milliseconds timeout = kForever);
    SemaphoreLock(SemaphoreLock&& other) noexcept { *this = std::move(other); }
    SemaphoreLock& operator=(SemaphoreLock&& other) noexcept;
    ~SemaphoreLock() { unlock(); }

    /// Whether it is held, which includes having inherited it from a dead owner.
    explicit operator bool() const { return flag_ || owned_; }
    /// What the request answered.
    Error outcome() const { return outcome_; }
    void unlock();

private:
    SemaphoreHandle flag_;
    OwnedSemaphore* owned_ = nullptr;
    Error outcome_ = Error::None;
};

/// Enters the process's one critical section, a recursive lock, until the result goes out of scope.
SemaphoreLock enterCriticalSection();

} // namespace lumaris::kernel

// Two small tools for lifetimes.
#pragma once

#include <new>
#include <utility>

namespace lumaris::kernel {

/// Process-wide state that is never destroyed, so threads may use it while the process ends:
///
///     static Immortal<Table> table;
///     return *table;
template <typename T>
class Immortal {
public:
    template <typename... Args>
    explicit Immortal(Args&&... args) : object_(new (storage_) T(std::forward<Args>(args)...))
    {}
    Immortal(const Immortal&) = delete;
    Immortal& operator=(const Immortal&) = delete;

    T& operator*() const { return *object_; }
    T* operator->() const { return object_; }

private:
    alignas(T) unsigned char storage_[sizeof(T)];
    T* object_;
};

/// Runs an action when its scope ends, unless it was dismissed.
template <typename Action>
class [[nodiscard]] ScopeExit {
public:
    explicit ScopeExit(Action action) : action_(std::move(action)) {}
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;
    ~ScopeExit()
    {
        if (armed_)
            action_();
    }

    void dismiss() { armed_ = false; }

private:
    Action action_;
    bool armed_ = true;
};

} // namespace lumaris::kernel

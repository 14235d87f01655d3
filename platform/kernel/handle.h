// What files and pipe ends have in common: an entry in the process's handle table.
#pragma once

#include "platform/kernel/error.h"
#include "platform/kernel/ids.h"

namespace lumaris::kernel {

/// Also wakes the threads that are blocked on a pipe end.
Error closeHandle(Handle handle);

/// Makes sure that the process can hold this many handles, as far as the host allows. Never lowers the
/// limit.
Error raiseHandleLimit(u32 count);

/// Closes its handle when it is destroyed, unless the handle was only borrowed.
template <typename Derived>
class HandleOwner {
public:
    /// Takes over a handle that release() gave.
    static Derived adopt(Handle handle) { return make(handle, true); }
    /// Uses a handle that somebody else closes.
    static Derived borrow(Handle handle) { return make(handle, false); }

    HandleOwner() = default;
    HandleOwner(HandleOwner&& other) noexcept : handle_(other.release()), owned_(other.owned_) {}
    HandleOwner& operator=(HandleOwner&& other) noexcept
    {
        std::swap(handle_, other.handle_);
        std::swap(owned_, other.owned_);
        other.drop();
        return *this;
    }
    ~HandleOwner() { drop(); }

    explicit operator bool() const { return handle_ != kNoHandle; }
    Handle handle() const { return handle_; }
    /// Leaves closing to the caller.
    Handle release() { return std::exchange(handle_, kNoHandle); }
    Error close() { return closeHandle(release()); }

private:
    static Derived make(Handle handle, bool owned)
    {
        Derived result;
        result.handle_ = handle;
        result.owned_ = owned;
        return result;
    }

    void drop()
    {
        const Handle handle = release();
        if (owned_ && handle != kNoHandle)
            closeHandle(handle);
    }

    Handle handle_ = kNoHandle;
    bool owned_ = false;
};

} // namespace lumaris::kernel

// The status block and the call tail, with which every service entry ends.
//
// The caller owns the block and keeps it alive until the call has completed. While an asynchronous
// call runs, the caller may only poll() it; the results are valid once the code is no longer
// Pending, and always before the notice.
#pragma once

#include "base/codes.h"
#include "platform/kernel/types.h"

#include <array>
#include <atomic>
#include <span>
#include <utility>

namespace lumaris {

/// The size word of a plain status block, which is also its length on a pipe.
inline constexpr u16 kStatusSize = 14;

struct LmsStatus {
    u16 usBlockSize = kStatusSize; ///< More when the caller's own record extends the block.
    Code usReturnCode = Code::Ok;
    u16 usAux = 0;      ///< A count or a 16-bit handle.
    uptr ulValue = 0;   ///< A handle, a count, or reply data that the caller frees.
    u32 ulLogEntry = 0; ///< The call's chain in the error log. An input too: no entry clears it.

    template <typename T>
    T* valueAs() const
    {
        return reinterpret_cast<T*>(ulValue); // NOLINT(performance-no-int-to-ptr)
    }
};

/// The value of `ulValue` that carries a pointer.
inline uptr toValue(const void* pointer)
{
    return reinterpret_cast<uptr>(pointer);
}

/// A fresh block for a nested call, whose log entries join the chain of `outer`.
inline LmsStatus chainedTo(const LmsStatus& outer)
{
    return {.ulLogEntry = outer.ulLogEntry};
}

/// The code of a call that may still be running on another thread.
inline Code poll(LmsStatus& status)
{
    return std::atomic_ref(status.usReturnCode).load(std::memory_order_acquire);
}

/// The bits of `fOptions`.
inline constexpr u16 kSynchronous = 0;
inline constexpr u16 kAsynchronous = 0x01;
inline constexpr u16 kNotifySemaphore = 0x02;

/// Who is told that a call has completed: nobody, a window, or with kNotifySemaphore a semaphore
/// of either kind.
/// It is win::Window::handle() or kernel::SemaphoreHandle::value().
using NotifyHandle = uptr;
inline constexpr NotifyHandle kNoNotify = 0;

/// The last four arguments of a service entry.
struct CallTail {
    u16 fOptions = kSynchronous;
    NotifyHandle hNotify = kNoNotify;
    u16 usNotifyMsg = 0;
    LmsStatus* pStatus = nullptr;
};

/// Calls an entry on this thread and without a notice:
///     callSync(LmsDeleteObject, &status, hObj)
template <typename Entry, typename... Args>
Code callSync(Entry entry, LmsStatus* pStatus, Args&&... args)
{
    return entry(std::forward<Args>(args)..., kSynchronous, kNoNotify, u16{0}, pStatus);
}

/// The block as it travels over a pipe. Only the low 32 bits of `ulValue` go along.
using StatusBytes = std::array<u8, kStatusSize>;
StatusBytes encodeStatus(const LmsStatus& status);
LmsStatus decodeStatus(std::span<const u8, kStatusSize> bytes);

} // namespace lumaris

// How document windows pack their answers and results, and how they show that they are busy.
// Any thread may call.
#pragma once

#include "base/status.h"
#include "outside/desktop-common/types.h"
#include "platform/kernel/semaphore.h"
#include "platform/window/window.h"

#include <memory>

namespace lumaris {

/// What LibMakeReply packed.
struct ReplyValue {
    u16 code = 0;
    u32 value = 0;

    static constexpr unsigned kValueShift = 32;
    static constexpr ReplyValue from(win::Answer answer)
    {
        return {answer.low(), static_cast<u32>(answer.value() >> kValueShift)};
    }
};

/// What LibMakeNotify packed.
struct NotifyValue {
    u16 code = 0;
    u32 first = 0;
    u32 second = 0;
};

/// The status block and the cancel semaphore of a long call. It must live until that call has completed.
struct BusyRecord : LmsStatus {
    kernel::RamSemaphore semCancel; ///< Set at creation, and cleared by the user's Cancel.
    win::Window owner;
    win::Window dialog; ///< Null until it is shown.
    std::string text;

    uptr cancelHandle() { return kernel::SemaphoreHandle{semCancel}.value(); }
};

/// How long a call may take before the user is shown that it runs.
inline constexpr std::chrono::milliseconds kBusyDelay{5000};

extern "C" {

/// (0, 0) is 0.
win::Answer LibMakeReply(u16 code, u32 value);

/// A small record, which LibTakeNotify unpacks and frees. Without memory it is null, and null unpacks
/// as code 1, a failure.
win::Param LibMakeNotify(u16 code, u32 first, u32 second);
void LibTakeNotify(win::Param notify, NotifyValue& value);

/// Nothing is shown until LibBusyShow. The window is modeless and belongs to the thread that shows it.
BusyRecord* LibBusyCreate(win::Window owner, std::string_view text, ErrorChain* pChain);

/// Null is legal for all three. LibBusyHide takes the window away and leaves the record to its call.
void LibBusyShow(BusyRecord* busy);
void LibBusyHide(BusyRecord* busy);
void LibBusyDestroy(BusyRecord* busy);

} // extern "C"

struct BusyDeleter {
    void operator()(BusyRecord* busy) const { LibBusyDestroy(busy); }
};

using BusyPtr = std::unique_ptr<BusyRecord, BusyDeleter>;

} // namespace lumaris

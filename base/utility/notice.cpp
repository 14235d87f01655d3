/*
 * Ends a call by freeing its segment, checking that the window or semaphore to be told exists, and
 * then posting to the one or clearing the other. Failures found before the notice are logged and
 * can still go into the status block. Once the notice is due the block may be gone, so a failed
 * delivery is only logged.
 */
#include "base/utility/notice.h"

#include "base/utility/worker.h"
#include "platform/kernel/memory.h"
#include "platform/window/queue.h"

namespace lumaris {
namespace {

bool notifiesSemaphore(const CallTail& tail)
{
    return (tail.fOptions & kNotifySemaphore) != 0;
}

Code logNotCleared(const Call& completion, kernel::Error error)
{
    completion.log(Code::NoticeNotCleared, Site{2}, {"DosSemClear", error});
    return Code::NoticeNotCleared;
}

Code logNotPosted(const Call& completion)
{
    // The window layer's errors have no high half.
    completion.log(Code::NoticeNotPosted, Site{3}, {"WinPostMsg", win::Error::InvalidWindow});
    return Code::NoticeNotPosted;
}

void complete(void* pFreeSeg, const CallTail& tail)
{
    Call call{utility::kCompletion, tail.pStatus};
    // A failure already in the block stays: when the segment could not be freed, a missing
    // recipient is logged but does not replace that code.
    const auto keepFirstFailure = [&](Code code) {
        if (tail.pStatus != nullptr && tail.pStatus->usReturnCode == Code::Ok)
            call.finish(code);
    };

    if (pFreeSeg != nullptr) {
        if (const kernel::Error error = kernel::freeSegment(pFreeSeg); failed(error)) {
            call.log(Code::SegmentNotFreed, Site{1}, {"DosFreeSeg", error});
            keepFirstFailure(Code::SegmentNotFreed);
        }
    }
    if (const Code problem = utility::checkRecipient(tail, call); problem != Code::Ok)
        keepFirstFailure(problem);
    else
        utility::deliverNotice(tail);
}

} // namespace

Code utility::checkRecipient(const CallTail& tail, const Call& completion)
{
    if (tail.hNotify == kNoNotify)
        return Code::Ok;
    if (!notifiesSemaphore(tail))
        return win::Window{tail.hNotify}.alive() ? Code::Ok : logNotPosted(completion);
    // A wait of zero merely probes the handle. A semaphore that is still set is the normal case,
    // so only BadHandle counts as a failure.
    const kernel::Error error = kernel::SemaphoreHandle::fromValue(tail.hNotify).wait(0);
    return error == kernel::Error::BadHandle ? logNotCleared(completion, error) : Code::Ok;
}

void utility::deliverNotice(const CallTail& tail)
{
    // Has only the name, without the event number of `kCompletion`. The calls that use it get a
    // null status, which keeps the caller's block out of the logging.
    static constexpr Routine kUntraced{kCompletion.name};
    if (tail.hNotify == kNoNotify)
        return;
    if (notifiesSemaphore(tail)) {
        if (const kernel::Error error = kernel::SemaphoreHandle::fromValue(tail.hNotify).clear();
            failed(error))
            logNotCleared(Call{kUntraced, nullptr}, error);
    } else if (!win::Window{tail.hNotify}.post(tail.usNotifyMsg, 0, tail.pStatus)) {
        logNotPosted(Call{kUntraced, nullptr});
    }
}

void Completion(void* pFreeSeg, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus)
{
    complete(pFreeSeg, {fOptions, hNotify, usNotifyMsg, pStatus});
    if ((fOptions & kAsynchronous) != 0)
        FreeStack(pStatus);
}

} // namespace lumaris

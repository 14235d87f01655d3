// The frame of a service entry: it checks the call tail, runs the worker here or on a thread of its
// own, and gives the notice. An entry shows only what is its own:
//
//     constexpr Routine kDeleteObject{"LmsDeleteObject", tracedAsEntry(TraceClass::ObjectStore, 125)};
//
//     Code LmsDeleteObject(u32 hObj, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus)
//     {
//         ServiceCall call{kDeleteObject, {fOptions, hNotify, usNotifyMsg, pStatus}};
//         if (call.refused())
//             return call.code();
//         if (hObj == 0)
//             return call.fail(Code::BadObjectHandle, Site{1});
//         return call.run(DeleteObject, hObj);
//     }
//
// A worker knows nothing of the tail. It is a plain routine, `Code DeleteObject(u32, LmsStatus*)`,
// with a Call of its own, so other workers can call it directly.
//
// The checks, the worker and whatever they call work on a private block, status(), which starts
// with zero results and the caller's log chain. Nothing of it reaches the caller's block before the
// end, so a poller reads Pending throughout. The end comes when the frame, or the worker's thread,
// has released everything else it owned: first the results, then the code, then the notice.
#pragma once

#include "base/utility/call.h"
#include "base/utility/worker.h"

#include <exception>
#include <memory>
#include <utility>

namespace lumaris {

/// A family of entries that refuses ahead of the option check, and without a notice, while `code`
/// is not Ok. `setUp` names the routine that failed.
struct Readiness {
    Code code = Code::Ok;
    const char* setUp = nullptr;
};

class ServiceCall : public Call {
public:
    ServiceCall(const Routine& routine, const CallTail& tail, TraceData entryData = {},
                Readiness readiness = {});

    /// Completes the call, unless it was refused or a worker's thread has taken it over.
    ~ServiceCall();

    ServiceCall(const ServiceCall&) = delete;
    ServiceCall& operator=(const ServiceCall&) = delete;

    /// The tail itself is bad. The entry returns code() at once, and no notice is given.
    bool refused() const { return state_ == State::Refused; }

    bool isAsynchronous() const { return (tail_.fOptions & kAsynchronous) != 0; }

    /// Calls `worker(args..., pStatus)`, whose result becomes the code of the call. For an
    /// asynchronous call the arguments are moved or copied to a new thread and Ok is returned at
    /// once; results already in status() are then visible beside the pending code.
    template <typename Worker, typename... Args>
    Code run(Worker worker, Args... args)
    {
        if (isAsynchronous())
            return start(makeJob(std::move(worker), std::move(args)...));
        BoundJob<Worker, Args...> job{std::move(worker), std::move(args)...};
        return runHere(job);
    }

private:
    /// A worker's exceptions end in runGuarded, so only a frame in Open can be left by one.
    enum class State : u8 { Open, Ran, Refused, HandedOver };

    Code runHere(Job& job);
    Code start(std::unique_ptr<Job> job);
    void refuse(Code code, Site site, Cause cause);

    CallTail tail_;
    LmsStatus working_;
    State state_ = State::Open;
    int exceptionsAtStart_ = std::uncaught_exceptions();
};

} // namespace lumaris

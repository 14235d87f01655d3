/*
 * Carries an entry to one of three ends: refused in the constructor, run on the caller's thread,
 * or handed to a worker's thread. The state left behind tells the destructor whether it still has
 * to complete the call. Work goes on in working_, and publish is the one way from there to the
 * caller's block. A handed-over call takes its own copies of that block and of the tail, since the
 * entry's frame may be gone before the worker ends.
 */
#include "base/utility/service_call.h"

#include "base/utility/notice.h"

#include <exception>
#include <new>

namespace lumaris {
namespace {

constexpr u16 kKnownOptions = kAsynchronous | kNotifySemaphore;
constexpr u16 kWorkerStackSize = 16384;

// The frame's own sites lie above those that entries number for themselves.
constexpr Site kNullStatusSite{901};
constexpr Site kReadinessSite{902};
constexpr Site kOptionsSite{903};
constexpr Site kStartSite{904};
constexpr Site kWorkerSite{905};
constexpr Site kExceptionSite{906};

/// The code goes last, because a poller takes it as the sign that the rest is valid.
void publish(const LmsStatus& from, LmsStatus& to)
{
    to.usAux = from.usAux;
    to.ulValue = from.ulValue;
    to.ulLogEntry = from.ulLogEntry;
    std::atomic_ref(to.usReturnCode).store(from.usReturnCode, std::memory_order_release);
}

void complete(const CallTail& tail, LmsStatus& outcome)
{
    const Call call{utility::kCompletion, &outcome};
    const Code problem = utility::checkRecipient(tail, call);
    // A failure of the work wins over a bad recipient: NoMemory stays NoMemory, and only an Ok
    // gives way to the problem. Either way a bad recipient gets no notice.
    if (outcome.usReturnCode == Code::Ok)
        outcome.usReturnCode = problem;
    publish(outcome, *tail.pStatus);
    if (problem == Code::Ok)
        utility::deliverNotice(tail);
}

/// No exception leaves an entry, and a worker that throws still ends in a code and a notice.
Code runGuarded(Job& job, Call& call)
{
    try {
        return call.finish(job.run(call.status()));
    } catch (const std::bad_alloc&) {
        call.clearResults();
        return call.finish(Code::NoMemory);
    } catch (const std::exception& exception) {
        call.clearResults();
        return call.fail(Code::InternalFailure, kExceptionSite, exception.what());
    }
}

/// The rest of a call, on the worker's thread.
class HandedOverCall final : public Job {
public:
    HandedOverCall(const char* name, std::unique_ptr<Job> work, const CallTail& tail,
                   const LmsStatus& working)
        : routine_{name}, work_(std::move(work)), tail_(tail), working_(working)
    {}

    Code run(LmsStatus* /*starter's block*/) override
    {
        Call call{routine_, &working_};
        runGuarded(*work_, call);
        // The worker's arguments go before the outcome is published, so a caller that sees the
        // code or the notice does not find them still held.
        work_.reset();
        complete(tail_, working_);
        return call.code();
    }

private:
    Routine routine_;
    std::unique_ptr<Job> work_;
    CallTail tail_;
    LmsStatus working_;
};

} // namespace

ServiceCall::ServiceCall(const Routine& routine, const CallTail& tail, TraceData entryData,
                         Readiness readiness)
    : Call(routine, tail.pStatus != nullptr ? &working_ : nullptr, entryData), tail_(tail)
{
    if (tail.pStatus == nullptr) {
        refuse(Code::NullStatus, kNullStatusSite, {});
        return;
    }
    working_.usBlockSize = tail.pStatus->usBlockSize;
    working_.ulLogEntry = tail.pStatus->ulLogEntry;

    if (readiness.code != Code::Ok)
        refuse(readiness.code, kReadinessSite, {readiness.setUp, readiness.code});
    else if ((tail.fOptions & ~kKnownOptions) != 0)
        refuse(Code::BadOptions, kOptionsSite, {"fOptions", tail.fOptions});
}

ServiceCall::~ServiceCall()
{
    if (state_ == State::Refused || state_ == State::HandedOver)
        return;
    // The count taken at construction keeps a frame that is itself built during unwinding from
    // being misjudged: 1 then and 1 now is a normal end, 1 then and 2 now means that an exception
    // is leaving.
    if (state_ == State::Open && std::uncaught_exceptions() > exceptionsAtStart_)
        finish(Code::InternalFailure);
    // A nested call may have left its own code in the block since.
    working_.usReturnCode = code();
    complete(tail_, working_);
}

void ServiceCall::refuse(Code code, Site site, Cause cause)
{
    state_ = State::Refused;
    fail(code, site, cause);
    if (tail_.pStatus != nullptr)
        publish(working_, *tail_.pStatus);
}

Code ServiceCall::runHere(Job& job)
{
    working_.usReturnCode = Code::Ok;
    const Code result = runGuarded(job, *this);
    if (routine().workerName != nullptr && isError(result))
        log(result, kWorkerSite, {routine().workerName, result});
    state_ = State::Ran;
    return result;
}

Code ServiceCall::start(std::unique_ptr<Job> job)
{
    working_.usReturnCode = Code::Ok;
    // The copy is taken while the code is still Ok, so the worker does not start from Pending.
    auto rest = std::make_unique<HandedOverCall>(routine().name, std::move(job), tail_, working_);

    working_.usReturnCode = Code::Pending;
    // Pending has to be out before the thread exists; a quick worker could otherwise publish its
    // final code first and have it overwritten.
    publish(working_, *tail_.pStatus);

    const Code result = StartAsync(std::move(rest), kWorkerStackSize, &working_, "");
    if (result != Code::Ok) {
        clearResults();
        // The state stays Open, so the destructor still completes the call and the failure
        // replaces Pending in the caller's block.
        return passOn(result, kStartSite, "StartAsync");
    }
    state_ = State::HandedOver;
    return finish(Code::Ok);
}

} // namespace lumaris

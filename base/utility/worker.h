// Worker threads and completion notices. Service entries use them through ServiceCall; these calls
// are for components that run threads of their own. Any thread may call.
#pragma once

#include "base/status.h"

#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

namespace lumaris {

/// A worker with its own copy of its arguments. It runs once.
class Job {
public:
    Job() = default;
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;
    virtual ~Job() = default;

    virtual Code run(LmsStatus* pStatus) = 0;
};

template <typename Worker, typename... Args>
class BoundJob final : public Job {
public:
    explicit BoundJob(Worker worker, Args... args) : worker_(std::move(worker)), args_(std::move(args)...) {}

    Code run(LmsStatus* pStatus) override
    {
        return std::apply([&](Args&... args) { return worker_(std::move(args)..., pStatus); }, args_);
    }

private:
    Worker worker_;
    std::tuple<Args...> args_;
};

/// Binds `Code worker(args..., LmsStatus*)` to its arguments.
template <typename Worker, typename... Args>
std::unique_ptr<Job> makeJob(Worker worker, Args... args)
{
    return std::make_unique<BoundJob<Worker, Args...>>(std::move(worker), std::move(args)...);
}

extern "C" {

/// Runs `job` with `pStatus` on a new thread, which ends when the job returns or calls FreeStack.
/// `cbStack` is a hint. `pszSignature` describes the job's arguments with the letters c, s, l and p.
Code StartAsync(std::unique_ptr<Job> job, u16 cbStack, LmsStatus* pStatus, const char* pszSignature);

/// Frees the segment `pFreeSeg`, if any, and gives the notice. With kAsynchronous in `fOptions` it
/// then ends the calling thread. A failure is stored in a block whose code is still Ok.
void Completion(void* pFreeSeg, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus);

/// Ends the calling thread, from any depth.
[[noreturn]] void FreeStack(LmsStatus* pStatus);

} // extern "C"

} // namespace lumaris

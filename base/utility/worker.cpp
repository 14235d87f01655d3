#include "base/utility/worker.h"

#include "base/utility/stack_watcher.h"
#include "base/utility/state.h"
#include "platform/kernel/scope.h"
#include "platform/kernel/thread.h"

#include <condition_variable>
#include <mutex>
#include <vector>

namespace lumaris {
namespace {

using utility::internalRoutine;

constexpr Routine kFreeStack = internalRoutine("FreeStack", 10011);
constexpr Routine kStartAsync = internalRoutine("StartAsync", 10038);
constexpr Routine kInitStackWatcher = internalRoutine("InitStackWatcher", 10049);
constexpr Routine kStackWatcher = internalRoutine("StackWatcher", 10050);

constexpr std::string_view kSignatureLetters = "cslp";

constexpr Translation<kernel::Error> kThreadFailures[] = {
    {kernel::Error::NoMemory, Code::WorkerNoMemory},
    {kernel::Error::TooManyThreads, Code::WorkerNoThread},
};

Code failToStart(Call& call, kernel::Error error, Site site)
{
    return call.fail(translate(error, kThreadFailures, Code::WorkerNotStarted), site,
                     {"DosCreateThread", error});
}

/// The threads that have done their work and only wait to be joined.
class EndedThreads {
public:
    void add(kernel::Thread thread)
    {
        {
            const std::lock_guard lock{mutex_};
            threads_.push_back(std::move(thread));
        }
        added_.notify_one();
    }

    std::vector<kernel::Thread> waitAndTake()
    {
        std::unique_lock lock{mutex_};
        added_.wait(lock, [this] { return !threads_.empty(); });
        return std::exchange(threads_, {});
    }

private:
    std::mutex mutex_;
    std::condition_variable added_;
    std::vector<kernel::Thread> threads_;
};

EndedThreads& endedThreads()
{
    static kernel::Immortal<EndedThreads> threads;
    return *threads;
}

/// Shared by a worker and its starter, because the worker may end before the starter has the thread
/// in hand. Whoever lets go last passes it to the watcher.
struct WorkerThread {
    ~WorkerThread()
    {
        if (thread.joinable())
            endedThreads().add(std::move(thread));
    }

    kernel::Thread thread;
};

[[noreturn]] void StackWatcher()
{
    const Call call{kStackWatcher, nullptr};
    for (;;) {
        for (kernel::Thread& thread : endedThreads().waitAndTake())
            thread.join();
    }
}

} // namespace

bool utility::InitStackWatcher()
{
    Call call{kInitStackWatcher, nullptr};
    const auto watcher = kernel::startDetachedThread([] { StackWatcher(); });
    if (!watcher)
        failToStart(call, watcher.error(), Site{1});
    return static_cast<bool>(watcher);
}

Code StartAsync(std::unique_ptr<Job> job, u16 /*cbStack*/, LmsStatus* pStatus, const char* pszSignature)
{
    Call call{kStartAsync, pStatus};
    if (!utility::servicesStarted())
        return call.finish(Code::ServicesNotStarted);
    if (std::string_view{pszSignature}.find_first_not_of(kSignatureLetters) != std::string_view::npos)
        return call.fail(Code::BadSignature, Site{1});

    const auto worker = std::make_shared<WorkerThread>();
    auto thread = kernel::Thread::start([worker, job = std::move(job), pStatus] { job->run(pStatus); });
    if (!thread)
        return failToStart(call, thread.error(), Site{2});
    worker->thread = std::move(*thread);
    // The block is the worker's by now, so the success is not stored in it.
    return Code::Ok;
}

void FreeStack(LmsStatus* /*pStatus*/)
{
    const Call call{kFreeStack, nullptr};
    kernel::exitThread();
}

} // namespace lumaris

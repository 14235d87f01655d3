/*
 * Runs work on a page-memory record for the service entries. servePage checks the call and the
 * record, takes a claim and passes the work to workOnPage, which holds the record's lock while
 * perform turns the outcome into a stored code. Claims on all records share one mutex, and
 * waitUntilNoneOn blocks until the record's count is 0.
 */
#include "outside/imaging/page-image/page_call.h"

#include "outside/imaging/codes.h"
#include "platform/kernel/scope.h"

#include <condition_variable>
#include <mutex>

namespace lumaris::imaging {
namespace {

constexpr std::array<Translation<u16>, 3> kLowerCodes{{
    {env::kNoMemory, Code::NoMemory},
    {kBadImageData, Code::BadPageData},
    {kUnsuitableCoding, Code::BadCompression},
}};

// Guards the counts of all records. It cannot lie in the record, which may be gone the moment its count is 0.
struct Claims {
    std::mutex mutex;
    std::condition_variable ended;
};

Claims& claims()
{
    static kernel::Immortal<Claims> instance;
    return *instance;
}

// The lock is a local and the claim a parameter, so the lock is released before the count drops.
// The other way round, the record could be freed with its lock still held.
Code workOnPage(const Routine* routine, PageClaim claim, const PageWork& work, LmsStatus* pStatus)
{
    const kernel::SemaphoreLock lock{claim.record().lock};
    return perform(*routine, pStatus, [&] { return work(claim.record(), *pStatus); });
}

} // namespace

Outcome::Outcome(EnvErrorValue value)
    : code(value == 0 ? Code::Ok : translate(env::codeOf(value), kLowerCodes, Code::SystemFailure)),
      lower(value)
{}

Code perform(const Routine& routine, LmsStatus* pStatus, const std::function<Outcome()>& work)
{
    Call call{routine, pStatus};
    try {
        const Outcome outcome = work();
        if (outcome.code == Code::Ok)
            return call.finish(Code::Ok);
        return call.fail(outcome.code, Site{2},
                         outcome.lower != 0 ? Cause{"page object", outcome.lower} : Cause{});
    } catch (const std::bad_alloc&) {
        return call.fail(Code::NoMemory, Site{3});
    }
}

PageClaim::PageClaim(PageMemory& record) : record_(&record)
{
    const std::lock_guard lock{claims().mutex};
    ++record.callsUnderWay;
}

PageClaim::~PageClaim()
{
    // A claim that was moved from holds null, so each count is taken back once.
    if (!record_)
        return;
    const std::lock_guard lock{claims().mutex};
    if (--record_->callsUnderWay == 0)
        claims().ended.notify_all();
}

// The caller must hold neither a claim on this record nor its lock, or the wait cannot end.
void PageClaim::waitUntilNoneOn(const PageMemory& record)
{
    std::unique_lock lock{claims().mutex};
    claims().ended.wait(lock, [&record] { return record.callsUnderWay == 0; });
}

Code servePage(const Routine& routine, PageMemory* pPage, const CallTail& tail, PageWork work, Runs runs)
{
    ServiceCall call{routine, tail};
    if (call.refused())
        return call.code();
    if (!pPage || !pPage->page)
        return call.fail(Code::NullPageRecord, Site{1});
    if (runs == Runs::OnCallersThread)
        return call.finish(workOnPage(&routine, PageClaim{*pPage}, work, call.status()));
    // The claim is made here, before the work is handed over, so a waiter already counts work that
    // has not begun.
    return call.run(workOnPage, &routine, PageClaim{*pPage}, std::move(work));
}

} // namespace lumaris::imaging

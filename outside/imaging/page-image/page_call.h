// The frame that all calls on a page-memory record share. Any thread may use it.
#pragma once

#include "base/utility/service_call.h"
#include "outside/imaging/page_memory.h"
#include "platform/kernel/memory.h"

#include <functional>

namespace lumaris::imaging {

// How a piece of work ended: with a code of the services, or with the error value of a lower library.
struct Outcome {
    Outcome(Code own) : code(own) {}
    Outcome(EnvErrorValue value);

    Code code = Code::Ok;
    EnvErrorValue lower = 0;
};

// Runs `work`, logs its failure under the routine's name and stores its code.
Code perform(const Routine& routine, LmsStatus* pStatus, const std::function<Outcome()>& work);

// Counts a call from before its entry returns until its work is done, so that the record cannot be freed
// under it.
class PageClaim {
public:
    explicit PageClaim(PageMemory& record);
    PageClaim(PageClaim&& other) noexcept : record_(std::exchange(other.record_, nullptr)) {}
    PageClaim& operator=(PageClaim&&) = delete;
    ~PageClaim();

    PageMemory& record() const { return *record_; }

    static void waitUntilNoneOn(const PageMemory& record);

private:
    PageMemory* record_;
};

// Stores its results, if it has any, in the status block.
using PageWork = std::function<Outcome(PageMemory&, LmsStatus&)>;

enum class Runs : u8 { AsAsked, OnCallersThread };

// A whole entry: checks the tail and the record, and does the work under the record's lock.
Code servePage(const Routine& routine, PageMemory* pPage, const CallTail& tail, PageWork work,
               Runs runs = Runs::AsAsked);

// A segment with a copy of the record and `extra` bytes behind it.
template <typename Record>
kernel::SegmentPtr<Record> segmentWith(const Record& record, size_t extra = 0)
{
    auto segment = kernel::makeSegment<Record>(extra);
    if (!segment)
        throw std::bad_alloc{};
    *segment = record;
    return segment;
}

template <typename Record>
Outcome reply(LmsStatus& status, const Record& record)
{
    status.ulValue = toValue(segmentWith(record).release());
    return Code::Ok;
}

} // namespace lumaris::imaging

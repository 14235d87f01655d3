// The one builder of page-memory records, and their owner. Any thread may use them.
#pragma once

#include "outside/imaging/page_image.h"
#include "pages/page/page.h"
#include "platform/kernel/memory.h"

namespace lumaris::access {

struct PageRecordDeleter {
    void operator()(PageMemory* record) const
    {
        LmsStatus status;
        callSync(LmsFreePageMem, &status, &record);
    }
};

using PageRecord = std::unique_ptr<PageMemory, PageRecordDeleter>;

/// The record takes over the reference on the page. Null when there is no memory.
inline PageRecord makePageRecord(pages::OwnedPage page)
{
    auto record = kernel::makeSegment<PageMemory>();
    if (record)
        *record = PageMemory{.page = page.release()};
    return PageRecord{record.release()};
}

} // namespace lumaris::access

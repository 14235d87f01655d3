// A page-memory record for the tests of the page-image library.
#pragma once

#include "access/page_record.h"
#include "outside/imaging/tests/fixtures.h"
#include "tests/support/base_machine.h"

namespace lumaris::imaging {

class Record {
public:
    explicit Record(OwnedPage page) : record_(access::makePageRecord(std::move(page))) {}

    PageMemory* get() const { return record_.get(); }
    PageMemory* release() { return record_.release(); }
    PageHandle page() const { return record_->page; }
    ImagePart image() const { return firstImage(page()); }

    template <typename Entry, typename... Arguments>
    Code call(Entry entry, Arguments... arguments)
    {
        return callSync(entry, &status, get(), arguments...);
    }

    // Calls an entry that answers with a new segment.
    template <typename Reply, typename Entry>
    kernel::SegmentPtr<Reply> ask(Entry entry)
    {
        EXPECT_EQ(call(entry), Code::Ok);
        return kernel::SegmentPtr<Reply>{status.valueAs<std::remove_extent_t<Reply>>()};
    }

    LmsStatus status;

private:
    access::PageRecord record_;
};

} // namespace lumaris::imaging

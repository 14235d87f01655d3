// The page-memory record: the form in which a page travels between the content handlers, the object access
// services and the viewer.
//
// It is a kernel segment of its own. It owns one reference to its page, outlives the class object that it
// came from, and ends with LmsFreePageMem. Its builder sets `page` in a value-initialised record:
//
//     auto record = kernel::makeSegment<PageMemory>();
//     *record = PageMemory{.page = page};
#pragma once

#include "pages/page/records.h"
#include "platform/kernel/semaphore.h"

namespace lumaris {

namespace imaging {
class PageView;
}

struct PageMemory {
    u16 size = 78;
    PageHandle page = nullptr;

    // Not 0 only for a page that is not held as a page object, which no handler stores.
    uptr rawPage = 0;
    uptr rawPageFile = 0;

    // These two are the page-image library's own.
    imaging::PageView* view = nullptr; // made by the first display call
    u32 callsUnderWay = 0;

    // Held by whoever works on the page: a store, or a call of the page-image library.
    kernel::OwnedSemaphore lock;

    bool isPageObject() const { return rawPage == 0 && rawPageFile == 0; }
};

} // namespace lumaris

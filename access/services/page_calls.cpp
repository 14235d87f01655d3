// Reading, storing and deleting the pages of an open class object. An entry claims the object and
// the claim travels to the worker, so nothing can come between the checks and the work.

#include "access/services/handlers.h"
#include "access/services/library.h"
#include "access/services/open_objects.h"
#include "outside/imaging/page_image.h"

#include <algorithm>
#include <limits>

namespace lumaris::access {
namespace {

constexpr Service kLmsGetObjPage{{"LmsGetObjPage", traceEntry(1086, 1589)}, 1590, 1591};
constexpr Routine kGetObjPage{"GetObjPage", traceEntry(1090, 1593)};
constexpr u16 kGetDetails = 1087;

constexpr Service kLmsPutObjPage{{"LmsPutObjPage", traceEntry(1121, 1511)}, 1628, 1627};
constexpr Routine kPutObjPage{"PutObjPage", traceEntry(1126, 1626)};
constexpr u16 kPutDetails = 1123;

constexpr Service kLmsDeleteObjPage{{"LmsDeleteObjPage", traceEntry(1080, 1582)}, 1583, 1584};
constexpr Routine kDeleteObjPage{"DeleteObjPage", traceEntry(1083, 1585)};
constexpr u16 kDeleteDetails = 1081;

// A zero wait makes the lock on a page record a mere test. PutObjPage already holds the object's
// claim at that point, and waiting there would hold up the other calls for that object.
constexpr kernel::Milliseconds kOnlyTest = 0;

constexpr Translation<Code> kFreeMemCodes[]{{Code::SystemFailure, Code::PageFreeFailed},
                                            {Code::NoMemory, Code::PageFreeFailed},
                                            {Code::NoThread, Code::PageFreeFailed},
                                            {Code::PageDisplayed, Code::DisplayedPageNotFreed}};
constexpr Translation<Code> kFreeFileCodes[]{{Code::SystemFailure, Code::PageFileFreeFailed},
                                             {Code::NoMemory, Code::PageFileFreeFailed},
                                             {Code::NoThread, Code::PageFileFreeFailed}};

/// Turns kAdjacentPage into a number, and says why there is no such page.
Code resolvePage(const DCBNode& object, u32& page, u16 direction)
{
    if (page != kAdjacentPage)
        return object.hasPage(page) ? Code::Ok : Code::NoSuchPage;
    const bool forward = direction == kNextPage;
    // With 3 pages and page 3 current, forward gives 4, which hasPage refuses, so the answer is
    // NoNextPage. Going back from page 1 gives 0, which is refused too. Without a current page,
    // forward gives 1, while back wraps round to the largest u32, beyond any smaller page count.
    page = forward ? object.ulCurrentPage + 1 : object.ulCurrentPage - 1;
    if (object.hasPage(page))
        return Code::Ok;
    return forward ? Code::NoNextPage : Code::NoPreviousPage;
}

Code GetObjPage(Claim object, PageMemory** ppPage, u32 page, LmsStatus* pStatus)
{
    Call call{kGetObjPage, pStatus};
    const Reply read = callHandler(call, object->bClassId, kGetPageEntry, object->hClsObj, page);
    if (read.done()) {
        *ppPage = read.valueAs<PageMemory>();
        // The current page moves only after a successful read, so a failed step to the next page
        // can be repeated. The number also goes into the status, because the caller may have asked
        // for kAdjacentPage.
        object->ulCurrentPage = page;
        pStatus->ulValue = page;
    }
    return read.code;
}

Code freeStoredPage(Call& call, PageMemory** ppPage)
{
    if (const Code code = callSync(LmsFreePageMem, call.status(), ppPage); code != Code::Ok)
        return call.fail(translate(code, kFreeMemCodes, Code::PageNotFreed), Site{2},
                         {"LmsFreePageMem", code});
    // If the first step has nulled the pointer, no record is left whose file could be freed.
    if (!*ppPage)
        return Code::Ok;
    if (const Code code = callSync(LmsFreePageFile, call.status(), ppPage); code != Code::Ok) {
        return call.fail(translate(code, kFreeFileCodes, Code::PageFileNotFreed), Site{3},
                         {"LmsFreePageFile", code});
    }
    return Code::Ok;
}

Code PutObjPage(Claim object, PageMemory** ppPage, u32 page, u16 putMode, bool freePage, LmsStatus* pStatus)
{
    Call call{kPutObjPage, pStatus};
    kernel::SemaphoreLock record{(*ppPage)->lock, kOnlyTest};
    if (!record) {
        const Code code = record.outcome() == kernel::Error::TimedOut ? Code::PageBusy : Code::SystemFailure;
        return call.fail(code, Site{1}, {"DosFSRamSemRequest", record.outcome()});
    }

    const Reply stored =
        callHandler(call, object->bClassId, kPutPageEntry, object->hClsObj, page, putMode, *ppPage);
    if (!stored.done())
        return stored.code;
    if (putMode == kInsertPage)
        ++object->ulPageCount;
    // The count has grown by now, so a page appended to 3 pages gets number 4. An insert at page 2
    // keeps number 2, and a replacement leaves the count alone.
    const u32 number = page == kAppendPage ? object->ulPageCount : page;
    object->ulCurrentPage = number;

    // The lock lies inside the record, and the free waits for other calls that need it.
    object.release();
    record.unlock();
    if (freePage && freeStoredPage(call, ppPage) != Code::Ok)
        return call.code();
    call.succeed(0, number);
    return call.finish(stored.code);
}

// Deleting pages 3 and 4 (first 3, count 2) leaves current page 2 alone, takes 3 or 4 back to 2,
// and turns 6 into 4. If the range starts at page 1 and holds the current page, the result is 0,
// for none. Comparing the distance from first with count avoids the sum first + count, which could
// overflow.
u32 currentPageAfterDeletion(u32 current, u32 first, u32 count)
{
    if (current < first)
        return current;
    return current - first < count ? first - 1 : current - count;
}

Code DeleteObjPage(Claim object, u32 first, u32 requested, LmsStatus* pStatus)
{
    Call call{kDeleteObjPage, pStatus};
    // With 5 pages, first 4 and a request for 10, the upper bound is 2 and so is the count; a
    // request for 0 deletes one page. std::clamp needs its bounds in order, which holds because
    // LmsDeleteObjPage checked hasPage for the first page under the same claim.
    const u32 count = std::clamp(requested, 1U, object->ulPageCount - first + 1);
    const Reply deleted =
        callHandler(call, object->bClassId, kDeletePageEntry, object->hClsObj, first, count);
    if (deleted.done()) {
        object->ulPageCount -= count;
        object->ulCurrentPage = currentPageAfterDeletion(object->ulCurrentPage, first, count);
        pStatus->ulValue = object->ulCurrentPage;
    }
    return deleted.code;
}

} // namespace

extern "C" Code LmsGetObjPage(ClassObjectHandle hClsObj, PageMemory** ppPage, u32 ulPageNum, u16 usDirection,
                              u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus)
{
    AccessCall call{kLmsGetObjPage, {fOptions, hNotify, usNotifyMsg, pStatus}, traced(ulPageNum)};
    call.traceDetails(kGetDetails, hClsObj, usDirection, ppPage);
    // Cleared before the first way out, so that a refused or failed call leaves a null pointer and
    // not the caller's old one.
    if (ppPage)
        *ppPage = nullptr;
    if (call.refused())
        return call.code();
    if (!ppPage)
        return call.fail(Code::NullPagePointer, Site{1});

    Claim object = openObjects().claim(hClsObj);
    if (!object)
        return call.fail(Code::HandleNotOpen, Site{2});
    // The number is resolved under the claim, since another call could otherwise move the current
    // page in between. ulPageNum is overwritten with the real number for GetObjPage.
    if (const Code code = resolvePage(*object, ulPageNum, usDirection); code != Code::Ok)
        return call.fail(code, Site{3});
    // The move hands the claim to the work itself. ppPage is written there, so it must stay valid
    // until the work has ended.
    return call.run(GetObjPage, std::move(object), ppPage, ulPageNum);
}

extern "C" Code LmsPutObjPage(ClassObjectHandle hClsObj, PageMemory** ppPage, u32 ulPageNum, u16 usPutMode,
                              u16 fFreePage, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                              LmsStatus* pStatus)
{
    AccessCall call{kLmsPutObjPage, {fOptions, hNotify, usNotifyMsg, pStatus}, traced(ulPageNum)};
    call.traceDetails(kPutDetails, usPutMode, fFreePage, hClsObj);
    if (call.refused())
        return call.code();

    Claim object = openObjects().claim(hClsObj);
    if (!object)
        return call.fail(Code::HandleNotOpen, Site{1});
    if (!ppPage)
        return call.fail(Code::NullPagePointer, Site{2});
    if (!*ppPage)
        return call.fail(Code::NullPageRecord, Site{3});
    if (object->bOpenMode != OpenMode::Update)
        return call.fail(Code::NotOpenForUpdate, Site{4});

    const bool inserts = usPutMode == kInsertPage;
    // An insert needs an existing page whose number it takes, or kAppendPage; an object without
    // pages therefore accepts only an append.
    if (!object->hasPage(ulPageNum) && !(inserts && ulPageNum == kAppendPage))
        return call.fail(Code::NoSuchPage, Site{5});
    // One more page would wrap ulPageCount to 0 in PutObjPage.
    if (inserts && object->ulPageCount == std::numeric_limits<u32>::max())
        return call.fail(Code::TooManyPages, Site{6});
    // Put modes other than kInsertPage count as replacing, so PutObjPage sees just these two
    // values.
    return call.run(PutObjPage, std::move(object), ppPage, ulPageNum, inserts ? kInsertPage : kReplacePage,
                    fFreePage != kKeepPage);
}

extern "C" Code LmsDeleteObjPage(ClassObjectHandle hClsObj, u32 ulFirstPage, u32 ulNumPages, u16 fOptions,
                                 NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus)
{
    AccessCall call{kLmsDeleteObjPage, {fOptions, hNotify, usNotifyMsg, pStatus}, traced(ulFirstPage)};
    call.traceDetails(kDeleteDetails, ulNumPages, hClsObj);
    if (call.refused())
        return call.code();

    Claim object = openObjects().claim(hClsObj);
    if (!object)
        return call.fail(Code::HandleNotOpen, Site{1});
    if (object->bOpenMode != OpenMode::Update)
        return call.fail(Code::NotOpenForUpdate, Site{2});
    // Only the first page is checked here; a count that runs past the end is cut short in
    // DeleteObjPage.
    if (!object->hasPage(ulFirstPage))
        return call.fail(Code::NoSuchPage, Site{3});
    return call.run(DeleteObjPage, std::move(object), ulFirstPage, ulNumPages);
}

} // namespace lumaris::access

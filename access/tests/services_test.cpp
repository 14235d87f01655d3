// The class-object services themselves, over a real handler.

#include "platform/kernel/testing.h"
#include "tests/support/documents.h"

#include <deque>
#include <set>
#include <thread>

namespace lumaris::test {
namespace {

class Services : public StoreMachine {
protected:
    // Page n holds sample n, so the pels of a page tell which number it was stored under.
    static HOBJ storePages(u32 count)
    {
        Pages pages;
        for (u32 number = 1; number <= count; ++number)
            pages.push_back(samplePels(number));
        return storeDocument(kTiffClass, pages);
    }
};

/// The tail of an asynchronous call that is answered through a semaphore.
struct Pending {
    static constexpr u16 kOptions = kAsynchronous | kNotifySemaphore;

    // The semaphore starts out set, and the answer clears it. The call keeps the addresses of the
    // semaphore and the status, so a Pending must stay where it is until it is answered.
    Pending() { notice.set(); }
    NotifyHandle handle() { return kernel::SemaphoreHandle{notice}.value(); }

    Code await()
    {
        // Waits a minute at most. If the semaphore is still set then, no answer came, and the
        // status is not looked at.
        notice.wait(60'000);
        return notice.isSet() ? Code::Pending : status.usReturnCode;
    }

    kernel::RamSemaphore notice;
    LmsStatus status;
};

TEST_F(Services, RelativeGetsWalkFromTheCurrentPage)
{
    Document document{storePages(3), OpenMode::Read};
    const auto step = [&](u16 direction) {
        const auto page = document.get(kAdjacentPage, direction);
        EXPECT_TRUE(!page || pelsOf(*page) == samplePels(static_cast<u32>(document.status.ulValue)));
        return page ? document.status.ulValue : toNumber(document.status.usReturnCode);
    };
    // A braced list is evaluated from left to right, so the steps run in the order written. The
    // walk starts before page 1. A step past either end gives 2192 or 2191 and leaves the current
    // page alone: after the second 2192 the next step still goes from 1 to 2.
    const std::vector<uptr> walk{step(kPreviousPage), step(kNextPage), step(kPreviousPage), step(kNextPage),
                                 step(kNextPage),     step(kNextPage), step(kPreviousPage)};
    EXPECT_EQ(walk, (std::vector<uptr>{2192, 1, 2192, 2, 3, 2191, 2}));

    // The pointer starts out non-null, so the null check shows that a failed get clears it.
    PageMemory stale;
    PageMemory* page = &stale;
    EXPECT_EQ(callSync(LmsGetObjPage, &document.status, document.handle, &page, 4U, kNextPage),
              Code::NoSuchPage);
    EXPECT_EQ(page, nullptr);
    EXPECT_EQ(document.insert(samplePels(4)), Code::NotOpenForUpdate);
    EXPECT_EQ(document.remove(1), Code::NotOpenForUpdate);
}

TEST_F(Services, ADeletionIsCutAtTheLastPageAndMovesTheCurrentOne)
{
    struct Case {
        u32 current, first, count, currentAfter, pagesAfter;
    };
    Document document{storePages(10)};
    // With ten pages, deleting five from 8 takes only 8 to 10, and current page 9 falls back to 7.
    // Deleting 2 and 3 moves current page 10 to 8. A count of 0 deletes one page. 2 + 0xFFFFFFFF
    // would wrap to 1 in 32 bits, yet pages 2 to 10 go and one is left.
    for (const Case c : {Case{9, 8, 5, 7, 7}, Case{10, 2, 2, 8, 8}, Case{1, 1, 0, 0, 9}, Case{3, 4, 1, 3, 9},
                         Case{5, 2, 0xFFFFFFFF, 1, 1}, Case{4, 1, 10, 0, 0}}) {
        ASSERT_TRUE(document.get(c.current));
        ASSERT_EQ(document.remove(c.first, c.count), Code::Ok);
        EXPECT_EQ(document.status.ulValue, c.currentAfter);
        EXPECT_EQ(document.readAll().size(), c.pagesAfter);
        // Discarding brings all ten pages back, so each case starts from the same document.
        ASSERT_EQ(document.reopen(kDiscardChanges), Code::Ok);
    }
    EXPECT_EQ(document.remove(11), Code::NoSuchPage);
}

TEST_F(Services, APutChecksItsPageAndFreesItOnlyWhenItIsStored)
{
    Document document{storePages(2)};
    // The raw pointer is released from its owner because a put that succeeds frees the record. The
    // failing puts leave it alone, so one record serves them all.
    PageMemory* page = makePage(samplePels(3)).release();
    const auto put = [&](u32 number, u16 mode) {
        return callSync(LmsPutObjPage, &document.status, document.handle, &page, number, mode, kFreePage);
    };
    // An insert needs an existing page to go before. With two pages, 3 is no such place, and
    // adding at the end takes kAppendPage.
    EXPECT_EQ(put(3, kInsertPage), Code::NoSuchPage);
    EXPECT_EQ(put(0, kReplacePage), Code::NoSuchPage);
    {
        const kernel::SemaphoreLock busy{page->lock};
        // The put comes from a second thread, so that the lock is held by someone else. The join
        // ends it before the lock is released.
        std::thread{[&] { EXPECT_EQ(put(1, kInsertPage), Code::PageBusy); }}.join();
    }
    EXPECT_EQ(put(kAppendPage, kInsertPage), Code::Ok);
    EXPECT_EQ(document.status.ulValue, 3U);
    // The stored page was freed and the caller's pointer cleared, so the same call now finds no
    // record.
    EXPECT_EQ(put(1, kInsertPage), Code::NullPageRecord);
}

TEST_F(Services, ArgumentsAreCheckedBeforeAnyHandlerRuns)
{
    const HOBJ hObj = storePages(0);
    LmsStatus status;
    const auto open = [&](HOBJ object, u8 mode, u8 access) {
        return callSync(LmsOpenClsObj, &status, object, OpenMode{mode}, AccessMode{access}, kOpenShared,
                        u16{0}, kNoCancel);
    };
    EXPECT_EQ(open(0, 0, 2), Code::BadObjectHandle);
    // Access 0 is refused too, as the next call shows, but the open mode is looked at first.
    EXPECT_EQ(open(hObj, 3, 0), Code::BadOpenMode);
    EXPECT_EQ(open(hObj, 2, 0), Code::BadAccessMode);
    EXPECT_EQ(Document{}.create(200), Code::BadContentClass);
    EXPECT_EQ(deleteDocument(hObj + 1), Code::BadObjectHandle);
    EXPECT_EQ(callSync(LmsUncatClsObj, &status, hObj, nullptr, nullptr, kNoCancel), Code::NullTextResult);

    const VolumeEntry volume = defaultVolume();
    // The page count pointer is null in every call, so none of them gets as far as a catalog. The
    // calls below get one argument further each time. A serial of 0 passes with the right name,
    // while a wrong one is refused.
    const auto catalog = [&](const char* name, u32 serial, u16 groupId, const char* path) {
        return callSync(LmsCatalogClsObj, &status, kTiffClass, name, serial, groupId, path, nullptr, u16{1},
                        AccessMode::Normal, kNoCancel, kKeepOpen, nullptr);
    };
    EXPECT_EQ(catalog(volume.szName, 0, 99, "\\A"), Code::BadStorageGroup);
    EXPECT_EQ(catalog(nullptr, 0, 1, "\\A"), Code::NullVolumeName);
    EXPECT_EQ(catalog("ELSEWHERE", 0, 1, "\\A"), Code::BadVolumeName);
    EXPECT_EQ(catalog(volume.szName, volume.ulSerial ^ 1, 1, "\\A"), Code::BadVolumeSerial);
    EXPECT_EQ(catalog(volume.szName, volume.ulSerial, 1, nullptr), Code::NullPath);
    EXPECT_EQ(catalog(volume.szName, 0, 1, std::string(235, 'A').c_str()), Code::BadPath);
    EXPECT_EQ(catalog(volume.szName, 0, 1, "\\A"), Code::NullPageCount);
}

TEST_F(Services, AWorkerThatCannotStartIsAnErrorWithANoticeAndLeavesTheObjectFree)
{
    Document document{storePages(1)};
    kernel::testing::injectFault(
        {.site = kernel::testing::FaultSite::ThreadStart, .process = kernel::currentProcessId()});
    Pending call;
    PageMemory* page = nullptr;
    // The failure comes back twice, as the return value and through the semaphore, so a caller
    // that only waits is not left hanging.
    EXPECT_EQ(LmsGetObjPage(document.handle, &page, 1, kNextPage, Pending::kOptions, call.handle(), 0,
                            &call.status),
              Code::NoThread);
    EXPECT_EQ(call.await(), Code::NoThread);
    // The object must not stay marked as in use by the call that never ran.
    EXPECT_TRUE(document.get(1));
}

TEST_F(Services, ACloseThatRacesPageCallsYieldsOnlyPagesOrHandleNotOpen)
{
    const HOBJ hObj = storePages(4);
    for (int round = 0; round < 20; ++round) {
        Document document{hObj, OpenMode::Read};
        std::atomic<int> pagesRead = 0;
        // Each notice is set again once it has come, so that a second one would show.
        std::array<std::deque<Pending>, 5> calls;
        // Each reader has a deque of its own, so they need no lock. A deque does not move its
        // elements when it grows, which keeps the semaphore and status of earlier calls in place.
        // The count also rises for the last call, the one that fails.
        const auto readUntilClosed = [&](u32 number) {
            for (Code code = Code::Ok; code == Code::Ok; ++pagesRead) {
                Pending& call = calls[number].emplace_back();
                PageMemory* record = nullptr;
                LmsGetObjPage(document.handle, &record, number, kNextPage, Pending::kOptions, call.handle(),
                              0, &call.status);
                code = call.await();
                call.notice.set();
                const access::PageRecord page{record};
                EXPECT_TRUE(page ? code == Code::Ok && pelsOf(*page) == samplePels(number)
                                 : code == Code::HandleNotOpen);
            }
        };
        std::vector<std::jthread> readers;
        for (u32 number = 1; number <= 4; ++number)
            readers.emplace_back(readUntilClosed, number);
        // The number of answered calls to wait for grows with the round, so that the close falls
        // at a different point each time.
        while (pagesRead < round)
            std::this_thread::yield();

        std::deque<Pending>& closes = calls[0];
        closes.resize(2);
        for (Pending& close : closes)
            LmsCloseClsObj(document.handle, kDiscardChanges, Pending::kOptions, close.handle(), 0,
                           &close.status);
        // Either close may win, so the two answers are compared without regard to order.
        EXPECT_EQ((std::multiset{closes[0].await(), closes[1].await()}),
                  (std::multiset{Code::Ok, Code::HandleNotOpen}));
        closes[0].notice.set();
        closes[1].notice.set();
        // Clearing the vector joins the threads. Only then may this thread read their deques.
        readers.clear();
        for (const std::deque<Pending>& made : calls)
            for (const Pending& call : made)
                EXPECT_TRUE(call.notice.isSet()) << "a second notice";
    }
}

} // namespace
} // namespace lumaris::test

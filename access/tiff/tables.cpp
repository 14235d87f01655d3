#include "access/tiff/tables.h"

#include "access/tiff/object_io.h"
#include "access/tiff/shared_table.h"
#include "platform/kernel/scope.h"

#include <new>
#include <string>
#include <unordered_map>
#include <vector>

namespace lumaris::access::tiff {
namespace {

// A semaphore or a table that cannot be had leaves by the first exit, locks that cannot be taken by the
// second.
constexpr u16 kTiffInitExits[]{0, 1882, 1882, 1883};

constexpr u16 kInitPageEntrySegExits[]{0, 0, 1885};

constexpr Routine kTiffInit = routine("TiffInit", 1381, 1881, kTiffInitExits);
constexpr Routine kInitPageEntrySeg = routine("InitPageEntrySeg", 1382, 1884, kInitPageEntrySegExits);
constexpr Routine kGetBothSems{"GetBothSems"};
constexpr Routine kCreateOpenObj{"CreateOpenObj"};
constexpr Routine kGetPageRef{"GetPageRef"};
constexpr Routine kAddNewPage{"AddNewPage"};

constexpr const char* kInUseMarkName = "\\SEM\\LMSTIFF\\init.sem";
constexpr const char* kObjectLockName = "\\SEM\\LMSTIFF\\objects.sem";
constexpr const char* kPageLockName = "\\SEM\\LMSTIFF\\pages.sem";
constexpr const char* kOwnerMarkPrefix = "\\SEM\\LMSTIFF\\owner.";
constexpr const char* kObjectTableName = "\\SHAREMEM\\LMSTIFF\\objects";
constexpr const char* kPageTableName = "\\SHAREMEM\\LMSTIFF\\pages";

constexpr size_t kFewestObjectEntries = 2;
constexpr size_t kMostObjectEntries = 1U << 16;
constexpr size_t kFewestPageEntries = 4;

struct PageEntry {
    bool inUse;
    IfdPlace place;
    u32 next; ///< Means nothing in an object's last page.
};

/// What this process holds from its start-up until its end.
struct Attachment {
    kernel::NamedSemaphore inUseMark;
    kernel::NamedSemaphore objectLock;
    kernel::NamedSemaphore pageLock;
    kernel::NamedSemaphore ownerMark;
    SharedTable<OpenObjectEntry> objects{kFewestObjectEntries, kMostObjectEntries};
    SharedTable<PageEntry> pages{kFewestPageEntries, kMostPages};
};

Attachment& shared()
{
    static kernel::Immortal<Attachment> attachment;
    return *attachment;
}

/// A process id alone proves nothing, because ids are used again. So an owner of entries also holds
/// a name made from its id, and takes that name only after it has swept out its namesake's entries.
std::string ownerMarkName(kernel::ProcessId owner)
{
    return kOwnerMarkPrefix + std::to_string(owner);
}

bool isAlive(kernel::ProcessId owner)
{
    return kernel::NamedSemaphore::open(ownerMarkName(owner)).error() != kernel::Error::NotFound;
}

/// Frees the objects of dead processes, and every page entry that no other object reaches.
void sweep()
{
    const std::span<PageEntry> pages = shared().pages.entries();
    std::vector<bool> reached(pages.size());
    for (OpenObjectEntry& object : shared().objects.entries()) {
        object.inUse = object.inUse && isAlive(object.owner);
        u32 index = object.firstPage;
        for (u32 position = 0; object.inUse && position < object.pageCount; ++position) {
            reached[index] = true;
            index = pages[index].next;
        }
    }
    for (size_t index = 0; index < pages.size(); ++index)
        pages[index].inUse = reached[index];
    shared().pages.shrink();
    shared().objects.shrink();
}

/// The place that holds the index of the page entry at `position`, which may be the page count.
u32& linkTo(OpenObjectEntry& object, u32 position)
{
    const SharedTable<PageEntry>& pages = shared().pages;
    u32* link = &object.firstPage;
    for (; position > 0; --position)
        link = &pages[*link].next;
    return *link;
}

/// The page entries of this process's objects in page order, by the object's place in its table, so
/// that a page is found without a walk along its chain. Only an object's owner changes the chain, and
/// always here, which drops the object's list; the next look-up makes it again.
using PageLists = std::unordered_map<std::ptrdiff_t, std::vector<u32>>;

PageLists& pageLists()
{
    static kernel::Immortal<PageLists> lists;
    return *lists;
}

std::ptrdiff_t placeOf(const OpenObjectEntry& object)
{
    return &object - &shared().objects[0];
}

void forgetPages(const OpenObjectEntry& object)
{
    pageLists().erase(placeOf(object));
}

const std::vector<u32>& pagesOf(const OpenObjectEntry& object)
{
    std::vector<u32>& list = pageLists()[placeOf(object)];
    if (list.size() == object.pageCount)
        return list;
    list.resize(object.pageCount);
    u32 index = object.firstPage;
    for (u32& entry : list) {
        entry = index;
        index = shared().pages[index].next;
    }
    return list;
}

/// The index of the page entry at `position`, which is below the page count. Without the memory for
/// a list it walks, since a writer looks pages up after it has changed the file.
u32 pageAt(OpenObjectEntry& object, u32 position) noexcept
{
    try {
        return pagesOf(object)[position];
    } catch (const std::bad_alloc&) {
        forgetPages(object);
        return linkTo(object, position);
    }
}

Code openSemaphore(Call& call, kernel::NamedSemaphore& semaphore, std::string_view name)
{
    auto opened = kernel::NamedSemaphore::createOrOpen(name);
    if (!opened) {
        const bool tooMany = opened.error() == kernel::Error::TooManyHandles;
        return call.fail(tooMany ? Code::NoLock : Code::SystemFailure, Site{1},
                         {"DosCreateSem", opened.error()});
    }
    semaphore = *std::move(opened);
    return Code::Ok;
}

template <typename Entry>
Code attachTable(Call& call, SharedTable<Entry>& table, std::string_view name)
{
    const kernel::Error error = table.attach(name);
    if (!failed(error))
        return Code::Ok;
    return call.fail(error == kernel::Error::NoMemory ? Code::NoMemory : Code::SystemFailure, Site{2},
                     {"DosAllocSeg", error});
}

/// Makes the table of page entries, or joins the one that the first process made.
Code InitPageEntrySeg(LmsStatus* pStatus)
{
    Call call{kInitPageEntrySeg, pStatus};
    return call.finish(attachTable(call, shared().pages, kPageTableName));
}

} // namespace

Code TiffInit()
{
    LmsStatus status;
    Call call{kTiffInit, &status};
    Attachment& state = shared();
    if (openSemaphore(call, state.inUseMark, kInUseMarkName) != Code::Ok ||
        openSemaphore(call, state.objectLock, kObjectLockName) != Code::Ok ||
        openSemaphore(call, state.pageLock, kPageLockName) != Code::Ok ||
        attachTable(call, state.objects, kObjectTableName) != Code::Ok ||
        InitPageEntrySeg(&status) != Code::Ok) {
        // The table's own frame has logged why.
        call.traceExitAs(kTiffInitExits[2]);
        return call.finish(status.usReturnCode);
    }

    const Tables tables{&status};
    if (!tables)
        return call.fail(Code::SystemFailure, Site{3}, kGetBothSems.name);
    sweep();
    return call.finish(openSemaphore(call, state.ownerMark, ownerMarkName(kernel::currentProcessId())));
}

Tables::Tables(LmsStatus* pStatus) : status_(pStatus), objectLock_(shared().objectLock)
{
    if (objectLock_)
        pageLock_ = kernel::SemaphoreLock{shared().pageLock};
    if (!pageLock_) {
        const kernel::Error error = objectLock_ ? pageLock_.outcome() : objectLock_.outcome();
        Call{kGetBothSems, status_}.fail(Code::SystemFailure, Site{1}, {"DosSemRequest", error});
    } else if (objectLock_.outcome() == kernel::Error::OwnerEnded) {
        sweep();
    }
}

Code Tables::CreateOpenObj(HOBJ hObj, HOBJACC hObjAcc, std::span<const IfdPlace> places)
{
    Call call{kCreateOpenObj, status_};
    SharedTable<OpenObjectEntry>& objects = shared().objects;
    if (const kernel::Error error = objects.reserve(1); failed(error))
        return call.fail(Code::SystemFailure, Site{1}, {"DosReallocSeg", error});
    if (const Code code = reservePages(places.size()); code != Code::Ok)
        return call.passOn(code, Site{2}, kAddNewPage.name);

    OpenObjectEntry& object = objects[objects.nextFree()];
    forgetPages(object);
    object = {.hObjAcc = hObjAcc,
              .owner = kernel::currentProcessId(),
              .hObj = hObj,
              .pageCount = static_cast<u32>(places.size())};

    const SharedTable<PageEntry>& pages = shared().pages;
    u32* link = &object.firstPage;
    u32 index = 0;
    for (const IfdPlace place : places) {
        *link = index = pages.nextFree(index);
        pages[index] = {.inUse = true, .place = place};
        link = &pages[index].next;
    }
    // Set last, so that a process killed in here never leaves an entry with another's id in it.
    std::atomic_ref{object.inUse}.store(true, std::memory_order_release);
    return call.finish(Code::Ok);
}

void Tables::RemoveObjectEntriesFromTable(OpenObjectEntry& object)
{
    DeletePageEntries(object, 0, object.pageCount);
    object.inUse = false;
    shared().objects.shrink();
}

OpenObjectEntry* Tables::GetObjRefViaHOBJACC(HOBJACC hObjAcc) const
{
    const kernel::ProcessId self = kernel::currentProcessId();
    for (OpenObjectEntry& object : shared().objects.entries()) {
        if (object.inUse && object.hObjAcc == hObjAcc && object.owner == self)
            return &object;
    }
    return nullptr;
}

const OpenObjectEntry* Tables::GetObjRefViaHOBJ(HOBJ hObj) const
{
    for (const OpenObjectEntry& object : shared().objects.entries()) {
        if (object.inUse && object.hObj == hObj && isAlive(object.owner))
            return &object;
    }
    return nullptr;
}

IfdPlace* Tables::GetPageRef(OpenObjectEntry& object, u32 position) const
{
    if (position < object.pageCount)
        return &shared().pages[pageAt(object, position)].place;
    Call{kGetPageRef, status_}.fail(Code::FileNotFound, Site{1});
    return nullptr;
}

Code Tables::reservePages(size_t count)
{
    Call call{kAddNewPage, status_};
    const kernel::Error error = shared().pages.reserve(count);
    return failed(error) ? call.fail(Code::SystemFailure, Site{1}, {"DosReallocSeg", error}) : Code::Ok;
}

void Tables::AddNewPage(OpenObjectEntry& object, u32 position, IfdPlace place)
{
    forgetPages(object);
    const u32 index = shared().pages.nextFree();
    u32& link = linkTo(object, position);
    shared().pages[index] = {.inUse = true, .place = place, .next = link};
    link = index;
    ++object.pageCount;
}

void Tables::DeletePageEntries(OpenObjectEntry& object, u32 first, u32 count)
{
    forgetPages(object);
    u32& link = linkTo(object, first);
    for (u32 deleted = 0; deleted < count; ++deleted) {
        PageEntry& entry = shared().pages[link];
        entry.inUse = false;
        link = entry.next;
    }
    object.pageCount -= count;
    shared().pages.shrink();
}

} // namespace lumaris::access::tiff

/*
 * Keeps lists of record pointers with one current position, behind opaque handles. A caller
 * creates a list, locks it, adds, walks, finds or deletes records, and unlocks it. Each call has
 * LLValidate check what it needs of the list before touching it; fetch then serves the calls that
 * give back a record, and deleteCurrent the two that remove one. The list stores only the
 * pointers, so the records stay the caller's to free.
 */
#include "base/utility/linked_list.h"

#include "base/utility/state.h"

#include <algorithm>
#include <cstring>
#include <list>
#include <new>

namespace lumaris {

// A std::list keeps its iterators valid when other records are added or erased, which lets
// `current` be stored from call to call.
struct LLListHeader {
    std::list<void*> records;
    std::list<void*>::iterator current; ///< valid unless the list is empty
    // Stays set between calls, from LLLock to LLUnlock, and is not taken by the single operations.
    kernel::RamSemaphore lock;

    // Both tests need a list that is not empty: on an empty one, atLast would step past the end.
    bool atFirst() const { return current == records.begin(); }
    bool atLast() const { return std::next(current) == records.end(); }
};

namespace {

using utility::internalRoutine;

constexpr Routine kAddRecord = internalRoutine("LLAddRecord", 10016);
constexpr Routine kLock = internalRoutine("LLLock", 10017);
constexpr Routine kUnlock = internalRoutine("LLUnlock", 10018);
constexpr Routine kGetListNode = internalRoutine("LLGetListNode", 10019);
constexpr Routine kBegin = internalRoutine("LLBegin", 10020);
constexpr Routine kCurrentPosition = internalRoutine("LLCurrentPosition", 10021);
constexpr Routine kCurrentRecord = internalRoutine("LLCurrentRecord", 10022);
constexpr Routine kDel = internalRoutine("LLDel", 10023);
constexpr Routine kDelRecNoCheck = internalRoutine("LLDelRecNoCheck", 10024);
constexpr Routine kEnd = internalRoutine("LLEnd", 10025);
constexpr Routine kFindRecord = internalRoutine("LLFindRecord", 10026);
constexpr Routine kNextRecord = internalRoutine("LLNextRecord", 10027);
constexpr Routine kPrevRecord = internalRoutine("LLPrevRecord", 10028);
constexpr Routine kCreate = internalRoutine("LLCreate", 10029);
constexpr Routine kDelRecord = internalRoutine("LLDelRecord", 10047);
constexpr Routine kValidate = internalRoutine("LLValidate", 10048);

/// What a call asks of its list.
struct Needs {
    bool lock;
    bool record;
};

// LLLock has to accept a list that is not locked yet, hence kAnyList. LLNextRecord and
// LLDelRecNoCheck use kRecord, which leaves it to their callers to keep other threads away.
constexpr Needs kAnyList{.lock = false, .record = false};
constexpr Needs kLockedList{.lock = true, .record = false};
constexpr Needs kRecord{.lock = false, .record = true};
constexpr Needs kLockedRecord{.lock = true, .record = true};

/// The list check, which is a routine of its own in the trace. The calls that do without the lock guard
/// only against a null list, and untraced.
Code checkList(ListHandle hList, bool needsLock)
{
    if (!needsLock)
        return hList == nullptr ? Code::NullList : Code::Ok;
    Call check{kValidate, nullptr};
    if (hList == nullptr)
        return check.finish(Code::NullList);
    return check.finish(hList->lock.isSet() ? Code::Ok : Code::ListNotLocked);
}

/// Only the caller logs, naming the check.
Code LLValidate(Call& call, ListHandle hList, Needs needs)
{
    // The checks run from null to lock to empty, and the list is looked into only after an Ok,
    // which proves that the handle is not null. A null list is the one case that is logged; the
    // others just set the code.
    Code code = checkList(hList, needs.lock);
    if (code == Code::NullList)
        return call.fail(code, Site{1}, {kValidate.name, code});
    if (code == Code::Ok && needs.record && hList->records.empty())
        code = Code::ListEmpty;
    return call.finish(code);
}

/// Lets `move` change the position, and gives the record there unless it answers with a code.
template <typename Move>
Code fetch(const Routine& routine, Needs needs, ListHandle hList, void** ppRecord, LmsStatus* pStatus,
           Move move)
{
    Call call{routine, pStatus};
    *ppRecord = nullptr;
    // `move` runs only on a list that has passed the check, and the record is read only after it
    // answers Ok. In every other case the caller's pointer stays null, so ppRecord itself must not
    // be null.
    if (LLValidate(call, hList, needs) == Code::Ok && call.finish(move(*hList, call)) == Code::Ok)
        *ppRecord = *hList->current;
    return call.code();
}

// The position moves to the record behind the deleted one, or to the new last one if there is
// none. In A, B, C, deleting B leaves C current, and deleting C leaves B.
Code deleteCurrent(const Routine& routine, Needs needs, ListHandle hList, LmsStatus* pStatus)
{
    Call call{routine, pStatus};
    if (LLValidate(call, hList, needs) != Code::Ok)
        return call.code();
    hList->current = hList->records.erase(hList->current);
    // An emptied list has nothing to step back to, so its position stays at the end until
    // LLAddRecord sets it.
    if (hList->current == hList->records.end() && !hList->records.empty())
        --hList->current;
    return Code::Ok;
}

} // namespace

Code LLCreate(ListHandle* phList, LmsStatus* pStatus)
{
    Call call{kCreate, pStatus};
    if (phList == nullptr)
        return call.finish(Code::NullListVariable);
    *phList = new (std::nothrow) LLListHeader;
    return *phList != nullptr ? call.finish(Code::Ok) : call.fail(Code::NoMemory, Site{2});
}

// The list must be locked, and the lock goes with it, so no LLUnlock may follow. The caller's
// handle is set to null, but copies of it held elsewhere are not. A null phList counts as a null
// list.
Code LLDel(ListHandle* phList, LmsStatus* pStatus)
{
    Call call{kDel, pStatus};
    if (LLValidate(call, phList != nullptr ? *phList : nullptr, kLockedList) == Code::Ok)
        delete std::exchange(*phList, nullptr);
    return call.code();
}

Code LLLock(ListHandle hList, u32 ulTimeout, LmsStatus* pStatus)
{
    Call call{kLock, pStatus};
    if (LLValidate(call, hList, kAnyList) != Code::Ok)
        return call.code();
    // The kernel's timeout is signed, so larger values are cut: 3,000,000,000 becomes
    // 2,147,483,647 and does not turn negative. Waiting without end has a value of its own and is
    // sorted out first.
    const auto timeout = ulTimeout == kListWaitForEver
                             ? kernel::kForever
                             : static_cast<i32>(std::min<u32>(ulTimeout, INT32_MAX));
    // Whatever makes the request fail, the caller sees ListLockTimeout.
    return call.finish(failed(hList->lock.request(timeout)) ? Code::ListLockTimeout : Code::Ok);
}

Code LLUnlock(ListHandle hList, LmsStatus* pStatus)
{
    Call call{kUnlock, pStatus};
    if (LLValidate(call, hList, kLockedList) == Code::Ok)
        hList->lock.clear();
    return call.code();
}

// Adds at the end and leaves the position where it is, so the new record is not current unless it
// is the first. The pointer is stored without a look at it, but LLFindRecord will read through it.
Code LLAddRecord(ListHandle hList, void* pRecord, LmsStatus* pStatus)
{
    Call call{kAddRecord, pStatus};
    if (LLValidate(call, hList, kLockedList) != Code::Ok)
        return call.code();
    try {
        hList->records.push_back(pRecord);
    } catch (const std::bad_alloc&) {
        // A push_back that throws leaves the list unchanged, so the position is still good.
        return call.fail(Code::NoMemory, Site{2});
    }
    // The first record of an empty list has to become current, because the calls that need a
    // record read the position without testing it.
    if (hList->records.size() == 1)
        hList->current = hList->records.begin();
    return Code::Ok;
}

Code LLBegin(ListHandle hList, void** ppRecord, LmsStatus* pStatus)
{
    return fetch(kBegin, kLockedRecord, hList, ppRecord, pStatus, [](LLListHeader& list, Call&) {
        list.current = list.records.begin();
        return Code::Ok;
    });
}

Code LLEnd(ListHandle hList, void** ppRecord, LmsStatus* pStatus)
{
    return fetch(kEnd, kLockedRecord, hList, ppRecord, pStatus, [](LLListHeader& list, Call&) {
        list.current = std::prev(list.records.end());
        return Code::Ok;
    });
}

// At the last record the position stays and the caller gets a null record with NoNextRecord. A
// full walk is LLBegin and then this call until that code comes.
Code LLNextRecord(ListHandle hList, void** ppRecord, LmsStatus* pStatus)
{
    return fetch(kNextRecord, kRecord, hList, ppRecord, pStatus, [](LLListHeader& list, Call&) {
        if (list.atLast())
            return Code::NoNextRecord;
        ++list.current;
        return Code::Ok;
    });
}

// Stops at the first record in the same way, but checks the lock, which LLNextRecord does not.
Code LLPrevRecord(ListHandle hList, void** ppRecord, LmsStatus* pStatus)
{
    return fetch(kPrevRecord, kLockedRecord, hList, ppRecord, pStatus, [](LLListHeader& list, Call&) {
        if (list.atFirst())
            return Code::NoPreviousRecord;
        --list.current;
        return Code::Ok;
    });
}

Code LLCurrentRecord(ListHandle hList, void** ppRecord, LmsStatus* pStatus)
{
    return fetch(kCurrentRecord, kLockedRecord, hList, ppRecord, pStatus,
                 [](LLListHeader&, Call&) { return Code::Ok; });
}

// The answer is the code itself, so a good call does not end in Ok. A single record is both first
// and last and gives ListAtFirst, which is tested first.
Code LLCurrentPosition(ListHandle hList, LmsStatus* pStatus)
{
    Call call{kCurrentPosition, pStatus};
    if (LLValidate(call, hList, kLockedRecord) != Code::Ok)
        return call.code();
    if (hList->atFirst())
        return call.finish(Code::ListAtFirst);
    return call.finish(hList->atLast() ? Code::ListAtLast : Code::ListInMiddle);
}

// The search starts with the current record itself and runs to the end without wrapping. To find
// the next match, step on with LLNextRecord first, or the same record is found again. After
// RecordNotFound the last record is current.
Code LLFindRecord(ListHandle hList, const void* pKey, i16 cbKey, void** ppRecord, LmsStatus* pStatus)
{
    return fetch(kFindRecord, kLockedRecord, hList, ppRecord, pStatus, [&](LLListHeader& list, Call& call) {
        if (pKey == nullptr)
            return call.fail(Code::NullListKey, Site{2});
        if (cbKey < 1)
            return call.fail(Code::BadListKeyLength, Site{3});
        // The key is compared with the start of the record, so every record searched must have at
        // least cbKey readable bytes.
        while (std::memcmp(*list.current, pKey, static_cast<size_t>(cbKey)) != 0) {
            if (list.atLast())
                return Code::RecordNotFound;
            ++list.current;
        }
        return Code::Ok;
    });
}

Code LLDelRecord(ListHandle hList, LmsStatus* pStatus)
{
    return deleteCurrent(kDelRecord, kLockedRecord, hList, pStatus);
}

// Does without the lock check but still refuses an empty list, which has nothing to erase.
Code LLDelRecNoCheck(ListHandle hList, LmsStatus* pStatus)
{
    return deleteCurrent(kDelRecNoCheck, kRecord, hList, pStatus);
}

// Locks the list, searches it from the beginning and unlocks it only if fUnlock is not 0. With 0
// the caller holds the lock afterwards and must call LLUnlock, even when nothing was found.
Code LLGetListNode(ListHandle hList, const void* pKey, i16 cbKey, void** ppRecord, u16 fUnlock,
                   LmsStatus* pStatus)
{
    Call call{kGetListNode, pStatus};
    *ppRecord = nullptr;
    // Each failure to lock comes out as ListLockTimeout, that of a null list included.
    if (LLLock(hList, kListWaitForEver, pStatus) != Code::Ok)
        return call.finish(Code::ListLockTimeout);

    Code code = LLBegin(hList, ppRecord, pStatus);
    if (code == Code::Ok)
        code = LLFindRecord(hList, pKey, cbKey, ppRecord, pStatus);
    if (fUnlock != 0)
        LLUnlock(hList, pStatus);
    // Comes after LLUnlock, which uses the same status block, so that the result of the search is
    // the code that stays.
    return call.finish(code);
}

} // namespace lumaris

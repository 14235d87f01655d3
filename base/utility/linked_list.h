// Lists of pointers to the caller's records, with a current position and a lock. A list never frees
// a record. Bracket its use with LLLock and LLUnlock: the calls refuse while nobody holds the lock,
// but do not ask who holds it, so it may be released by another thread than the one that took it.
#pragma once

#include "base/status.h"

namespace lumaris {

struct LLListHeader;
using ListHandle = LLListHeader*;

inline constexpr u32 kListWaitForEver = 0xFFFFFFFF;

extern "C" {

Code LLCreate(ListHandle* phList, LmsStatus* pStatus);

/// Deletes a locked list, and its lock with it.
Code LLDel(ListHandle* phList, LmsStatus* pStatus);

Code LLLock(ListHandle hList, u32 ulTimeout, LmsStatus* pStatus);
Code LLUnlock(ListHandle hList, LmsStatus* pStatus);

/// Appends a record. The position moves only in a list that was empty.
Code LLAddRecord(ListHandle hList, void* pRecord, LmsStatus* pStatus);

/// These move the position and give the record there. LLNextRecord does not check the lock.
Code LLBegin(ListHandle hList, void** ppRecord, LmsStatus* pStatus);
Code LLEnd(ListHandle hList, void** ppRecord, LmsStatus* pStatus);
Code LLNextRecord(ListHandle hList, void** ppRecord, LmsStatus* pStatus);
Code LLPrevRecord(ListHandle hList, void** ppRecord, LmsStatus* pStatus);
Code LLCurrentRecord(ListHandle hList, void** ppRecord, LmsStatus* pStatus);

/// Gives ListAtFirst (also for the only record), ListInMiddle or ListAtLast.
Code LLCurrentPosition(ListHandle hList, LmsStatus* pStatus);

/// Searches from the current record on for one that begins with the key's bytes.
Code LLFindRecord(ListHandle hList, const void* pKey, i16 cbKey, void** ppRecord, LmsStatus* pStatus);

/// Removes the current record. The next one becomes current, or at the end the previous one.
Code LLDelRecord(ListHandle hList, LmsStatus* pStatus);
Code LLDelRecNoCheck(ListHandle hList, LmsStatus* pStatus);

/// Locks the list and searches it from the start. Without `fUnlock` the caller keeps the lock,
/// whether or not a record was found.
Code LLGetListNode(ListHandle hList, const void* pKey, i16 cbKey, void** ppRecord, u16 fUnlock,
                   LmsStatus* pStatus);

} // extern "C"

} // namespace lumaris

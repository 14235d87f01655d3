// The TIFF handler's way to the stored file, and to the chain of IFDs in it.
#pragma once

#include "access/handler/stored_object.h"
#include "access/tiff/layout.h"

#include <span>

namespace lumaris::access::tiff {

/// `exitBySite` gives a routine that has more than one way out the exit event of each failure site.
constexpr Routine routine(const char* name, u16 entryEvent, u16 exitEvent,
                          std::span<const u16> exitBySite = {})
{
    return {name, tracedAsInternal(TraceClass::Tiff, entryEvent, exitEvent), nullptr, exitBySite};
}

/// No document has more pages than the page table has room for.
inline constexpr u32 kMostPages = 1U << 22;

// Each of these logs its failure, and passes on only the codes that a caller can act on.

/// Gives the offset of the file's end.
Code SeekObject(StoredObject& object, u32& end, LmsStatus* pStatus);
/// A short read is a failure.
Code ReadObject(StoredObject& object, u64 offset, MutableBytes buffer, LmsStatus* pStatus);
Code WriteObject(StoredObject& object, u64 offset, Bytes bytes, LmsStatus* pStatus);
Code CloseObject(StoredObject& object, u16 closeMode, LmsStatus* pStatus);
Code DeleteObject(HOBJ hObj, LmsStatus* pStatus);

Code ValidateHeader(StoredObject& object, u32& firstIfd, LmsStatus* pStatus);

/// Walks the chain from `firstIfd` to its end.
Code BuildPageTable(StoredObject& object, u32 firstIfd, std::vector<IfdPlace>& pages, LmsStatus* pStatus);

} // namespace lumaris::access::tiff

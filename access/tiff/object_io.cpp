/*
 * Wraps the operations on a stored object in traced routines, and on top of them reads the
 * structure of a TIFF file. ValidateHeader yields the offset of the first IFD, and BuildPageTable
 * follows the chain from there, with BuildPageEntry measuring one IFD at a time. Both work through
 * ReadObject, which turns a short read into a failure, so the parsing code can rely on full
 * buffers. State lives in the caller's object and page list.
 */
#include "access/tiff/object_io.h"

#include <algorithm>
#include <unordered_set>

namespace lumaris::access::tiff {
namespace {

constexpr u16 kSeekObjectExits[]{0, 1947};
// Site 1 is a read that failed, site 2 one that came back short.
constexpr u16 kReadObjectExits[]{0, 1953, 1954};

constexpr Routine kSeekObject = routine("SeekObject", 1446, 1946, kSeekObjectExits);
constexpr Routine kReadObject = routine("ReadObject", 1448, 1970, kReadObjectExits);
constexpr Routine kWriteObject = routine("WriteObject", 1449, 1971);
constexpr Routine kCloseObject = routine("CloseObject", 1450, 1972);
constexpr Routine kDeleteObject = routine("DeleteObject", 1452, 1952);
constexpr Routine kValidateHeader{"ValidateHeader"};
constexpr Routine kBuildPageEntry{"BuildPageEntry"};
constexpr Routine kBuildPageTable{"BuildPageTable"};

// The common ending of routines with a single step, whose failure is therefore site 1.
Code conclude(Call& call, const Reply& reply, CodeSet passed)
{
    return reply.failed() ? reply.report(call, passed, Site{1}) : call.finish(Code::Ok);
}

/// Measures the IFD at `offset`, and moves `offset` on to the next one.
Code BuildPageEntry(StoredObject& object, u32& offset, IfdPlace& place, LmsStatus* pStatus)
{
    Call call{kBuildPageEntry, pStatus};
    std::array<u8, kCountSize> count{};
    if (const Code code = ReadObject(object, offset, count, pStatus); code != Code::Ok)
        return call.passOn(code, Site{1}, kReadObject.name);
    const u32 size = ifdSize(ByteReader{count}.readU16());
    // The size is kept in 16 bits: 5460 entries give 65526 bytes and fit, 5461 give 65538 and are
    // refused.
    if (size > std::numeric_limits<decltype(place.size)>::max())
        return call.fail(Code::SystemFailure, Site{2});
    // Must come before the link is read, as linkOffset works from it. An IFD of 14 entries at
    // offset 8 has size 174 and its link at 178.
    place = {offset, static_cast<u16>(size)};

    std::array<u8, kLinkSize> link{};
    if (const Code code = ReadObject(object, place.linkOffset(), link, pStatus); code != Code::Ok)
        return call.passOn(code, Site{3}, kReadObject.name);
    // Moved on only after both reads have succeeded; until then `offset` still names this IFD.
    offset = ByteReader{link}.readU32();
    return call.finish(Code::Ok);
}

} // namespace

Code SeekObject(StoredObject& object, u32& end, LmsStatus* pStatus)
{
    Call call{kSeekObject, pStatus};
    return conclude(call, object.size(end), kReadCodes);
}

Code ReadObject(StoredObject& object, u64 offset, MutableBytes buffer, LmsStatus* pStatus)
{
    Call call{kReadObject, pStatus};
    // Taken before the read, which shrinks `buffer` to the bytes it got. With 4 wanted and 2 left
    // in the object, the result is EndOfObject.
    const size_t wanted = buffer.size();
    if (const Reply read = object.readUpTo(offset, buffer); read.failed())
        return read.report(call, kReadCodes, Site{1});
    // A read that stops short is a failure of its own.
    if (buffer.size() < wanted)
        return Reply{Code::EndOfObject, "LmsReadObject"}.report(call, kReadCodes, Site{2});
    return call.finish(Code::Ok);
}

Code WriteObject(StoredObject& object, u64 offset, Bytes bytes, LmsStatus* pStatus)
{
    Call call{kWriteObject, pStatus};
    return conclude(call, object.write(offset, bytes), kWriteCodes);
}

Code CloseObject(StoredObject& object, u16 closeMode, LmsStatus* pStatus)
{
    Call call{kCloseObject, pStatus};
    return conclude(call, object.close(closeMode), kCloseCodes);
}

Code DeleteObject(HOBJ hObj, LmsStatus* pStatus)
{
    Call call{kDeleteObject, pStatus};
    return conclude(call, deleteObject(hObj, pStatus), kDeleteCodes);
}

Code ValidateHeader(StoredObject& object, u32& firstIfd, LmsStatus* pStatus)
{
    Call call{kValidateHeader, pStatus};
    std::array<u8, kEmptyFile.size()> header{};
    // A file too short for the header, an empty one too, is no TIFF file, not a read that failed.
    u32 size = 0;
    if (const Code code = SeekObject(object, size, pStatus); code != Code::Ok)
        return call.passOn(code, Site{3}, kSeekObject.name);
    if (size < header.size())
        return call.fail(Code::BadTiffHeader, Site{2});
    if (const Code code = ReadObject(object, 0, header, pStatus); code != Code::Ok)
        return call.passOn(code, Site{1}, kReadObject.name);

    ByteReader reader{header};
    // The first four bytes must equal those of an empty file, so big-endian files, which start
    // with MM, are refused.
    const Bytes signature = reader.readBytes(kFirstLinkOffset);
    if (!std::equal(signature.begin(), signature.end(), kEmptyFile.begin()))
        return call.fail(Code::BadTiffHeader, Site{2});
    // Set only on success. It may be 0, which stands for a document without pages.
    firstIfd = reader.readU32();
    return call.finish(Code::Ok);
}

// Appends one place for each page in chain order, so `pages` should start empty. After a failure
// its last element may not be filled in, and the list must not be used.
Code BuildPageTable(StoredObject& object, u32 firstIfd, std::vector<IfdPlace>& pages, LmsStatus* pStatus)
{
    Call call{kBuildPageTable, pStatus};
    std::unordered_set<u32> visited;
    for (u32 offset = firstIfd; offset != kEndOfChain;) {
        // An offset seen before means that the chain runs in a circle: 8, 200, 8 fails at the
        // third step instead of looping for ever. The limit on pages stops a chain that is merely
        // too long.
        if (!visited.insert(offset).second || pages.size() == kMostPages)
            return call.fail(Code::SystemFailure, Site{1});
        if (const Code code = BuildPageEntry(object, offset, pages.emplace_back(), pStatus); code != Code::Ok)
            return call.passOn(code, Site{2}, kBuildPageEntry.name);
    }
    return call.finish(Code::Ok);
}

} // namespace lumaris::access::tiff

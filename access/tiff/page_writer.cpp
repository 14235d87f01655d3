/*
 * Adds, replaces and unlinks pages by writing new blocks at the file's end and then redirecting
 * one link. Each change first works out its target from the page entries, then writes to the file,
 * and alters the entries only once the link is in place. UpdateObject relies on that order,
 * because it restores a torn link from the entries, which must still describe the old chain. Pages
 * taken out of the chain keep their bytes in the file.
 */
#include "access/tiff/page_writer.h"

namespace lumaris::access::tiff {
namespace {

// Indexed by site. Sites count from 1 here, so the first element only fills the place of 0.
constexpr u16 kBuildIfdPlusExits[]{0, 1920, 1921};
constexpr u16 kAddPageExits[]{0, 1959, 1960, 1961, 1962};
constexpr u16 kUpdateObjectExits[]{0, 1978};

constexpr Routine kBuildIFDPlus = routine("BuildIFDPlus", 1409, 1968, kBuildIfdPlusExits);
constexpr Routine kAddPage = routine("AddTIFFPageToObject", 1458, 1963, kAddPageExits);
constexpr Routine kUpdateObject = routine("UpdateObject", 1478, 1353, kUpdateObjectExits);

/// What a link to `position` holds. The position is at most the page count.
u32 ifdOffsetAt(const Document& document, u32 position)
{
    // There is no entry at the page count, so this case must come before the look-up, whose result
    // is used unchecked.
    if (position == document.entry.pageCount)
        return kEndOfChain;
    return document.tables.GetPageRef(document.entry, position)->offset;
}

Code writeLink(StoredObject& object, u64 at, u32 target, LmsStatus* pStatus)
{
    std::array<u8, kLinkSize> link{};
    ByteWriter{link}.writeU32(target);
    return WriteObject(object, at, link, pStatus);
}

/// Makes the link that leads to `position` lead to the IFD at `target`.
Code UpdateObject(const Document& document, u32 position, u32 target, LmsStatus* pStatus)
{
    Call call{kUpdateObject, pStatus};
    const u64 at = position == 0 ? kFirstLinkOffset
                                 : document.tables.GetPageRef(document.entry, position - 1)->linkOffset();
    const u32 changesBefore = document.object.changes();
    const Code code = writeLink(document.object, at, target, pStatus);
    if (code == Code::Ok)
        return call.finish(code);

    // If the count of changes has not moved, the old link is taken to be intact and is not written
    // again.
    const bool torn = document.object.changes() != changesBefore;
    if (torn && writeLink(document.object, at, ifdOffsetAt(document, position), pStatus) != Code::Ok)
        document.entry.linkDamaged = true;
    return call.passOn(code, Site{1}, "WriteObject");
}

/// Places a block at the file's end, at an even offset, in front of the page at `successor`.
Code BuildIFDPlus(const Document& document, const NormImageDesc& desc, u32 successor, PageBlock& block,
                  u32& at, LmsStatus* pStatus)
{
    Call call{kBuildIFDPlus, pStatus};
    u32 end = 0;
    if (const Code code = SeekObject(document.object, end, pStatus); code != Code::Ok)
        return call.fail(Code::SystemFailure, Site{1}, {"SeekObject", code});
    // TIFF wants an IFD on an even offset: an end of 1001 gives 1002. In 32 bits an end of
    // 4294967295 would wrap to 0.
    const u64 start = u64{end} + end % 2;
    if (start + kBlockSize + desc.dataLength > kLargestObject)
        return call.fail(Code::NoSpace, Site{2});

    at = static_cast<u32>(start);
    block = FillIFDPlus(desc, at, ifdOffsetAt(document, successor));
    return call.finish(Code::Ok);
}

} // namespace

Code AddTIFFPageToObject(const Document& document, u32 position, bool replace, const NormImageDesc& desc,
                         const u8* data, LmsStatus* pStatus)
{
    Call call{kAddPage, pStatus};
    PageBlock block;
    u32 at = 0;
    // Of 3 pages, replacing position 1 links the new page to position 2, while inserting there
    // links it to position 1.
    Code code = BuildIFDPlus(document, desc, replace ? position + 1 : position, block, at, pStatus);
    if (code != Code::Ok)
        return call.passOn(code, Site{1}, kBuildIFDPlus.name);
    // Reserved before anything is written, because AddNewPage needs a free entry and cannot report
    // a failure. A replacement reuses its entry.
    if (!replace && document.tables.reservePages(1) != Code::Ok)
        return call.fail(Code::SystemFailure, Site{2}, "UpdatePageEntries");

    code = WriteObject(document.object, at, block, pStatus);
    if (code == Code::Ok)
        code = WriteObject(document.object, at + kBlockSize, {data, desc.dataLength}, pStatus);
    if (code != Code::Ok)
        return call.fail(Code::SystemFailure, Site{3}, {"WriteObject", code});
    // Until this call nothing in the chain leads to the new block, so a failed write above leaves
    // only unused bytes.
    if (code = UpdateObject(document, position, at, pStatus); code != Code::Ok)
        return call.fail(Code::SystemFailure, Site{4}, {kUpdateObject.name, code});

    const IfdPlace place{at, kBlockIfdSize};
    if (replace)
        *document.tables.GetPageRef(document.entry, position) = place;
    else
        document.tables.AddNewPage(document.entry, position, place);
    return call.finish(Code::Ok);
}

Code unlinkPages(const Document& document, u32 first, u32 count, LmsStatus* pStatus)
{
    // `first + count` must not exceed the page count. Removing 2 of 5 pages from position 1 makes
    // page 0 lead to position 3; removing through the last page writes the end of the chain.
    const Code code = UpdateObject(document, first, ifdOffsetAt(document, first + count), pStatus);
    if (code == Code::Ok)
        document.tables.DeletePageEntries(document.entry, first, count);
    return code;
}

} // namespace lumaris::access::tiff

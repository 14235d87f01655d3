// The entries of QORNMODC that read, store and delete pages.

#include "access/modca-trailer/library.h"
#include "access/modca-trailer/table_io.h"
#include "access/modca/page_codec.h"

namespace lumaris::access::trailer {
namespace {

constexpr Routine kGetPage = routine("ccGetObjectPage", 1224, 1724);
constexpr Routine kPutPage = routine("ccPutObjectPage", 1231, 1731);
constexpr Routine kDeletePage = routine("ccDeleteObjectPage", 1210, 1710);
constexpr Routine kUpdateObject = routine("ModcaUpdateObject", 1233, 1737);
constexpr Routine kUpdateTables = routine("ModcaUpdateTables", 1232, 1838);

// Codes for a failed write of the page itself; one that is not listed becomes SystemFailure in
// ModcaUpdateObject.
constexpr Translation<Code> kPageWriteCodes[]{{Code::CommunicationFailed, Code::UpdateFailed},
                                              {Code::NoMemory, Code::UpdateNoMemory},
                                              {Code::NoSpace, Code::UpdateNoSpace},
                                              {Code::HandleNotOpen, Code::HandleNotOpen},
                                              {Code::InternalFailure, Code::InternalFailure},
                                              {Code::NoThread, Code::NoThread},
                                              {Code::ServicesNotStarted, Code::ServicesNotStarted},
                                              {Code::StoreNotStarted, Code::StoreNotStarted}};

/// For a failure while the tables are rewritten.
Code ModcaMapPageError(Code code)
{
    static constexpr Translation<Code> kTableWriteCodes[]{
        {Code::InternalFailure, Code::UpdateInternalFailure},
        {Code::NoThread, Code::UpdateNoThread},
        {Code::NoMemory, Code::UpdateNoMemory},
        {Code::NoSpace, Code::UpdateNoSpace}};
    return translate(code, kTableWriteCodes, Code::UpdateFailed);
}

/// The frame of a page entry. One that fails after it has begun to write spoils the open, whose
/// tables cannot be believed from then on.
class PageCall : public HandlerCall {
public:
    PageCall(const Routine& routine, ClassObjectHandle handle, LmsStatus* pStatus, TraceData entryData = {})
        : HandlerCall(routine, pStatus, readiness(), entryData), object(handle, pStatus),
          state_(openDocuments().findFor(*this, handle))
    {
        // A spoiled open refuses every later page entry here, before any of them reads the tables.
        if (state_ && state_->spoiled)
            fail(Code::BadTrailer, Site{});
    }

    // Runs when the entry returns and its code is final. A failure before the first change, such
    // as a page number out of range, leaves the open usable.
    ~PageCall()
    {
        if (code() != Code::Ok && object.changes() != 0)
            state_->spoiled = true;
    }

    StoredObject object;

private:
    OpenState* state_;
};

/// One page on its way into the document.
struct Update {
    u32 page; ///< Or kAppendPage.
    bool replaces;
    Bytes bytes;
    ModcaTOCEntry entry; ///< At first that of the page that is replaced, then the new one.
    Tables tables;

    u32 length() const { return static_cast<u32>(bytes.size()); }
    // Ask this before ModcaUpdateTables: afterwards `entry` has the new length, and every
    // replacement would seem to fit.
    bool fitsInPlace() const { return replaces && length() <= entry.length; }
};

// Changes only the tables in memory and leaves in `update.entry` where the page is to be written.
// A page that fits takes the place of the old one; any other goes to the end of the data, either
// under its old number or as a new page.
void ModcaUpdateTables(Update& update)
{
    const Call call{kUpdateTables, nullptr};
    ModcaTrailer& trailer = update.tables.trailer;
    std::vector<ModcaTOCEntry>& toc = update.tables.toc;
    if (update.fitsInPlace()) {
        // A page of 900 bytes in place of one of 1000 leaves 100 dead bytes and asks for a repack;
        // equal lengths change neither. The old length is needed here, so `entry` is replaced
        // afterwards.
        trailer.deadBytes += update.entry.length - update.length();
        trailer.repack |= update.entry.length != update.length();
        // `toc` is not touched, because in this case ccPutObjectPage has read the trailer only.
        // ModcaUpdateObject writes this one entry itself.
        update.entry = {{update.entry.offset, update.length()}, PageState::Replaced};
        return;
    }

    // Taken before `dataEnd` moves: with data ending at 5000, a page of 700 bytes gets offset 5000
    // and the data then ends at 5700.
    const Extent atEnd{trailer.dataEnd, update.length()};
    const bool appends = update.page == kAppendPage;
    trailer.dataEnd += atEnd.length;
    // Only a page appended while the End Document is still pending lies in document order. In
    // every other case the page ends up behind something that should follow it, which only a
    // repack puts right.
    trailer.repack |= !(appends && trailer.edtPending);
    if (update.replaces) {
        // The whole old page becomes dead, and its entry is pointed at the new place. Page count
        // and page numbers stay, so no field is renumbered.
        trailer.deadBytes += update.entry.length;
        update.entry = toc[update.page - 1] = {atEnd, PageState::Replaced};
        return;
    }

    // What followed the last page stays at the document's end, behind a page that is appended.
    if (!trailer.edtPending)
        ModcaRenumberFormatFields(update.tables.fields, appends ? trailer.pageCount : update.page, 1,
                                  Change::Insertion);
    update.entry = {atEnd, PageState::New};
    // The new page takes the given number and pushes the rest back: inserted as 2 of three pages,
    // it makes the old page 2 page 3.
    toc.insert(appends ? toc.end() : toc.begin() + (update.page - 1), update.entry);
    // Raised only now, because the renumbering above needs the old count: for an append to three
    // pages it is given 3.
    ++trailer.pageCount;
}

// The order matters: the size is checked before anything changes, the tables are updated to learn
// the page's place, then the page is written, and the trailer comes last.
Code ModcaUpdateObject(StoredObject& object, Update& update, Scope scope, LmsStatus* pStatus)
{
    Call call{kUpdateObject, pStatus, traced(update.page)};
    const ModcaTrailer& trailer = update.tables.trailer;
    // Computed in 64 bits so that a large page cannot wrap round and pass the limit. A replacement
    // that moves to the end is also charged for a table entry, though the table does not grow.
    const u64 growth = scope == Scope::TrailerOnly ? 0 : u64{update.length()} + kTocEntrySize;
    if (trailer.objectSize() + growth > kLargestObject)
        return call.fail(Code::NoSpace, Site{1});

    ModcaUpdateTables(update);
    // Unless the page fits in place, it is written where the data used to end, so the tables have
    // to be written anew behind it.
    if (const Reply written = object.write(update.entry.offset, update.bytes); written.failed())
        return call.fail(translate(written.code, kPageWriteCodes, Code::SystemFailure), Site{2},
                         written.cause());

    // The data still ends where it did, so the stored table has not moved and one entry can be
    // overwritten. Entries count from 0: page 4 is entry 3.
    if (scope == Scope::TrailerOnly) {
        ByteWriter entry;
        write(entry, update.entry);
        if (const Reply written = object.write(trailer.tocEntryOffset(update.page - 1), entry.bytes());
            written.failed())
            return call.fail(ModcaMapPageError(written.code), Site{3}, written.cause());
    }
    // The page is already written by now, so failures get the codes for an interrupted update.
    if (const Code code = ModcaWriteTrailer(object, scope, update.tables, pStatus); code != Code::Ok)
        return call.fail(ModcaMapPageError(code), Site{4}, {"ModcaWriteTrailer", code});
    return call.finish(Code::Ok);
}

/// The object keeps its size: the room of the deleted entries becomes dead bytes of the data.
void removePages(Tables& tables, u32 first, u32 count)
{
    // Pages are numbered from 1, and the caller must have checked the range. Deleting pages of 300
    // and 500 bytes adds 800 and twice the entry size to the dead bytes.
    ModcaTrailer& trailer = tables.trailer;
    const auto begin = tables.toc.begin() + (first - 1);
    // Has to come before the erase, which destroys the lengths.
    for (const ModcaTOCEntry& entry : std::span{begin, count})
        trailer.deadBytes += entry.length + kTocEntrySize;
    tables.toc.erase(begin, begin + count);

    if (!trailer.edtPending)
        ModcaRenumberFormatFields(tables.fields, first, count, Change::Deletion);
    trailer.pageCount -= count;
    // The table shrinks by as much as the data end moves up, which is what keeps the object's
    // size.
    trailer.dataEnd += count * kTocEntrySize;
    trailer.repack = true;
}

} // namespace

extern "C" Code ccGetObjectPage(ClassObjectHandle hClsObj, u32 ulPageNum, LmsStatus* pStatus)
{
    PageCall call{kGetPage, hClsObj, pStatus, traced(ulPageNum)};
    if (call.refused())
        return call.code();
    ModcaTOCEntry entry;
    if (const Code code = ModcaGetTOCEntry(call.object, ulPageNum, entry, pStatus); code != Code::Ok)
        return call.passOn(code, Site{1}, "ModcaGetTOCEntry");

    // The entry's length sizes the buffer, so the page is read whole in one go and the other
    // tables are not needed.
    Buffer buffer;
    if (buffer.allocate(entry.length, call) != Code::Ok)
        return call.code();
    if (const Reply read = call.object.read(entry.offset, buffer.bytes()); read.failed())
        return read.report(call, kReadCodes, Site{2});

    pages::OwnedPage page;
    u32 used = 0;
    if (decomposePage(call, kDialect, buffer.bytes(), page, used) != Code::Ok)
        return call.code();
    return deliverPage(call, std::move(page));
}

extern "C" Code ccPutObjectPage(ClassObjectHandle hClsObj, u32 ulPageNum, u16 usPutMode, PageMemory* pPage,
                                LmsStatus* pStatus)
{
    PageCall call{kPutPage, hClsObj, pStatus};
    Buffer composed;
    // The page is composed before the document is looked at, so a bad page fails without any
    // change. A refused call does not get as far as composing.
    if (call.refused() || composePage(call, kDialect, *pPage, composed) != Code::Ok)
        return call.code();

    // Every mode but kInsertPage replaces. For an insertion `entry` stays empty, and fitsInPlace()
    // is false.
    Update update{ulPageNum, usPutMode != kInsertPage, composed.bytes()};
    if (update.replaces) {
        if (const Code code = ModcaGetTOCEntry(call.object, ulPageNum, update.entry, pStatus);
            code != Code::Ok)
            return call.passOn(code, Site{1}, "ModcaGetTOCEntry");
    }
    // A page that fits changes one entry and the trailer, so the full tables need not be read or
    // written.
    const Scope scope = update.fitsInPlace() ? Scope::TrailerOnly : Scope::WithTables;
    if (const Code code = ModcaGetTrailer(call.object, scope, update.tables, pStatus); code != Code::Ok)
        return call.passOn(code, Site{2}, "ModcaGetTrailer");
    // To add behind the last page, a caller has to use kAppendPage: with three pages, inserting as
    // page 4 is refused.
    if (ulPageNum > update.tables.trailer.pageCount)
        return call.fail(Code::NoSuchPage, Site{3});
    return call.endWith(ModcaUpdateObject(call.object, update, scope, pStatus), Site{4}, kUpdateObject.name);
}

extern "C" Code ccDeleteObjectPage(ClassObjectHandle hClsObj, u32 ulFirstPage, u32 ulNumPages,
                                   LmsStatus* pStatus)
{
    PageCall call{kDeletePage, hClsObj, pStatus};
    if (call.refused())
        return call.code();
    Tables tables;
    if (const Code code = ModcaGetTrailer(call.object, Scope::WithTables, tables, pStatus); code != Code::Ok)
        return call.passOn(code, Site{1}, "ModcaGetTrailer");
    // The sum is made in 64 bits. A first page of 0 wraps to 4294967295 and is therefore refused,
    // as is a count that would overflow 32 bits.
    if (u64{ulFirstPage - 1} + ulNumPages > tables.trailer.pageCount)
        return call.fail(Code::NoSuchPage, Site{2});

    removePages(tables, ulFirstPage, ulNumPages);
    // No page data is moved or cleared; the deletion consists of writing the changed tables.
    if (const Code code = ModcaWriteTrailer(call.object, Scope::WithTables, tables, pStatus);
        code != Code::Ok)
        return call.fail(ModcaMapPageError(code), Site{3}, {"ModcaWriteTrailer", code});
    return call.succeed();
}

} // namespace lumaris::access::trailer

// The TIFF handler's entries that act on an object as a whole.

#include "access/tiff/object_io.h"
#include "access/tiff/tiff_call.h"

namespace lumaris::access::tiff {
namespace {

// The exit events by failure site. Site 0 is the refusal before any work, or a failed clean-up.
// The catalog has fewer exits than sites: the checks of the file that it took share the last.
using shared_site::kCloseAfterFailure;
using tiff_site::kCloseNew;
using tiff_site::kCommitRefused;
using tiff_site::kDiscardNew;
using tiff_site::kEntry;
using tiff_site::kLocks;
using tiff_site::kNotOpen;

// The exit events by failure site. Site 0 is the refusal of a handler that has not started.
constexpr auto kCatalogExits = exitsBySite({{Site{0}, 1852},
                                            {Site{1}, 1853},
                                            {Site{2}, 1854},
                                            {Site{3}, 1854},
                                            {Site{4}, 1854},
                                            {kEntry, 1854},
                                            {kCloseNew, 1854},
                                            {kDiscardNew, 1854}});
constexpr auto kCreateExits = exitsBySite({{Site{0}, 1856},
                                           {Site{1}, 1857},
                                           {Site{2}, 1858},
                                           {Site{3}, 1859},
                                           {kEntry, 1860},
                                           {kCloseNew, 1861},
                                           {kDiscardNew, 1862}});
// A commit refused for a broken chain, and the close after it, leave by the last exit.
constexpr auto kCloseExits = exitsBySite({{Site{0}, 1865},
                                          {Site{1}, 1866},
                                          {kLocks, 1865},
                                          {kNotOpen, 1865},
                                          {kCommitRefused, 1867},
                                          {kCloseAfterFailure, 1867}});
// By site: the refusal, an object that is still open or tables that cannot be had, and a delete
// that failed.
constexpr u16 kDeleteExits[]{1869, 1870, 1871};
constexpr auto kOpenExits = exitsBySite({{Site{0}, 1887},
                                         {Site{1}, 1888},
                                         {Site{2}, 1889},
                                         {Site{3}, 1890},
                                         {kEntry, 1891},
                                         {kCloseAfterFailure, 1892}});
// Sites 2 to 4 come from reenter, which reports a failed CreateOpenObj as its own site 4 and not
// as kEntry. A site added there needs an exit here.
constexpr auto kReopenExits = exitsBySite({{Site{0}, 1926},
                                           {Site{1}, 1927},
                                           {Site{2}, 1928},
                                           {Site{3}, 1929},
                                           {Site{4}, 1930},
                                           {kLocks, 1931},
                                           {kNotOpen, 1931},
                                           {kCommitRefused, 1932},
                                           {kCloseAfterFailure, 1933}});
// The refusal and a failed release leave by the same event.
constexpr u16 kUncatalogExits[]{1965, 1965};

constexpr Routine kCatalog = routine("ccCatalogClassObject", 1351, 1851, kCatalogExits);
constexpr Routine kCreate = routine("ccCreateClassObject", 1355, 1855, kCreateExits);
constexpr Routine kClose = routine("ccCloseClassObject", 1364, 1864, kCloseExits);
constexpr Routine kDelete = routine("ccDeleteClassObject", 1368, 1868, kDeleteExits);
constexpr Routine kOpen = routine("ccOpenClassObject", 1386, 1886, kOpenExits);
constexpr Routine kReopen = routine("ccReopenClassObject", 1425, 1925, kReopenExits);
constexpr Routine kUncatalog = routine("ccUncatalogClassObject", 1464, 1964, kUncatalogExits);

// These sets go to the report of a failed create, catalog or uncatalog. Each widens a shared set
// by the codes that the entry may meet in addition.
constexpr auto kTiffCreateCodes = with(kCreateCodes, Code::DatabaseFailure);
constexpr auto kTiffCatalogCodes = with(kCatalogCodes, Code::TooManyOpenObjects);
constexpr auto kUncatalogCodes =
    with(kStoreCodes, Code::ObjectBusy, Code::ObjectDeleted, Code::DriveNotReady);
// The one code that reenter names when it passes on a failed header check.
constexpr Code kHeaderCodes[]{Code::BadTiffHeader};

// Makes a new open known to the tables. It is the last step of the open, create and catalog paths
// that keep the object open, and nothing after it can fail. That is why their clean-up closes the
// object but removes no entries; a step that can fail, added after this one, would have to remove
// them too.
Code enter(TiffCall& call, HOBJ hObj, HOBJACC handle, std::span<const IfdPlace> pages)
{
    Tables tables{call.inner()};
    const Code code = tables ? tables.CreateOpenObj(hObj, handle, pages) : Code::SystemFailure;
    return code == Code::Ok ? code : call.failOn(code, tiff_site::kEntry, "CreateOpenObj");
}

/// Undoes a create or a catalog that has failed with the code in `call`.
Code closeNewObject(TiffCall& call, StoredObject& object)
{
    // The failure may have come after the object was closed, so there may be nothing left to
    // close.
    if (object.isOpen()) {
        // Whatever was written belongs to an object that is being given up, so it is not
        // committed.
        if (const Code code = CloseObject(object, kDiscardChanges, call.inner()); code != Code::Ok)
            return call.fail(Code::InternalFailure, tiff_site::kCloseNew, {"CloseObject", code});
    }
    // Ok speaks only of the close. The failure that led here is still in the call, and callers
    // return that one.
    return Code::Ok;
}

// Closes first and deletes second. If the close fails, the delete is not tried and the failed
// close is what the caller hears of.
Code discardNewObject(TiffCall& call, StoredObject& object, HOBJ hObj)
{
    if (closeNewObject(call, object) != Code::Ok)
        return call.code();
    if (const Code code = DeleteObject(hObj, call.inner()); code != Code::Ok)
        return call.fail(Code::InternalFailure, tiff_site::kDiscardNew, {"DeleteObject", code});
    // With the clean-up done, the caller gets the reason why the create failed, not the result of
    // the clean-up.
    return call.code();
}

/// The file was the caller's before the catalog, so only the record made for it goes.
Code abandonCatalogued(TiffCall& call, StoredObject& object, HOBJ hObj)
{
    if (closeNewObject(call, object) != Code::Ok)
        return call.code();
    // Takes the place of DeleteObject in discardNewObject, which would act on the object itself.
    // As there, the record is released only after the close has succeeded.
    if (const Reply released = forgetCatalogued(hObj, call.inner()); released.failed())
        return call.fail(Code::InternalFailure, tiff_site::kDiscardNew, released.cause());
    return call.code();
}

// Checks the header, walks the chain and enters the pages, in that order, since each step uses
// what the one before it found. The caller closes the object if any of them fails.
Code prepareOpened(TiffCall& call, StoredObject& object, HOBJ hObj, std::vector<IfdPlace>& pages)
{
    u32 firstIfd = 0;
    // Every failure here becomes BadTiffHeader, even a read that failed; the code of
    // ValidateHeader goes along as the cause. The catalog path passes that code on instead.
    if (const Code code = ValidateHeader(object, firstIfd, call.inner()); code != Code::Ok)
        return call.fail(Code::BadTiffHeader, Site{2}, {"ValidateHeader", code});
    if (const Code code = BuildPageTable(object, firstIfd, pages, call.inner()); code != Code::Ok)
        return call.failOn(code, Site{3}, "BuildPageTable");
    return enter(call, hObj, object.handle(), pages);
}

Code prepareCreated(TiffCall& call, StoredObject& object, HOBJ hObj, bool keepOpen)
{
    // The eight bytes form a whole document without pages: the signature, then a first link of 0,
    // which ends the chain at once.
    if (const Code code = WriteObject(object, 0, kEmptyFile, call.inner()); code != Code::Ok)
        return call.passOn(code, Site{2}, "WriteObject");
    // The file just written has no pages, so an empty list is entered without reading anything
    // back.
    if (keepOpen)
        return enter(call, hObj, object.handle(), {});
    // An object that is not kept open must be committed here, or the header just written would be
    // lost. If this close fails, the object may still be open, which closeNewObject checks.
    return call.endWith(CloseObject(object, kCommitChanges, call.inner()), Site{3}, "CloseObject");
}

/// A file that is not kept open is accepted on its header alone.
Code prepareCatalogued(TiffCall& call, StoredObject& object, HOBJ hObj, bool keepOpen,
                       std::vector<IfdPlace>& pages)
{
    u32 firstIfd = 0;
    if (const Code code = ValidateHeader(object, firstIfd, call.inner()); code != Code::Ok)
        return call.passOn(code, Site{2}, "ValidateHeader");
    if (!keepOpen) {
        // Cataloguing has only read from the file, so there are no changes to commit.
        const Code code = CloseObject(object, kDiscardChanges, call.inner());
        return code == Code::Ok ? code : call.fail(Code::InternalFailure, Site{3}, {"CloseObject", code});
    }
    if (const Code code = BuildPageTable(object, firstIfd, pages, call.inner()); code != Code::Ok)
        return call.passOn(code, Site{4}, "BuildPageTable");
    return enter(call, hObj, object.handle(), pages);
}

/// Builds the entries of an object anew from its file, whose changes a reopen may have discarded.
Code reenter(TiffCall& call, Tables& tables, StoredObject& object, HOBJ hObj, std::vector<IfdPlace>& pages)
{
    u32 firstIfd = 0;
    if (const Code code = ValidateHeader(object, firstIfd, call.inner()); code != Code::Ok)
        return call.passOn(code, kHeaderCodes, Site{2}, "ValidateHeader");
    // Unlike a first open, which passes the code of BuildPageTable to failOn, a reopen reports any
    // failure of the chain as InternalFailure with that code as the cause.
    if (const Code code = BuildPageTable(object, firstIfd, pages, call.inner()); code != Code::Ok)
        return call.fail(Code::InternalFailure, Site{3}, {"BuildPageTable", code});
    if (const Code code = tables.CreateOpenObj(hObj, object.handle(), pages); code != Code::Ok)
        return call.fail(Code::InternalFailure, Site{4}, {"CreateOpenObj", code});
    return Code::Ok;
}

/// Answers a commit of an open whose chain of pages is broken.
Code refuseCommit(TiffCall& call, Tables& tables, StoredObject& object, OpenObjectEntry& entry)
{
    // The argument is evaluated first, so CommitAbandoned is recorded before the object is given
    // up.
    call.giveUp(object, call.fail(Code::CommitAbandoned, tiff_site::kCommitRefused));
    // The entries go only if the caller is told that the object is closed. Otherwise the handle
    // must still be found by a later call.
    if (call.reportsClosed())
        tables.RemoveObjectEntriesFromTable(entry);
    return call.code();
}

} // namespace

// Opens the stored object, then reads its page chain into the tables. The reply carries the new
// handle in usAux. From then on a failure has to go through abandonOpen, so that the caller is not
// left with an open it was never told about.
extern "C" Code ccOpenClassObject(HOBJ hObj, OpenMode bOpenMode, AccessMode bAccessMode, u16 usOpenOption1,
                                  u16 usOpenOption2, CancelHandle hCancelSem, LmsStatus* pStatus)
{
    TiffCall call{kOpen, pStatus};
    if (call.refused())
        return call.code();
    const Reply opened =
        openObject(hObj, bOpenMode, bAccessMode, usOpenOption1, usOpenOption2, hCancelSem, call.inner());
    if (opened.failed())
        return opened.report(call, kOpenCodes, Site{1});

    StoredObject object{opened.usAux, call.inner()};
    std::vector<IfdPlace> pages;
    if (const Code code = prepareOpened(call, object, hObj, pages); code != Code::Ok)
        return call.abandonOpen(object, code);
    return call.succeed(object.handle(), pages.size());
}

// Reopens under an existing handle and replaces the entries of the old open with ones read from
// the file. Up to the reopen itself a failure can leave the old entries in place; once they are
// removed, a failure gives the object up.
extern "C" Code ccReopenClassObject(ClassObjectHandle hClsObj, OpenMode bOpenMode, u16 usReopenOption1,
                                    u16 usReopenOption2, LmsStatus* pStatus)
{
    TiffCall call{kReopen, pStatus};
    if (call.refused())
        return call.code();
    Tables tables{call.inner()};
    OpenObjectEntry* entry = call.find(tables, hClsObj);
    // A failed lookup has already put its code into the call, so nothing more is reported here.
    if (!entry)
        return call.code();

    StoredObject object{hClsObj, call.inner()};
    // A commit would make a broken chain permanent. Discarding is still allowed, because the pages
    // are then read anew from the file.
    if (entry->linkDamaged && usReopenOption2 != kDiscardChanges)
        return refuseCommit(call, tables, object, *entry);
    if (const Reply reopened = object.reopen(bOpenMode, usReopenOption1, usReopenOption2);
        reopened.failed()) {
        call.failReopen(object, reopened, kReopenCodes, Site{1});
        // A failed reopen may leave the old open as it was, and then its entries are still needed.
        if (call.reportsClosed())
            tables.RemoveObjectEntriesFromTable(*entry);
        return call.code();
    }

    // Copied out first, because the entry is gone after the next statement and reenter still needs
    // the object's number.
    const HOBJ hObj = entry->hObj;
    tables.RemoveObjectEntriesFromTable(*entry);
    std::vector<IfdPlace> pages;
    // No entries need removing on this path: the old ones are gone, and CreateOpenObj is the last
    // step of reenter.
    if (const Code code = reenter(call, tables, object, hObj, pages); code != Code::Ok)
        return call.giveUp(object, code);
    return call.succeed(0, pages.size());
}

// Closes the object and then forgets its entries. An open with a damaged link can only be closed
// by discarding its changes; any other mode ends in refuseCommit.
extern "C" Code ccCloseClassObject(ClassObjectHandle hClsObj, u16 usCloseMode, LmsStatus* pStatus)
{
    TiffCall call{kClose, pStatus};
    if (call.refused())
        return call.code();
    Tables tables{call.inner()};
    OpenObjectEntry* entry = call.find(tables, hClsObj);
    if (!entry)
        return call.code();

    StoredObject object{hClsObj, call.inner()};
    if (entry->linkDamaged && usCloseMode != kDiscardChanges)
        return refuseCommit(call, tables, object, *entry);
    if (const Code code = CloseObject(object, usCloseMode, call.inner()); code != Code::Ok) {
        call.fail(Code::InternalFailure, Site{1}, {"CloseObject", code});
        // A close can fail and still leave the object closed, so its state is noted before
        // deciding about the entries.
        call.noteIfClosed(object);
    }
    // After a failure that leaves the object open the entries stay, so that the caller can try the
    // close again with the same handle.
    if (call.code() == Code::Ok || call.reportsClosed())
        tables.RemoveObjectEntriesFromTable(*entry);
    return call.code();
}

extern "C" Code ccCreateClassObject(u8 bClassId, const char* pszVolName, u32 ulVolSerial, u8 bStgClassId,
                                    u16 usStgGroupId, const char* pszAttrText, AccessMode bAccessMode,
                                    CancelHandle hCancelSem, u16 usKeepOpen, LmsStatus* pStatus)
{
    TiffCall call{kCreate, pStatus};
    if (call.refused())
        return call.code();
    const Reply created = createOpenObject(bClassId, pszVolName, ulVolSerial, bStgClassId, usStgGroupId,
                                           pszAttrText, bAccessMode, hCancelSem, call.inner());
    if (created.failed())
        return created.report(call, kTiffCreateCodes, Site{1});

    StoredObject object{created.usAux, call.inner()};
    const auto hObj = static_cast<HOBJ>(created.ulValue);
    // Only kCloseAgain closes the object; any other value keeps it open.
    const bool keepOpen = usKeepOpen != kCloseAgain;
    // From here on the object exists in the store, so a failure must delete it as well as close
    // it.
    if (prepareCreated(call, object, hObj, keepOpen) != Code::Ok)
        return discardNewObject(call, object, hObj);
    // The object's number is returned in both cases, but the handle is 0 if the object has been
    // closed again.
    return call.succeed(keepOpen ? object.handle() : 0, hObj);
}

// Registers a file that already exists, so a failure takes back the record but leaves the file.
// The page count is set to 0 once the call is accepted; a refused call leaves it untouched.
extern "C" Code ccCatalogClassObject(u8 bClassId, const char* pszVolName, u32 ulVolSerial, u16 usStgGroupId,
                                     const char* pszPath, const char* pszAttrText, u16 usServerValue,
                                     AccessMode bAccessMode, CancelHandle hCancelSem, u16 usKeepOpen,
                                     u32* pulPageCount, LmsStatus* pStatus)
{
    TiffCall call{kCatalog, pStatus};
    if (call.refused())
        return call.code();
    *pulPageCount = 0;
    const Reply catalogued =
        catalogOpenObject(bClassId, pszVolName, ulVolSerial, usStgGroupId, pszPath, pszAttrText,
                          usServerValue, bAccessMode, hCancelSem, usKeepOpen, call.inner());
    if (catalogued.failed())
        return catalogued.report(call, kTiffCatalogCodes, Site{1});

    StoredObject object{catalogued.usAux, call.inner()};
    const auto hObj = static_cast<HOBJ>(catalogued.ulValue);
    const bool keepOpen = usKeepOpen != kCloseAgain;
    // Stays empty if the object is not kept open, as the chain is not walked then. The reported
    // count is 0 in that case, whatever the file holds.
    std::vector<IfdPlace> pages;
    if (prepareCatalogued(call, object, hObj, keepOpen, pages) != Code::Ok)
        return abandonCatalogued(call, object, hObj);
    *pulPageCount = static_cast<u32>(pages.size());
    return call.succeed(keepOpen ? object.handle() : 0, hObj);
}

// Works on the object's record alone: the file is not opened and the table of open objects is not
// consulted.
extern "C" Code ccUncatalogClassObject(HOBJ hObj, char* pTextOut, u32* pulValueOut, CancelHandle,
                                       LmsStatus* pStatus)
{
    TiffCall call{kUncatalog, pStatus};
    if (call.refused())
        return call.code();
    const Reply released = deleteObjectReference(hObj, pTextOut, pulValueOut, call.inner());
    return released.failed() ? released.report(call, kUncatalogCodes, Site{1})
                             : call.succeed(0, released.ulValue);
}

extern "C" Code ccDeleteClassObject(HOBJ hObj, LmsStatus* pStatus)
{
    TiffCall call{kDelete, pStatus};
    if (call.refused())
        return call.code();
    // An object that is still open must not be deleted, and if the tables cannot be had that
    // cannot be ruled out, so both cases fail alike. The Tables lives only as long as this
    // statement and is gone before DeleteObject runs.
    if (const Tables tables{call.inner()}; !tables || tables.GetObjRefViaHOBJ(hObj))
        return call.fail(Code::SystemFailure, Site{1}, "GetObjRefViaHOBJ");
    return call.endWith(DeleteObject(hObj, call.inner()), Site{2}, "DeleteObject");
}

} // namespace lumaris::access::tiff

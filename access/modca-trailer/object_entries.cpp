// The entries of QORNMODC that make and delete documents.

#include "access/modca-trailer/library.h"
#include "access/modca-trailer/parser.h"
#include "access/modca-trailer/table_io.h"
#include "access/modca/object_life.h"
#include "outside/imaging/structured_field.h"

namespace lumaris::access::trailer {
namespace {

constexpr Routine kCreate = routine("ccCreateClassObject", 1191, 1691);
constexpr Routine kBuildObject = routine("ModcaBuildObject", 1192, 1848);
constexpr Routine kBuildTrailerCreate = routine("ModcaBuildTrailerCreate", 1193, 1693);
constexpr Routine kCatalog = routine("ccCatalogClassObject", 1169, 1669);
constexpr Routine kDelete = routine("ccDeleteClassObject", 1207, 1707);
constexpr u16 kCatalogObjectExit = 1688;
constexpr u16 kCatalogHandleExit = 1668;

/// A catalog leaves by three records: the new object, the access handle, and then the code.
class CatalogExit {
public:
    CatalogExit(const Call& call, const LmsStatus* pStatus) : call_(call), status_(pStatus) {}
    CatalogExit(const CatalogExit&) = delete;
    CatalogExit& operator=(const CatalogExit&) = delete;

    // The destructor runs after the return value has been worked out, so it sees the status as the
    // entry leaves it. ccCatalogClassObject declares this object after its call, so it is
    // destroyed first: `call_` is still alive, and both records come before the call's own end.
    ~CatalogExit()
    {
        // A caller may pass no status; a value-initialized one is traced in its place.
        const LmsStatus none{};
        const LmsStatus& status = status_ != nullptr ? *status_ : none;
        call_.trace(kCatalogObjectExit, traced(status.ulValue));
        call_.trace(kCatalogHandleExit, traced(status.usAux));
    }

private:
    const Call& call_;
    const LmsStatus* status_;
};

/// A document that stays open gets its End Document only at the commit, behind its pages.
Code ModcaBuildObject(StoredObject& object, bool keepOpen, LmsStatus* pStatus)
{
    Call call{kBuildObject, pStatus};
    Reply written = object.write(0, modca::kBeginDocumentField);
    // Skipped after a failed first write, so that `written` still holds that failure for the
    // report below.
    if (!written.failed() && !keepOpen)
        written = object.write(modca::kBeginDocumentSize, modca::kEndDocumentField);
    return written.failed() ? written.report(call, kWriteCodes, Site{1}) : call.finish(Code::Ok);
}

// Describes exactly the bytes that ModcaBuildObject writes for the same `keepOpen`; the two must
// change together. Kept open, the document has one field and its End Document is marked as
// pending. Otherwise it has two fields, and `dataEnd` lies behind the second.
Tables ModcaBuildTrailerCreate(bool keepOpen)
{
    const Call call{kBuildTrailerCreate, nullptr};
    Tables tables{{.dataEnd = modca::kBeginDocumentSize, .edtPending = keepOpen}};
    tables.addField(0, modca::kBeginDocumentSize);
    if (!keepOpen) {
        tables.addField(modca::kBeginDocumentSize, modca::kEndDocumentField.size());
        tables.trailer.dataEnd += modca::kEndDocumentField.size();
    }
    return tables;
}

// The data is written first and the tables after it, because the tables' place follows from where
// the data ends.
Code writeEmptyDocument(HandlerCall& call, StoredObject& object, bool keepOpen)
{
    if (const Code code = ModcaBuildObject(object, keepOpen, call.status()); code != Code::Ok)
        return call.passOn(code, Site{2}, kBuildObject.name);
    const Code code =
        ModcaWriteTrailer(object, Scope::WithTables, ModcaBuildTrailerCreate(keepOpen), call.status());
    return call.endWith(code, Site{3}, "ModcaWriteTrailer");
}

// Derives the tables from the data already in the object, writes them behind it and commits.
// Either way out commits: a document that stays open is reopened for exclusive update, any other
// is closed.
Code addTables(HandlerCall& call, StoredObject& object, bool keepOpen, u32& pageCount)
{
    Tables tables;
    if (const Code code = ModcaBuildTrailerCatalog(object, tables, call.status()); code != Code::Ok)
        return call.passOn(code, Site{2}, "ModcaBuildTrailerCatalog");
    if (const Code code = ModcaWriteTrailer(object, Scope::WithTables, tables, call.status());
        code != Code::Ok)
        return call.passOn(code, Site{3}, "ModcaWriteTrailer");
    // Set only once the tables are written, so an earlier failure leaves the caller's count
    // untouched.
    pageCount = tables.trailer.pageCount;

    if (keepOpen) {
        const Reply reopened = object.reopen(OpenMode::Update, kOpenExclusive, kCommitChanges);
        return reopened.failed() ? reopened.report(call, kReopenCodes, Site{4}) : Code::Ok;
    }
    const Reply closed = object.close(kCommitChanges);
    return closed.failed() ? call.fail(Code::InternalFailure, Site{5}, closed.cause()) : Code::Ok;
}

} // namespace

extern "C" Code ccCreateClassObject(u8 bClassId, const char* pszVolName, u32 ulVolSerial, u8 bStgClassId,
                                    u16 usStgGroupId, const char* pszAttrText, AccessMode bAccessMode,
                                    CancelHandle hCancelSem, u16 usKeepOpen, LmsStatus* pStatus)
{
    HandlerCall call{kCreate, pStatus, readiness()};
    if (call.refused())
        return call.code();
    const Reply created = createOpenObject(bClassId, pszVolName, ulVolSerial, bStgClassId, usStgGroupId,
                                           pszAttrText, bAccessMode, hCancelSem, pStatus);
    if (created.failed())
        return created.report(call, kCreateCodes, Site{1});

    // The reply carries two results: `usAux` is the access handle and `ulValue` the new object.
    StoredObject object{created.usAux, pStatus};
    // Every value but kCloseAgain keeps the document open.
    const bool keepOpen = usKeepOpen != kCloseAgain;
    const Code built = writeEmptyDocument(call, object, keepOpen);
    // Only a document that was built completely and stays open is entered in the table, since the
    // page entries look their handle up there. The empty braces stand for the defaults: writable
    // and not spoiled.
    if (built == Code::Ok && keepOpen)
        openDocuments().add(object.handle(), {});
    // Reached after a failed build too: `built` is handed on so that the outcome is settled in one
    // place.
    return concludeCreate(call, kDialect, object, static_cast<HOBJ>(created.ulValue), built, keepOpen);
}

extern "C" Code ccCatalogClassObject(u8 bClassId, const char* pszVolName, u32 ulVolSerial, u16 usStgGroupId,
                                     const char* pszPath, const char* pszAttrText, u16 usServerValue,
                                     AccessMode bAccessMode, CancelHandle hCancelSem, u16 usKeepOpen,
                                     u32* pulPageCount, LmsStatus* pStatus)
{
    HandlerCall call{kCatalog, pStatus, readiness()};
    // Has to stand before the first return, so that a refused call leaves its two records as well.
    const CatalogExit exitRecords{call, pStatus};
    if (call.refused())
        return call.code();
    const Reply catalogued =
        catalogOpenObject(bClassId, pszVolName, ulVolSerial, usStgGroupId, pszPath, pszAttrText,
                          usServerValue, bAccessMode, hCancelSem, usKeepOpen, pStatus);
    if (catalogued.failed())
        return catalogued.report(call, kModcaCatalogCodes, Site{1});

    StoredObject object{catalogued.usAux, pStatus};
    const auto hObj = static_cast<HOBJ>(catalogued.ulValue);
    const bool keepOpen = usKeepOpen != kCloseAgain;
    // By now the object exists in the store, so a failure can't simply be returned as above;
    // abandonCatalog gets the object, its number and the code.
    if (const Code code = addTables(call, object, keepOpen, *pulPageCount); code != Code::Ok)
        return abandonCatalog(call, object, hObj, code);
    // Comes after addTables, which has reopened the object by then, so a failed catalog never
    // enters the table.
    if (keepOpen)
        openDocuments().add(object.handle(), {});
    // A document that was closed again has no handle to give, so 0 is returned in its place; the
    // object's number is returned in both cases.
    return call.succeed(keepOpen ? object.handle() : 0, hObj);
}

extern "C" Code ccDeleteClassObject(HOBJ hObj, LmsStatus* pStatus)
{
    HandlerCall call{kDelete, pStatus, readiness()};
    return call.refused() ? call.code() : deleteDocument(call, hObj);
}

} // namespace lumaris::access::trailer

// The entries of QORNMOD2 that act on a document as a whole.

#include "access/modca-index/pack.h"
#include "access/modca-index/page_list.h"
#include "access/modca/object_life.h"
#include "outside/imaging/structured_field.h"

namespace lumaris::access::indexed {
namespace {

// The exit events by failure site. Site 0 is the refusal before any work.
using shared_site::kCleanUp;
using shared_site::kCloseAfterFailure;
using shared_site::kCompletion;
constexpr auto kReopenExits = exitsBySite({{Site{0}, 18520},
                                           {Site{3}, 18521},
                                           {Site{4}, 18522},
                                           {Site{5}, 18523},
                                           {Site{6}, 18524},
                                           {kCloseAfterFailure, 18525}});
constexpr u16 kCatalogExits[]{18540, 18541, 18542, 18543, 18544};
constexpr u16 kUncatalogExits[]{18580, 18581};
constexpr u16 kCloseExits[]{18600, 0, 0, 18601, 18602};
constexpr auto kOpenExits = exitsBySite(
    {{Site{0}, 18620}, {Site{1}, 18621}, {Site{2}, 18622}, {Site{3}, 18623}, {kCloseAfterFailure, 18624}});
constexpr u16 kDeleteExits[]{18800, 18801};
constexpr auto kCreateExits = exitsBySite(
    {{Site{0}, 18840}, {Site{1}, 18841}, {Site{2}, 18842}, {kCompletion, 18843}, {kCleanUp, 18844}});
constexpr u16 kBuildObjectExits[]{0, 18848};

constexpr Routine kReopen = routine("ccReopenClassObject", 18006, 18526, kReopenExits);
constexpr Routine kCatalog = routine("ccCatalogClassObject", 18011, 18545, kCatalogExits);
constexpr Routine kUncatalog = routine("ccUncatalogClassObject", 18033, 18582, kUncatalogExits);
constexpr Routine kClose = routine("ccCloseClassObject", 18044, 18605, kCloseExits);
constexpr Routine kOpen = routine("ccOpenClassObject", 18061, 18625, kOpenExits, TraceClass::ObjectStore);
constexpr Routine kDelete = routine("ccDeleteClassObject", 18101, 18802, kDeleteExits);
constexpr Routine kCreate = routine("ccCreateClassObject", 18121, 18846, kCreateExits);
constexpr Routine kBuildObject = routine("Modca2BuildObject", 18122, 18849, kBuildObjectExits);

// clang-format off
constexpr u8 kEmptyDocument[]{
    0x00, 0x1D, 0xD3, 0xA8, 0xA8, 0x00, 0x00, 0x00, // Begin Document
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, //   no name
    0x00, 0x00,                                     //   reserved
    0x05, 0x18, 0x01, 0x0C, 0x00,                   //   interchange set
    0x06, 0x01, 0x01, 0x51, 0x01, 0x00,             //   character set 337, code page 256
    0x00, 0x08, 0xD3, 0xA9, 0xA8, 0x00, 0x00, 0x00, // End Document
};
// clang-format on

Code Modca2BuildObject(StoredObject& object, LmsStatus* pStatus)
{
    Call call{kBuildObject, pStatus};
    const Reply written = object.write(0, kEmptyDocument);
    return written.failed() ? written.report(call, kWriteCodes, Site{1}) : call.finish(Code::Ok);
}

Code locatePages(HandlerCall& call, StoredObject& object, HOBJ hObj, CancelHandle cancel,
                 ModcaDocNode& document)
{
    const Code code = ModcaBuildPageLinkList(object, hObj, cancel, document, call.status());
    return call.endWith(code, Site{2}, "ModcaBuildPageLinkList");
}

Code packIfChanged(HandlerCall& call, StoredObject& object, ModcaDocNode& document, DocumentInfo info)
{
    if (info.usStatus == DocumentStatus::Unchanged)
        return Code::Ok;
    return call.endWith(Modca2PackObject(object, document, call.status()), Site{3}, "Modca2PackObject");
}

Code closeDocument(HandlerCall& call, StoredObject& object, ModcaDocNode& document, bool commit)
{
    const DocumentInfo info = document.GetDocumentInfo();
    if (commit && packIfChanged(call, object, document, info) != Code::Ok)
        return call.code();
    const Reply closed = object.close(commit ? kCommitChanges : kDiscardChanges);
    if (!closed.failed())
        return call.succeed();
    call.noteIfClosed(object);
    return call.fail(Code::InternalFailure, Site{4}, closed.cause());
}

/// A discard has left the store's object empty, not even a document: it starts again as it was created.
Code recreateDocument(HandlerCall& call, StoredObject& object, ModcaDocNode& document)
{
    if (call.endWith(Modca2BuildObject(object, call.status()), Site{6}, kBuildObject.name) != Code::Ok)
        return call.giveUp(object, call.code());
    document = {.usStatus = DocumentStatus::Created, .neverCommitted = true};
    return call.succeed(0, 0);
}

/// Without a commit, the changed pages stay in the list but no longer count as changes.
Code reopenDocument(HandlerCall& call, StoredObject& object, ModcaDocNode& document, OpenMode mode,
                    u16 option, u16 closeMode)
{
    const DocumentInfo info = document.GetDocumentInfo();
    const bool commit = closeMode != kDiscardChanges;
    if (commit && packIfChanged(call, object, document, info) != Code::Ok)
        return call.giveUp(object, call.code());
    if (!commit && document.packedSinceCommit)
        return call.giveUp(object, call.fail(Code::CommitAbandoned, Site{4}));

    if (const Reply reopened = object.reopen(mode, option, closeMode); reopened.failed())
        return call.failReopen(object, reopened, kReopenCodes, Site{5});
    if (!commit && document.neverCommitted)
        return recreateDocument(call, object, document);
    document.ResetDocumentStatus(DocumentStatus::Unchanged);
    document.packedSinceCommit = false;
    document.neverCommitted = false;
    return call.succeed(0, info.ulPages);
}

} // namespace

extern "C" Code ccOpenClassObject(HOBJ hObj, OpenMode bOpenMode, AccessMode bAccessMode, u16 usOpenOption1,
                                  u16 usOpenOption2, CancelHandle hCancelSem, LmsStatus* pStatus)
{
    HandlerCall call{kOpen, pStatus, readiness()};
    if (call.refused())
        return call.code();
    const Reply opened =
        openObject(hObj, bOpenMode, bAccessMode, usOpenOption1, usOpenOption2, hCancelSem, pStatus);
    if (opened.failed())
        return opened.report(call, kOpenCodes, Site{1});

    StoredObject object{opened.usAux, pStatus};
    ModcaDocNode document;
    Code code =
        call.endWith(ModcaReadDocumentIndex(object, document, pStatus), Site{3}, "ModcaReadDocumentIndex");
    if (code == Code::NoDocumentIndex)
        code = locatePages(call, object, hObj, hCancelSem, document);
    if (code != Code::Ok)
        return call.abandonOpen(object, code);
    return call.succeed(object.handle(),
                        openDocuments().AddDocumentNode(object.handle(), std::move(document)).ulPages);
}

extern "C" Code ccCloseClassObject(ClassObjectHandle hClsObj, u16 usCloseMode, LmsStatus* pStatus)
{
    HandlerCall call{kClose, pStatus, readiness()};
    ModcaDocNode* document = openDocuments().GetDocumentNode(call, hClsObj);
    if (!document)
        return call.code();

    StoredObject object{hClsObj, pStatus};
    if (closeDocument(call, object, *document, usCloseMode == kCommitChanges) == Code::Ok ||
        call.reportsClosed())
        openDocuments().DeleteDocumentNode(hClsObj);
    return call.code();
}

extern "C" Code ccReopenClassObject(ClassObjectHandle hClsObj, OpenMode bOpenMode, u16 usReopenOption1,
                                    u16 usReopenOption2, LmsStatus* pStatus)
{
    HandlerCall call{kReopen, pStatus, readiness()};
    ModcaDocNode* document = openDocuments().GetDocumentNode(call, hClsObj);
    if (!document)
        return call.code();

    StoredObject object{hClsObj, pStatus};
    reopenDocument(call, object, *document, bOpenMode, usReopenOption1, usReopenOption2);
    if (call.reportsClosed())
        openDocuments().DeleteDocumentNode(hClsObj);
    return call.code();
}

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

    StoredObject object{created.usAux, pStatus};
    const bool keepOpen = usKeepOpen != kCloseAgain;
    const Code built = call.endWith(Modca2BuildObject(object, pStatus), Site{2}, kBuildObject.name);
    if (built == Code::Ok && keepOpen)
        openDocuments().AddDocumentNode(object.handle(),
                                        {.usStatus = DocumentStatus::Created, .neverCommitted = true});
    return concludeCreate(call, kDialect, object, static_cast<HOBJ>(created.ulValue), built, keepOpen);
}

extern "C" Code ccCatalogClassObject(u8 bClassId, const char* pszVolName, u32 ulVolSerial, u16 usStgGroupId,
                                     const char* pszPath, const char* pszAttrText, u16 usServerValue,
                                     AccessMode bAccessMode, CancelHandle hCancelSem, u16 usKeepOpen,
                                     u32* pulPageCount, LmsStatus* pStatus)
{
    HandlerCall call{kCatalog, pStatus, readiness()};
    if (call.refused())
        return call.code();
    const Reply catalogued =
        catalogOpenObject(bClassId, pszVolName, ulVolSerial, usStgGroupId, pszPath, pszAttrText,
                          usServerValue, bAccessMode, hCancelSem, usKeepOpen, pStatus);
    if (catalogued.failed())
        return catalogued.report(call, kModcaCatalogCodes, Site{1});

    StoredObject object{catalogued.usAux, pStatus};
    const auto hObj = static_cast<HOBJ>(catalogued.ulValue);
    ModcaDocNode document;
    if (const Code code = locatePages(call, object, hObj, hCancelSem, document); code != Code::Ok)
        return abandonCatalog(call, object, hObj, code);

    if (usKeepOpen != kCloseAgain) {
        ModcaDocNode& kept = openDocuments().AddDocumentNode(object.handle(), std::move(document));
        *pulPageCount = kept.GetDocumentInfo().ulPages;
        return call.succeed(object.handle(), hObj);
    }
    if (closeDocument(call, object, document, true) != Code::Ok)
        return abandonCatalog(call, object, hObj, Code::InternalFailure);
    return call.succeed(0, hObj);
}

extern "C" Code ccDeleteClassObject(HOBJ hObj, LmsStatus* pStatus)
{
    HandlerCall call{kDelete, pStatus, readiness()};
    return call.refused() ? call.code() : deleteDocument(call, hObj);
}

extern "C" Code ccUncatalogClassObject(HOBJ hObj, char* pTextOut, u32* pulValueOut, CancelHandle,
                                       LmsStatus* pStatus)
{
    HandlerCall call{kUncatalog, pStatus, readiness()};
    if (call.refused())
        return call.code();
    const Reply released = deleteObjectReference(hObj, pTextOut, pulValueOut, pStatus);
    return released.failed() ? released.report(call, kDeleteReferenceCodes, Site{1})
                             : call.succeed(0, released.ulValue);
}

} // namespace lumaris::access::indexed

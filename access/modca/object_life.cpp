/*
 * Carries the closing steps of the create, catalog and delete entries, and the mark that the
 * library is in use. concludeCreate commits the new object or keeps it open, and falls back on
 * cleanUpCreate if the writing or the commit failed. The nested steps open their frames with
 * routines from the Dialect, so that failures are logged under the names of the handler concerned.
 */
#include "access/modca/object_life.h"

#include "platform/kernel/process.h"
#include "platform/kernel/scope.h"
#include "platform/kernel/semaphore.h"

namespace lumaris::access {
namespace {

constexpr const char* kInUseMarkName = "\\SEM\\LMSMODCA\\init.sem";

Reply closeIfOpen(StoredObject& object)
{
    return object.isOpen() ? object.close(kDiscardChanges) : Reply{};
}

Code commitCreated(const Dialect& dialect, StoredObject& object, LmsStatus* pStatus)
{
    Call call{dialect.createCompletion, pStatus};
    const Reply closed = object.close(kCommitChanges);
    return closed.failed() ? call.fail(Code::InternalFailure, Site{1}, closed.cause())
                           : call.finish(Code::Ok);
}

Code cleanUpCreate(const Dialect& dialect, StoredObject& object, HOBJ hObj, LmsStatus* pStatus)
{
    Call call{dialect.cleanUpCreate, pStatus};
    // Closing comes before deleting, and an object that cannot be closed is not deleted. After a
    // failed commit it may or may not still be open.
    if (const Reply closed = closeIfOpen(object); closed.failed())
        return call.fail(Code::InternalFailure, Site{1}, closed.cause());
    const Reply deleted = deleteObject(hObj, pStatus);
    return deleted.failed() ? call.fail(Code::InternalFailure, Site{2}, deleted.cause())
                            : call.finish(Code::Ok);
}

} // namespace

Code markInUse(Call& startup, const Dialect& dialect, bool& first)
{
    auto opened = kernel::NamedSemaphore::createOrOpen(kInUseMarkName);
    if (!opened) {
        const bool tooMany = opened.error() == kernel::Error::TooManyHandles;
        return startup.fail(tooMany ? Code::NoLock : Code::SystemFailure, Site{},
                            {"DosCreateSem", opened.error()});
    }

    // Static, so that the semaphore is held beyond this call, until the exit routine closes it.
    static kernel::Immortal<kernel::NamedSemaphore> mark;
    *mark = *std::move(opened);
    first = mark->created();
    // The routine keeps a reference to the dialect, which must therefore live until the process
    // ends.
    kernel::addExitRoutine([&dialect] {
        const Call call{dialect.exitRoutine, nullptr};
        mark->close();
    });
    return Code::Ok;
}

Code concludeCreate(HandlerCall& call, const Dialect& dialect, StoredObject& object, HOBJ hObj, Code built,
                    bool keepOpen)
{
    Code code = built;
    if (code == Code::Ok && !keepOpen) {
        code = commitCreated(dialect, object, call.status());
        call.endWith(code, shared_site::kCompletion, dialect.createCompletion.name);
    }
    // An object kept open reports its handle. A committed one reports 0 instead, because its
    // handle has been closed.
    if (code == Code::Ok)
        return call.succeed(keepOpen ? object.handle() : 0, hObj);

    // If the undoing succeeds, the caller learns why the create failed; otherwise the failure of
    // the clean-up takes its place.
    const Code undone = cleanUpCreate(dialect, object, hObj, call.status());
    return undone == Code::Ok ? call.finish(code)
                              : call.passOn(undone, shared_site::kCleanUp, dialect.cleanUpCreate.name);
}

Code abandonCatalog(HandlerCall& call, StoredObject& object, HOBJ hObj, Code code)
{
    call.clearResults();
    // A failed close changes the code but does not stop the removal of the record.
    if (const Reply closed = closeIfOpen(object); closed.failed())
        code = call.fail(Code::InternalFailure, Site{}, closed.cause());

    // The file was the caller's before the catalog: only the record made for it goes.
    const Reply deleted = forgetCatalogued(hObj, call.status());
    if (!deleted.failed())
        return call.finish(code);
    // The record is still there, so the caller is told which object it belongs to.
    call.status()->ulValue = hObj;
    return call.fail(Code::CatalogIncomplete, Site{}, deleted.cause());
}

Code deleteDocument(HandlerCall& call, HOBJ hObj)
{
    const Reply deleted = deleteObject(hObj, call.status());
    return deleted.failed() ? deleted.report(call, kDeleteCodes, Site{1}) : call.succeed();
}

} // namespace lumaris::access

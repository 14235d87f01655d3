// The entries of QORNMODC that open a document and that commit it.

#include "access/modca-trailer/library.h"
#include "access/modca-trailer/pack.h"
#include "access/modca-trailer/table_io.h"
#include "outside/imaging/structured_field.h"

namespace lumaris::access::trailer {
namespace {

constexpr Routine kOpen = routine("ccOpenClassObject", 1222, 1722);
constexpr Routine kClose = routine("ccCloseClassObject", 1205, 1705);
constexpr Routine kReopen = routine("ccReopenClassObject", 1264, 1764);

/// A close finishes the document and packs it if need be. A reopen always packs, but leaves a pending
/// End Document pending, so that pages can still be appended in order.
enum class Occasion : u8 { Close, Reopen };

/// Gets the document ready to be committed.
class Finisher {
public:
    Finisher(HandlerCall& call, StoredObject& object) : call_(call), object_(object) {}

    /// CommitAbandoned says that the open must be discarded. After other failures it may be left as it is.
    Code run(OpenState& state, Occasion occasion)
    {
        // An earlier commit left changes that the stored tables do not describe, so this one must
        // not go ahead.
        if (state.spoiled)
            return call_.fail(Code::CommitAbandoned, Site{1});
        if (!state.writable)
            return Code::Ok;
        const Code code = complete(occasion);
        // If End Document was written but the tables then failed, the count has moved on since the
        // last sound point. Later commits are then refused above, until a reopen that discards the
        // changes resets the state.
        state.spoiled = object_.changes() != changesWhenSound_;
        return code;
    }

private:
    Code complete(Occasion occasion)
    {
        if (const Code code = ModcaGetTrailer(object_, Scope::WithTables, tables_, call_.status());
            code != Code::Ok)
            return call_.passOn(code, Site{2}, "ModcaGetTrailer");

        const bool closing = occasion == Occasion::Close;
        const bool needsEdt = closing && tables_.trailer.edtPending;
        const Code ended = needsEdt ? appendEndDocument() : Code::Ok;
        const bool edtAdded = needsEdt && ended == Code::Ok;
        // Without a pack, the tables need writing only if End Document was added. Otherwise
        // `ended` is Ok because nothing was pending, or it is the failure of the append.
        if (closing && !tables_.trailer.repack)
            return edtAdded ? writeTables(Code::Ok) : ended;

        // A pack that succeeds leaves nothing of a failed write, so the commit can go ahead after one.
        const Code packed = ModcaPackObject(object_, tables_, call_.status());
        if (packed == Code::PackInterrupted)
            return call_.fail(Code::CommitAbandoned, Site{3}, {"ModcaPackObject", packed});
        if (isDone(packed)) {
            // Cleared before the tables are written, so that the stored trailer no longer asks for
            // a pack at the next close.
            tables_.trailer.repack = false;
            return writeTables(packed);
        }
        call_.passOn(packed, Site{4}, "ModcaPackObject");
        // The pack failed, but an added End Document has gone over the start of the stored tables,
        // so they are written again. The result is still the pack's code, which keeps the failure
        // visible to the caller.
        return edtAdded ? writeTables(packed) : packed;
    }

    /// It goes over the start of the stored tables, which must then be written anew.
    Code appendEndDocument()
    {
        ModcaTrailer& trailer = tables_.trailer;
        if (const Reply written = object_.write(trailer.dataEnd, modca::kEndDocumentField); written.failed())
            return written.report(call_, kReadCodes, Site{5});
        // This must come before dataEnd moves, because the field begins at the old end. The tables
        // will then start behind the field.
        tables_.addField(trailer.dataEnd, modca::kEndDocumentField.size());
        trailer.dataEnd += modca::kEndDocumentField.size();
        trailer.edtPending = false;
        return Code::Ok;
    }

    // Takes the result so far and hands it back once the tables are written, so that a pack's own
    // code survives. A failed write replaces it.
    Code writeTables(Code outcome)
    {
        if (const Code code = ModcaWriteTrailer(object_, Scope::WithTables, tables_, call_.status());
            code != Code::Ok)
            return call_.passOn(code, Site{6}, "ModcaWriteTrailer");
        changesWhenSound_ = object_.changes();
        return outcome;
    }

    HandlerCall& call_;
    StoredObject& object_;
    Tables tables_;
    // The object's change count when the tables were last written. It stays 0 if writeTables does
    // not succeed, so that a change counted by then marks the open as spoiled.
    u32 changesWhenSound_ = 0;
};

// Without a commit the Finisher does not run, so even a spoiled document can be closed by
// discarding its changes.
Code closeDocument(HandlerCall& call, StoredObject& object, OpenState& state, bool commit)
{
    const Code completed = commit ? Finisher{call, object}.run(state, Occasion::Close) : Code::Ok;
    if (completed == Code::CommitAbandoned)
        return call.giveUp(object, completed);
    // The object is not closed after such a failure, so the program can still close it and discard
    // the changes.
    if (!isDone(completed))
        return call.finish(completed);

    const Reply closed = object.close(commit ? kCommitChanges : kDiscardChanges);
    if (!closed.failed())
        return call.finish(completed);
    call.noteIfClosed(object);
    return closed.report(call, kCloseCodes, Site{7});
}

Code reopenDocument(HandlerCall& call, StoredObject& object, OpenState& state, OpenMode mode, u16 option,
                    u16 closeMode)
{
    // Every mode but kDiscardChanges has the document finished first, whereas a close finishes it
    // only for kCommitChanges.
    const bool commit = closeMode != kDiscardChanges;
    const Code completed = commit ? Finisher{call, object}.run(state, Occasion::Reopen) : Code::Ok;
    if (completed == Code::CommitAbandoned)
        return call.giveUp(object, completed);
    if (!isDone(completed))
        return call.finish(completed);
    if (const Reply reopened = object.reopen(mode, option, closeMode); reopened.failed())
        return call.failReopen(object, reopened, kReopenCodes, Site{7});
    // Set only after the reopen worked, since a failed one does not bring the new mode into force.
    // It replaces the whole state, `spoiled` included: a spoiled document gets this far only if
    // its changes were discarded, as a commit would have been given up above.
    state = {.writable = isWritable(mode)};

    // Counted only now, because the reopen may have discarded pages.
    u32 pageCount = 0;
    if (const Code code = ModcaGetInfo(object, pageCount, call.status()); code != Code::Ok)
        return call.giveUp(object, call.passOn(code, Site{8}, "ModcaGetInfo"));
    // The page count is noted first and the code of the commit comes last, so that the outcome of
    // the pack is what the caller gets.
    call.succeed(0, pageCount);
    return call.finish(completed);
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

    // The reply to a successful open carries the new handle in usAux.
    StoredObject object{opened.usAux, pStatus};
    u32 pageCount = 0;
    // The object is open by now, but the program has not been given its handle and could not close
    // it. So the open is abandoned here, before anything is added to openDocuments.
    if (const Code code = ModcaGetInfo(object, pageCount, pStatus); code != Code::Ok)
        return call.abandonOpen(object, call.passOn(code, Site{2}, "ModcaGetInfo"));
    openDocuments().add(object.handle(), {.writable = isWritable(bOpenMode)});
    return call.succeed(object.handle(), pageCount);
}

extern "C" Code ccCloseClassObject(ClassObjectHandle hClsObj, u16 usCloseMode, LmsStatus* pStatus)
{
    HandlerCall call{kClose, pStatus, readiness()};
    OpenState* state = openDocuments().findFor(call, hClsObj);
    if (!state)
        return call.code();

    StoredObject object{hClsObj, pStatus};
    // The entry also goes if the close failed but the call reports the object closed. In other
    // cases it stays, so that the handle can be used again.
    if (isDone(closeDocument(call, object, *state, usCloseMode == kCommitChanges)) || call.reportsClosed())
        openDocuments().remove(hClsObj);
    return call.code();
}

extern "C" Code ccReopenClassObject(ClassObjectHandle hClsObj, OpenMode bOpenMode, u16 usReopenOption1,
                                    u16 usReopenOption2, LmsStatus* pStatus)
{
    HandlerCall call{kReopen, pStatus, readiness()};
    OpenState* state = openDocuments().findFor(call, hClsObj);
    if (!state)
        return call.code();

    StoredObject object{hClsObj, pStatus};
    // The result is not needed here: the state is updated in place, and a failure alone does not
    // remove the entry.
    reopenDocument(call, object, *state, bOpenMode, usReopenOption1, usReopenOption2);
    if (call.reportsClosed())
        openDocuments().remove(hClsObj);
    return call.code();
}

} // namespace lumaris::access::trailer

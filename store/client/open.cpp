/*
 * Opens and closes stored objects, keeping the server, the process-wide access table and the local
 * file in step. An open asks the server, takes a table entry, stages the object and opens the
 * staged file; if a step fails, the earlier ones are undone. The entry's handle is what callers
 * get, and a close uses it to find the file, the stage and the object again. A close takes the
 * file out first, then drops the entry and last tells the server. OmsWsOOTClientExit closes
 * whatever the table still holds, discarding changes.
 */
#include "store/client/open.h"

#include "store/access.h"
#include "store/client/stage.h"
#include "store/client/startup.h"
#include "store/client/store_call.h"

namespace lumaris {
namespace store {
namespace {

using kernel::Error;

constexpr Routine kOpenWorker{"OpenObject"};
constexpr Routine kOpenFile{"OpenObject_DosOpen"};
constexpr Routine kCloseWorker{"CloseObject"};
constexpr Routine kClientExit{"OmsWsOOTClientExit"};

constexpr Routine kOpenEntry = storeEntry("LmsOpenObject", 113, kOpenWorker.name);
constexpr Routine kOpenEntry2 = storeEntry("LmsOpenObject2", 113, kOpenWorker.name);
constexpr Routine kCloseEntry = storeEntry("LmsCloseObject", 119, kCloseWorker.name);

constexpr int kOpenPasses = 3;
constexpr Cause kNoSuchEntry{"OmsWsOOTGetAccessInfo", Code::HandleNotOpen};

// An error that is not listed becomes SystemFailure, the fallback given to translate.
constexpr Translation<Error> kOpenFailures[] = {
    {Error::NotFound, Code::FileNotFound},
    {Error::PathNotFound, Code::FileNotFound},
    {Error::FileExists, Code::FileNotFound},
    {Error::BadDrive, Code::VolumeNotAvailable},
    {Error::TooManyHandles, Code::TooManyOpenObjects},
    {Error::DiskFull, Code::TooManyOpenObjects},
};

constexpr Translation<Error> kCloseFailures[] = {
    {Error::NotFound, Code::FileNotFound},
    {Error::AccessDenied, Code::ReopenRefused},
    {Error::BadHandle, Code::BadObjectHandle},
};

/// After one of these, closing further objects would only fail in the same way.
constexpr Code kEndsExitWalk[] = {Code::BadObjectHandle, Code::CommunicationFailed, Code::InternalFailure,
                                  Code::DriveNotReady};

/// One try at an open, which keeps track of what there is to undo.
class OpenAttempt {
public:
    // Keeps references to the call and the request, so both must outlive the attempt. It serves
    // for one run, because token, entry and stage are not reset.
    OpenAttempt(Call& call, const OpenRequest& request) : call_(call), request_(request), failure_(call) {}

    Code run()
    {
        // Each step needs what the one before it left, and the chain stops at the first that
        // fails. On success the entry goes into usAux, where OpenObjectWithFile looks for it.
        if (askServer() && takeEntry() && stage() && openFile())
            return call_.succeed(entry_);
        undo();
        // The requests made by undo use the same status block, so it is cleared before the code is
        // set. That code is the one of the step that failed first, even if undo failed as well.
        call_.clearResults();
        return call_.finish(failure_.code());
    }

private:
    LmsStatus* status() const { return call_.status(); }
    // On a reopen the lock belongs to the caller, so neither staging nor ending the stage may give
    // it up.
    u16 lockFlag() const { return request_.isReopen() ? kStageKeepsLock : 0; }

    bool askServer()
    {
        const u16 locker = request_.isReopen() ? kCallerHasLock : kServerLocks;
        const Reply reply = askWhileBusy(kTriesWhileBusy, [&](u16 tryNumber) {
            return ask(status(), ServerFunction::OpenObject, AsHandle{request_.hObj}, request_.openMode,
                       locker, tryNumber, machineNameField());
        });
        if (!failure_.note(reply.code, Site{1}, kRequestName))
            return false;
        // On a reopen the caller's token stays in force; otherwise the server has just locked the
        // record and its token is in ulValue.
        token_ = request_.isReopen() ? request_.reopenToken : reply.ulValue;
        return true;
    }

    bool takeEntry()
    {
        // 0 stands for no entry, so a table that cannot take another one shows up as
        // TooManyOpenObjects.
        entry_ = request_.isReopen() ? request_.reopenedEntry : accessTable().add(request_.hObj).value_or(0);
        return failure_.note(entry_ != 0 ? Code::Ok : Code::TooManyOpenObjects, Site{2},
                             "OmsWsCreateAccessOOTEntry");
    }

    bool stage()
    {
        const auto flags = static_cast<u16>(lockFlag() | (request_.isCopyTarget ? kStageForCopy : 0));
        const StageRequest staging{request_.hObj, flags, token_, request_.openMode, request_.accessMode};
        return failure_.note(stageForOpen(staging, request_.hCancelSem, staged_, status()), Site{3},
                             "OmsWsStageObject");
    }

    bool openFile()
    {
        // Has to come first, because OpenObject_DosOpen gets the path from the table entry and not
        // as an argument.
        accessTable().setStage(entry_, request_.openMode, request_.accessMode, staged_.stageId, staged_.path);
        return failure_.note(OpenObject_DosOpen(entry_, request_.openMode, status()), Site{4},
                             kOpenFile.name);
    }

    // No file needs closing here: opening it is the last step, and one that fails puts no file
    // into the table. With a stage, the token goes to OmsWsEndStage; without one, a lock that the
    // server took for this attempt is released directly. A reopen does not remove its entry, which
    // was there before the attempt.
    void undo()
    {
        if (staged_.stageId != kNoStage)
            failure_.note(OmsWsEndStage(staged_.stageId, lockFlag(), token_, status()), Site{5},
                          "OmsWsEndStage");
        else if (token_ != kNoLockToken && !request_.isReopen())
            failure_.note(unlockRecord(request_.hObj, token_, status()), Site{6}, "OmsWsPutRecord");

        if (request_.isReopen())
            accessTable().setStage(entry_, request_.openMode, request_.accessMode, kNoStage, {});
        else
            accessTable().remove(entry_);
        failure_.note(reportClose(request_.hObj, request_.openMode, status()), Site{7}, kRequestName);
    }

    Call& call_;
    const OpenRequest& request_;
    FirstFailure failure_;
    LockToken token_ = kNoLockToken;
    HOBJACC entry_ = 0;
    Staged staged_;
};

// Adds the file handle in ulValue to what OpenObject delivers. The file still belongs to the
// access table, from which closeObjectFile later takes it.
Code OpenObjectWithFile(const OpenRequest& request, LmsStatus* pStatus)
{
    const Code code = OpenObject(request, pStatus);
    if (code == Code::Ok)
        pStatus->ulValue = accessTable().find(pStatus->usAux).value_or(OpenState{}).file;
    return code;
}

using OpenWorker = Code (*)(const OpenRequest&, LmsStatus*);

Code serveOpen(const Routine& entry, OpenWorker worker, OpenRequest request, u16 usOpenOption1,
               const CallTail& tail)
{
    StoreCall call{entry, tail};
    if (call.refused())
        return call.code();
    if (request.openMode > OpenMode::Update)
        return call.fail(Code::BadOpenMode, Site{1});
    if (!isValid(request.accessMode))
        return call.fail(Code::BadAccessMode, Site{2});
    // Follows the check of the mode, which therefore judges what the caller passed and not the
    // exclusive mode it may turn into.
    request.openMode = withOpenOption(request.openMode, usOpenOption1);
    return call.run(worker, request);
}

} // namespace

// Any option other than kOpenShared makes Read and Update exclusive. Other modes come back
// unchanged.
OpenMode withOpenOption(OpenMode mode, u16 usOpenOption1)
{
    if (usOpenOption1 != kOpenShared && mode == OpenMode::Read)
        return OpenMode::ExclusiveRead;
    if (usOpenOption1 != kOpenShared && mode == OpenMode::Update)
        return OpenMode::ExclusiveUpdate;
    return mode;
}

Code OpenObject(const OpenRequest& request, LmsStatus* pStatus)
{
    Call call{kOpenWorker, pStatus};
    Code code = Code::ObjectBusy;
    // Every pass starts a fresh attempt after the last one was undone. If the server keeps
    // answering ObjectBusy, that makes 3 passes of 20 requests, 60 in all, with 19 pauses of a
    // second in each pass. Any other code ends the loop.
    for (int pass = 0; pass < kOpenPasses && code == Code::ObjectBusy; ++pass)
        code = OpenAttempt{call, request}.run();
    return call.finish(code == Code::OpenModesClash ? Code::OpenConflict : code);
}

Code OpenObject_DosOpen(HOBJACC hObjAcc, OpenMode mode, LmsStatus* pStatus)
{
    Call call{kOpenFile, pStatus};
    const kernel::Access access = isWritable(mode) ? kernel::Access::ReadWrite : kernel::Access::Read;
    auto file = kernel::File::open(accessTable().pathOf(hObjAcc), {.access = access});
    if (!file)
        return call.fail(translate(file.error(), kOpenFailures, Code::SystemFailure), Site{1},
                         {"DosOpen", file.error()});
    accessTable().exchangeFile(hObjAcc, std::move(*file));
    return call.finish(Code::Ok);
}

Code closeObjectFile(Call& call, HOBJACC hObjAcc)
{
    // The file leaves the table before it is closed, so the entry no longer holds it even if
    // closing fails. An entry without a file counts as success.
    kernel::File file = accessTable().exchangeFile(hObjAcc, {});
    const Error error = file ? file.close() : Error::None;
    if (failed(error))
        return call.fail(translate(error, kCloseFailures, Code::SystemFailure), Site{80},
                         {"DosClose", error});
    return Code::Ok;
}

Code reportClose(HOBJ hObj, OpenMode mode, LmsStatus* pStatus)
{
    return ask(pStatus, ServerFunction::CloseObject, AsHandle{hObj}, mode, u16{0}, machineNameField()).code;
}

// Tells an entry without an open file (FileNotFound) from a handle with no entry (HandleNotOpen).
// The failure is already set in the call, so the caller just returns call.code().
std::optional<OpenState> findOpenFile(Call& call, HOBJACC hObjAcc)
{
    const auto open = accessTable().find(hObjAcc);
    if (open && open->file != kernel::kNoHandle)
        return open;
    if (open)
        call.fail(Code::FileNotFound, Site{81});
    else
        call.fail(Code::HandleNotOpen, Site{82}, kNoSuchEntry);
    return std::nullopt;
}

Code lockRecord(HOBJ hObj, LockToken& token, LmsStatus* pStatus)
{
    return OmsWsGetRecord(hObj, nullptr, &token, kRecordLock | kRecordRetry, pStatus);
}

Code unlockRecord(HOBJ hObj, LockToken token, LmsStatus* pStatus)
{
    return OmsWsPutRecord(hObj, kRecordLock, nullptr, token, pStatus);
}

Code CloseObject(HOBJACC hObjAcc, u16 usCloseMode, LmsStatus* pStatus)
{
    Call call{kCloseWorker, pStatus};
    call.clearResults();
    // Every mode but kDiscardChanges commits, and a commit needs an open file. Discarding works
    // without one, so an entry whose file failed to close can still be cleared away that way.
    const bool commits = usCloseMode != kDiscardChanges;
    if (commits && !findOpenFile(call, hObjAcc))
        return call.code();
    const auto open = accessTable().find(hObjAcc);
    if (!open)
        return call.fail(Code::HandleNotOpen, Site{1}, kNoSuchEntry);
    if (closeObjectFile(call, hObjAcc) != Code::Ok)
        return call.code();

    // From here on the handle is gone, even if the server requests below fail and the call returns
    // their code. They use the state found above, since the entry can no longer be looked up.
    accessTable().remove(hObjAcc);
    FirstFailure failure{call};
    // Without a stage nothing is sent. A reopen that failed can leave such an entry, and undo has
    // already reported its close.
    if (open->stageId != kNoStage) {
        failure.note(OmsWsEndStage(open->stageId, commits ? kStageCommit : 0, kNoLockToken, pStatus), Site{2},
                     "OmsWsEndStage");
        failure.note(reportClose(open->hObj, open->openMode, pStatus), Site{3}, kRequestName);
    }
    return call.finish(failure.code());
}

// Gives each object a status of its own, so one failure does not colour the next. A failure is
// logged before the walk decides whether to stop: after HandleNotOpen it goes on, after
// CommunicationFailed the remaining objects stay as they are.
void OmsWsOOTClientExit()
{
    for (const HOBJACC hObjAcc : accessTable().handles()) {
        LmsStatus status;
        const Code code = CloseObject(hObjAcc, kDiscardChanges, &status);
        if (code != Code::Ok)
            Call{kClientExit, &status}.log(Code::InternalFailure, Site{1}, {kCloseWorker.name, code});
        if (contains(kEndsExitWalk, code))
            return;
    }
}

} // namespace store

using namespace store;

Code LmsOpenObject(HOBJ hObj, OpenMode bOpenMode, AccessMode bAccessMode, u16 usOpenOption1,
                   u16 /*usOpenOption2*/, CancelHandle hCancelSem, u16 fOptions, NotifyHandle hNotify,
                   u16 usNotifyMsg, LmsStatus* pStatus)
{
    return serveOpen(kOpenEntry, OpenObject, {hObj, bOpenMode, bAccessMode, hCancelSem}, usOpenOption1,
                     {fOptions, hNotify, usNotifyMsg, pStatus});
}

Code LmsOpenObject2(HOBJ hObj, OpenMode bOpenMode, AccessMode bAccessMode, u16 usOpenOption1,
                    u16 /*usOpenOption2*/, CancelHandle hCancelSem, u16 fOptions, NotifyHandle hNotify,
                    u16 usNotifyMsg, LmsStatus* pStatus)
{
    return serveOpen(kOpenEntry2, OpenObjectWithFile, {hObj, bOpenMode, bAccessMode, hCancelSem},
                     usOpenOption1, {fOptions, hNotify, usNotifyMsg, pStatus});
}

Code LmsCloseObject(HOBJACC hObjAcc, u16 usCloseMode, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                    LmsStatus* pStatus)
{
    StoreCall call{kCloseEntry, {fOptions, hNotify, usNotifyMsg, pStatus}};
    if (call.refused())
        return call.code();
    // Answers a bad handle before the worker is run. CloseObject looks the entry up again, as
    // another thread may have closed it in between.
    if (!accessTable().find(hObjAcc))
        return call.fail(Code::HandleNotOpen, Site{1}, kNoSuchEntry);
    return call.run(CloseObject, hObjAcc, usCloseMode);
}

} // namespace lumaris

/*
 * Gets files for opens from the stager, and ends or aborts stages. stageForOpen goes through
 * OmsWsStageObject, which takes the first step on the calling thread and, if the stager asks for
 * one, a second through ServiceCall; both fill in the same `Staged` by way of takePath. With a
 * cancel semaphore the second step runs while the caller waits, so the caller's frame must outlive
 * it. Of the public entries, LmsStageObject requests a delayed stage and answers its id, and
 * LmsAbortStage uses the same worker as a cancelled open.
 */
#include "store/client/stage.h"

#include "platform/kernel/semaphore.h"
#include "store/client/startup.h"
#include "store/client/store_call.h"
#include "store/staging.h"

namespace lumaris {
namespace store {
namespace {

constexpr Routine internal(const char* name, u16 event)
{
    return {name, tracedAsInternal(TraceClass::ObjectStore, event)};
}

constexpr Routine kAbortStageInternal = internal("OmsWsAbortStage", 303);
constexpr Routine kEndStage = internal("OmsWsEndStage", 304);
constexpr Routine kStageObject = internal("OmsWsStageObject", 305);
constexpr Routine kStageOne = internal("OmsWsImmediateStageOne", 306);
constexpr Routine kStageTwo = internal("OmsWsImmediateStageTwo", 307);
constexpr Routine kJoinPath = internal("JoinPath", 308);
constexpr Routine kAbortStageWorker{"AbortStage"};
constexpr Routine kAwaitStage{"OpenObject"};

constexpr Routine kStageObjectEntry = storeEntry("LmsStageObject", 122, "StageObject");
constexpr Routine kAbortStageEntry = storeEntry("LmsAbortStage", 123, kAbortStageWorker.name);

// For requests whose success has no result to hand over.
Code deliverNothing(Call& call, const Reply& /*reply*/)
{
    return call.succeed();
}

Code deliverStageId(Call& call, const Reply& reply)
{
    return call.succeed(static_cast<StageId>(reply.ulValue));
}

constexpr RequestRoutine kEndStageWorker{{"EndStage"}, StagerFunction::EndStage, deliverNothing};
constexpr RequestRoutine kDelayStageWorker{{"StageObject"}, StagerFunction::DelayStage, deliverStageId};

std::string JoinPath(std::string_view directory, std::string_view name)
{
    const Call call{kJoinPath, nullptr};
    // A backslash is added only when neither side has one: `D:\STAGE` and `A.DOC` give
    // `D:\STAGE\A.DOC`. An empty directory leaves the name as it is.
    const bool needsSlash = !directory.empty() && !directory.ends_with('\\') && !name.starts_with('\\');
    return std::string{directory}.append(needsSlash ? "\\" : "").append(name);
}

Code takePath(Call& call, const StagedFile& file, Staged& staged)
{
    staged.path = JoinPath(file.directory, file.rest);
    // The terminator must fit too, so the longest accepted path has kObjectPathSize - 1
    // characters. A longer one counts as a bad reply.
    if (staged.path.size() >= kObjectPathSize)
        return failReplyData(call, Site{3});
    return call.succeed(staged.stageId);
}

/// `unfinished` is the stager's reply when a second step is needed.
Code OmsWsImmediateStageOne(const StageRequest& request, Staged& staged,
                            std::optional<StageOneReply>& unfinished, LmsStatus* pStatus)
{
    Call call{kStageOne, pStatus};
    const Reply reply = ask(pStatus, StagerFunction::StageOne, AsHandle{request.hObj}, request.flags,
                            request.token, request.openMode, machineNameField());
    if (reply.failed())
        return failRequest(call, reply, Site{1});
    const auto begun = decoded<StageOneReply>(reply.data);
    if (!begun || begun->stageId == kNoStage)
        return failReplyData(call, Site{2});

    // Stored before the path is judged, so that the caller knows the stage even when a later step
    // fails.
    staged.stageId = begun->stageId;
    if (reply.usAux != kSecondStepNeeded)
        return takePath(call, begun->file, staged);
    // Left empty when the first step was enough; OmsWsStageObject decides by this whether to go
    // on.
    unfinished = begun;
    return call.succeed(staged.stageId);
}

// `staged` is a pointer because this may run on another thread and write to the caller's object,
// which must live until the notice is given.
Code OmsWsImmediateStageTwo(const StageRequest& request, const StageOneReply& begun, Staged* staged,
                            LmsStatus* pStatus)
{
    Call call{kStageTwo, pStatus};
    const Reply reply =
        ask(pStatus, StagerFunction::StageTwo, begun.stageId, request.flags, request.token, request.openMode,
            request.accessMode, begun.firstForStepTwo, begun.secondForStepTwo);
    // These two are expected outcomes and go back as plain codes. stageForOpen turns StageAborted
    // into Cancelled.
    if (reply.code == Code::StageAborted || reply.code == Code::NoSpace)
        return call.finish(reply.code);
    if (reply.failed())
        return failRequest(call, reply, Site{1});
    const auto file = decoded<StagedFile>(reply.data);
    return file ? takePath(call, *file, *staged) : failReplyData(call, Site{2});
}

/// Only the second step runs on a worker's thread. The stage id is known when this returns.
Code OmsWsStageObject(const StageRequest& request, Staged& staged, const CallTail& tail)
{
    // Each way out has to end through this call, since stageForOpen waits for the notice in `tail`
    // even when the first step fails.
    ServiceCall call{kStageObject, tail};
    std::optional<StageOneReply> unfinished;
    if (const Code code = OmsWsImmediateStageOne(request, staged, unfinished, call.status());
        code != Code::Ok)
        return call.passOn(code, Site{1}, kStageOne.name);
    if (!unfinished)
        return call.succeed(staged.stageId);
    return call.run(OmsWsImmediateStageTwo, request, *unfinished, &staged);
}

Code AbortStage(StageId stageId, LmsStatus* pStatus)
{
    Call call{kAbortStageWorker, pStatus};
    const Reply reply = ask(pStatus, StagerFunction::AbortStage, stageId);
    // The stage may have finished before the abort arrives, so NothingToAbort counts as success.
    if (reply.failed() && reply.code != Code::NothingToAbort)
        return failRequest(call, reply, Site{1});
    return call.succeed();
}

// The same abort under a routine that is traced as internal.
Code OmsWsAbortStage(StageId stageId, LmsStatus* pStatus)
{
    Call call{kAbortStageInternal, pStatus};
    return call.finish(AbortStage(stageId, pStatus));
}

} // namespace

Code stageForOpen(const StageRequest& request, CancelHandle hCancelSem, Staged& staged, LmsStatus* pStatus)
{
    // Without a cancel semaphore nothing has to be watched, so the stage runs without
    // kAsynchronous and writes straight to the caller's status.
    if (hCancelSem == kNoCancel)
        return OmsWsStageObject(request, staged, {.pStatus = pStatus});

    Call call{kAwaitStage, pStatus};
    // The semaphore is set while the stage runs, and the notice clears it. The stage gets a status
    // of its own, because this thread may use `pStatus` for an abort at the same time. The
    // returned code is not needed, as the outcome is read from `staging`.
    kernel::RamSemaphore running;
    running.set();
    LmsStatus staging = chainedTo(*pStatus);
    const NotifyHandle notice = kernel::SemaphoreHandle{running}.value();
    OmsWsStageObject(request, staged, {kAsynchronous | kNotifySemaphore, notice, 0, &staging});

    kernel::Error waited = kernel::Error::None;
    // If the stage has already finished there is nothing to wait for. Otherwise the wait ends when
    // either semaphore is cleared.
    if (running.isSet())
        waited = kernel::waitForAny({running, kernel::SemaphoreHandle::fromValue(hCancelSem)}).error();
    // Still set means that the cancel came first or the wait failed, and both give up the stage. A
    // failed abort is only logged, because the worker must be awaited in any case.
    if (running.isSet()) {
        if (const Code code = OmsWsAbortStage(staged.stageId, pStatus); code != Code::Ok)
            call.log(code, Site{20}, {kAbortStageInternal.name, code});
    }
    // Whatever happened, the worker writes to this frame until it has given its notice.
    running.wait();

    // Copied only when there is one, so that an entry already in the caller's status is not wiped
    // out.
    if (staging.ulLogEntry != 0)
        pStatus->ulLogEntry = staging.ulLogEntry;
    // A failed wait decides the result, even if the stage completed in the meantime.
    if (failed(waited))
        return call.fail(Code::SystemFailure, Site{21}, {"DosMuxSemWait", waited});
    // A cancel that comes too late changes nothing: if the stage finished with Ok before the abort
    // reached it, the open gets Ok and its file.
    return call.finish(staging.usReturnCode == Code::StageAborted ? Code::Cancelled : staging.usReturnCode);
}

// The flags say how the stage ends; a reopen, for example, passes kStageKeepsLock, and adds
// kStageCommit unless changes are discarded.
Code OmsWsEndStage(StageId stageId, u16 flags, LockToken token, LmsStatus* pStatus)
{
    Call call{kEndStage, pStatus};
    return call.finish(kEndStageWorker(pStatus, stageId, flags, token));
}

} // namespace store

using namespace store;

// Answers with a stage id rather than a path. That id is what LmsAbortStage takes.
Code LmsStageObject(HOBJ hObj, AccessMode bAccessMode, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                    LmsStatus* pStatus)
{
    StoreCall call{kStageObjectEntry, {fOptions, hNotify, usNotifyMsg, pStatus}};
    if (call.refused())
        return call.code();
    if (hObj == 0)
        return call.fail(Code::BadObjectHandle, Site{1});
    if (!isValid(bAccessMode))
        return call.fail(Code::BadAccessMode, Site{2});
    // `send` takes a request with its own delivery, here deliverStageId, where `run` takes a
    // worker function.
    return call.send(kDelayStageWorker, AsHandle{hObj}, bAccessMode);
}

Code LmsAbortStage(u16 usStageId, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus)
{
    StoreCall call{kAbortStageEntry, {fOptions, hNotify, usNotifyMsg, pStatus}};
    if (call.refused())
        return call.code();
    // kNoStage names no stage, so it is refused before the stager is asked.
    if (usStageId == kNoStage)
        return call.fail(Code::BadStageId, Site{1});
    return call.run(AbortStage, usStageId);
}

} // namespace lumaris

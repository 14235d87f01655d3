#include "store/access.h"
#include "store/client/open.h"
#include "store/client/stage.h"
#include "store/client/store_call.h"

namespace lumaris {

using namespace store;

namespace {

constexpr Routine kReopenWorker{"ReopenObject"};
constexpr Routine kCanReopenSucceed{"OmsWsCanReopenSucceed"};
constexpr Routine kReopenEntry = storeEntry("LmsReopenObject", 114, kReopenWorker.name);

/// The states of a staged copy. The three after Current are all on their way back to a volume.
constexpr u16 kCopyCurrent = 1;
constexpr u16 kCopyFirstLeaving = 2;
constexpr u16 kCopyLastLeaving = 4;

bool isReopenMode(OpenMode mode)
{
    return mode <= OpenMode::Update || mode == OpenMode::ExclusiveRead || mode == OpenMode::ExclusiveUpdate;
}

/// An update needs a copy of its own, and the stager has room for only three of an object.
Code OmsWsCanReopenSucceed(HOBJ hObj, OpenMode newMode, LmsStatus* pStatus)
{
    Call call{kCanReopenSucceed, pStatus};
    if (newMode != OpenMode::Update)
        return call.finish(Code::Ok);
    const Reply reply = ask(pStatus, StagerFunction::GetObjectStages, AsHandle{hObj});
    if (reply.failed())
        return failRequest(call, reply, Site{1});
    const auto stages = decoded<ObjectStages>(reply.data);
    if (!stages)
        return failReplyData(call, Site{2});

    bool currentInUse = false;
    int leaving = 0;
    for (const ObjectStages::Copy& copy : stages->copies) {
        currentInUse = currentInUse || (copy.state == kCopyCurrent && copy.users != 0);
        leaving += copy.state >= kCopyFirstLeaving && copy.state <= kCopyLastLeaving ? 1 : 0;
    }
    return call.finish(currentInUse && leaving > 1 ? Code::ReopenRefused : Code::Ok);
}

/// A reopen, from the moment when it has the record's lock.
struct Reopening {
    Call& call;
    FirstFailure& failure;
    HOBJACC hObjAcc;
    OpenState old;
    LockToken token;

    bool isGranted(OpenMode newMode) const
    {
        const Reply reply = ask(call.status(), ServerFunction::CanReopen, old.hObj,
                                AsBits{toNumber(old.openMode)}, AsBits{toNumber(newMode)});
        return failure.note(reply.code, Site{2}, kRequestName) &&
               failure.note(OmsWsCanReopenSucceed(old.hObj, newMode, call.status()), Site{3},
                            kCanReopenSucceed.name);
    }

    /// When the stage cannot be ended it lives on, and the object stays open with its changes.
    bool endOldStage(u16 usCloseMode) const
    {
        const auto flags =
            static_cast<u16>(kStageKeepsLock | (usCloseMode != kDiscardChanges ? kStageCommit : 0));
        failure.keep(closeObjectFile(call, hObjAcc));
        if (!failure)
            failure.note(OmsWsEndStage(old.stageId, flags, kNoLockToken, call.status()), Site{4},
                         "CloseObject");
        if (failure) {
            failure.note(OpenObject_DosOpen(hObjAcc, old.openMode, call.status()), Site{5},
                         "OpenObject_DosOpen");
            return false;
        }
        accessTable().setStage(hObjAcc, old.openMode, old.accessMode, kNoStage, {});
        return true;
    }

    bool open(OpenMode mode, Site site) const
    {
        const OpenRequest request{.hObj = old.hObj,
                                  .openMode = mode,
                                  .accessMode = old.accessMode,
                                  .reopenToken = token,
                                  .reopenedEntry = hObjAcc};
        return failure.note(OpenObject(request, call.status()), site, "OpenObject");
    }
};

Code ReopenObject(HOBJACC hObjAcc, OpenMode newMode, u16 usOpenOption1, u16 usCloseMode, LmsStatus* pStatus)
{
    Call call{kReopenWorker, pStatus};
    const auto old = findOpenFile(call, hObjAcc);
    if (!old)
        return call.code();
    LockToken token = kNoLockToken;
    if (const Code code = lockRecord(old->hObj, token, pStatus); code != Code::Ok)
        return call.passOn(code, Site{1}, "OmsWsGetRecord");

    FirstFailure failure{call};
    const Reopening reopening{call, failure, hObjAcc, *old, token};
    // Once the old open has ended, its changes are the object's whatever follows.
    bool isDone = false;
    bool isGone = false;
    if (reopening.isGranted(newMode) && reopening.endOldStage(usCloseMode)) {
        const OpenMode asked = withOpenOption(newMode, usOpenOption1);
        const bool ended =
            failure.note(reportClose(old->hObj, old->openMode, pStatus), Site{6}, "CloseObject");
        isDone = ended && reopening.open(asked, Site{7});
        if (!isDone) {
            // In the same mode this is a second try, which does all that was asked when it succeeds.
            const bool isOpen = reopening.open(old->openMode, Site{8});
            isDone = ended && isOpen && old->openMode == asked;
            // A handle without a file could not even close with the commit that has been made.
            isGone = !isOpen && usCloseMode != kDiscardChanges;
            if (isGone)
                accessTable().remove(hObjAcc);
        }
    }
    const Code unlocked = unlockRecord(old->hObj, token, pStatus);
    failure.note(unlocked, Site{9}, "OmsWsPutRecord");
    call.clearResults();
    // The open's own code would read as a commit that failed, and so leave the caller thinking its
    // changes still wait in a handle that it no longer has.
    if (isGone)
        return call.fail(Code::HandleNotOpen, Site{10}, {"OpenObject", failure.code()});
    return call.finish(isDone ? unlocked : failure.code());
}

} // namespace

Code LmsReopenObject(HOBJACC hObjAcc, OpenMode bOpenMode, u16 usOpenOption1, u16 usCloseMode, u16 fOptions,
                     NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus)
{
    StoreCall call{kReopenEntry, {fOptions, hNotify, usNotifyMsg, pStatus}};
    if (call.refused())
        return call.code();
    if (!isReopenMode(bOpenMode))
        return call.fail(Code::BadOpenMode, Site{1});
    if (!findOpenFile(call, hObjAcc))
        return call.code();
    return call.run(ReopenObject, hObjAcc, bOpenMode, usOpenOption1, usCloseMode);
}

} // namespace lumaris

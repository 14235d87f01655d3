#include "store/access.h"
#include "store/client/open.h"
#include "store/client/removal.h"
#include "store/client/store_call.h"

namespace lumaris {

using namespace store;

namespace {

using kernel::Error;

constexpr Routine kCopyWorker{"CopyObject"};
constexpr Routine kCopyEntry = storeEntry("LmsCopyObject", 120, kCopyWorker.name);

constexpr Translation<Error> kCopyFailures[] = {
    {Error::NotFound, Code::VolumeNotAvailable},
    {Error::PathNotFound, Code::VolumeNotAvailable},
    {Error::TooManyHandles, Code::TooManyOpenObjects},
    {Error::AccessDenied, Code::ObjectBusy},
    {Error::SharingViolation, Code::ObjectBusy},
    {Error::BadDrive, Code::DriveNotReady},
    {Error::BadArgument, Code::CommunicationFailed},
    {Error::NameTooLong, Code::CommunicationFailed},
    {Error::DiskFull, Code::NoSpace},
};

/// The source or the target of a copy. What it has taken it gives back at its end.
class Side {
public:
    Side(Call& call, FirstFailure& failure, HOBJ hObj) : call_(call), failure_(failure), hObj_(hObj) {}
    Side(const Side&) = delete;
    Side& operator=(const Side&) = delete;

    ~Side()
    {
        if (token_ != kNoLockToken)
            failure_.note(unlockRecord(hObj_, token_, call_.status()), Site{1}, "OmsWsPutRecord");
        // The stager commits a target whose record was put, so this discards only a failed copy.
        if (hObjAcc_ != 0)
            failure_.note(CloseObject(hObjAcc_, kDiscardChanges, call_.status()), Site{2}, "CloseObject");
    }

    bool open(AccessMode accessMode, CancelHandle hCancelSem, bool isTarget)
    {
        const Code code =
            OpenObject({hObj_, OpenMode::ExclusiveUpdate, accessMode, hCancelSem, isTarget}, call_.status());
        hObjAcc_ = call_.status()->usAux;
        return failure_.note(code, Site{3}, "OpenObject");
    }

    /// Locks the record, and lets go of the file so that it can be copied whole.
    bool prepare()
    {
        if (failure_.note(lockRecord(hObj_, token_, call_.status()), Site{4}, "OmsWsGetRecord"))
            failure_.keep(closeObjectFile(call_, hObjAcc_));
        return !failure_;
    }

    bool copyFileOf(const Side& source)
    {
        const Error error = kernel::copyFile(source.path(), path(), kernel::Durability::Unsynced);
        if (failed(error))
            failure_.keep(call_.fail(translate(error, kCopyFailures, Code::SystemFailure), Site{5},
                                     {"DosCopy", error}));
        return !failure_;
    }

    void copyContentClassOf(Side& source)
    {
        OmsObjectRecord theirs;
        OmsObjectRecord ours;
        if (!source.getRecord(theirs) || !getRecord(ours))
            return;
        ours.bContentClass = theirs.bContentClass;
        failure_.note(OmsWsPutRecord(hObj_, kRecordData, &ours, token_, call_.status()), Site{6},
                      "OmsWsPutRecord");
    }

private:
    std::string path() const { return accessTable().pathOf(hObjAcc_); }

    bool getRecord(OmsObjectRecord& record)
    {
        return failure_.note(OmsWsGetRecord(hObj_, &record, nullptr, kRecordData, call_.status()), Site{7},
                             "OmsWsGetRecord");
    }

    Call& call_;
    FirstFailure& failure_;
    HOBJ hObj_;
    HOBJACC hObjAcc_ = 0;
    LockToken token_ = kNoLockToken;
};

Code CopyObject(HOBJ hTarget, HOBJ hSource, AccessMode accessMode, CancelHandle hCancelSem,
                u16 usDeleteSource, LmsStatus* pStatus)
{
    Call call{kCopyWorker, pStatus};
    FirstFailure failure{call};
    {
        Side source{call, failure, hSource};
        Side target{call, failure, hTarget};
        const bool areOpen =
            source.open(accessMode, hCancelSem, false) && target.open(accessMode, hCancelSem, true);
        if (areOpen && source.prepare() && target.prepare() && target.copyFileOf(source))
            target.copyContentClassOf(source);
    }
    if (!failure && usDeleteSource == kDeleteSource) {
        if (const Code code = DeleteObject(hSource, pStatus); code != Code::Ok)
            failure.keep(call.fail(Code::ObjectDeleted, Site{8}, {"DeleteObject", code}));
    }
    call.clearResults();
    return call.finish(failure.code());
}

} // namespace

Code LmsCopyObject(HOBJ hTarget, HOBJ hSource, AccessMode bAccessMode, CancelHandle hCancelSem,
                   u16 usDeleteSource, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                   LmsStatus* pStatus)
{
    StoreCall call{kCopyEntry, {fOptions, hNotify, usNotifyMsg, pStatus}};
    if (call.refused())
        return call.code();
    if (!isValid(bAccessMode))
        return call.fail(Code::BadAccessMode, Site{1});
    for (const HOBJ hObj : {hTarget, hSource}) {
        if (!ask(call.status(), ServerFunction::IsObjectOpen, hObj).failed())
            return call.fail(Code::ObjectBusy, Site{2});
    }
    return call.run(CopyObject, hTarget, hSource, bAccessMode, hCancelSem, usDeleteSource);
}

} // namespace lumaris

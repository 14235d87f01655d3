// Asking for an object to be moved. The migration program does the work later.

#include "store/catalog.h"
#include "store/client/definition_requests.h"
#include "store/client/store_call.h"
#include "store/definitions.h"

namespace lumaris {

using namespace store;

namespace {

constexpr Routine kChangeGroupWorker{"ChangeObjectStorageGroup"};
constexpr Routine kMigrateWorker{"MigrateObject"};
constexpr Routine kValidateEntries{"ValidateEntries"};

constexpr Routine kChangeGroupEntry = storeEntry("LmsChangeObjectStgGroup", 124, kChangeGroupWorker.name);
constexpr Routine kMigrateEntry = storeEntry("LmsMigrateObject", 121, kMigrateWorker.name);

// The server is asked once, and up to kTriesWhileBusy times more while it is busy. Unlike a
// migration, this takes no record lock here and queues nothing itself.
Code ChangeObjectStorageGroup(HOBJ hObj, const char* volumeName, u32 volumeSerial, u16 stgClass, u16 stgGroup,
                              LmsStatus* pStatus)
{
    Call call{kChangeGroupWorker, pStatus};
    const Reply reply = askWhileBusy(1 + kTriesWhileBusy, [&](u16 /*tryNumber*/) {
        return ask(pStatus, ServerFunction::ChangeObjectGroup, hObj, volumeName, volumeSerial, stgClass,
                   stgGroup);
    });
    return reply.failed() ? failRequest(call, reply, Site{1}) : call.succeed();
}

/// Judges the target class against where the object will be when the waiting work has been done.
Code ValidateEntries(const OmsObjectRecord& record, std::span<const DeferredFunction> waiting, u8 target,
                     LmsStatus* pStatus)
{
    Call call{kValidateEntries, pStatus};
    u8 stgClass = record.bStgClass;
    std::optional<u16> newGroup;
    // Later work overrides earlier work, so the list's order matters. With the record in class 1,
    // a waiting group change to class 2 and then a migration to class 3, the object counts as
    // being in class 3. Target 3 is then refused as already reached, while target 1 is still
    // judged, although the object is there now.
    for (const DeferredFunction& work : waiting) {
        if (work.usKind == DeferredKind::ChangeGroup)
            newGroup = work.usStgGroup;
        if (work.usKind == DeferredKind::ChangeGroup || work.usKind == DeferredKind::Migrate)
            stgClass = work.bStgClass;
    }

    u16 mgtClass = record.usMgtClass;
    // The management class follows the group: a waiting group change brings the new group's class,
    // otherwise the record's own holds. The answer is in `usAux` and must be taken before the next
    // request uses the same status.
    if (newGroup) {
        if (const Code code = OmsWsQueryStgGroupMgtClass(*newGroup, pStatus); code != Code::Ok)
            return call.passOn(code, Site{1}, "OmsWsQueryStgGroupMgtClass");
        mgtClass = pStatus->usAux;
    }
    if (const Code code = OmsWsQueryMgtClass(pStatus, mgtClass); code != Code::Ok)
        return call.passOn(code, Site{2}, OmsWsQueryMgtClass.routine.name);
    const auto allowed = takeResult<MgtClassRecord>(pStatus);

    // This test comes first, so a target equal to the expected class gives AlreadyInStorageClass
    // even if the management class does not allow it.
    if (target == stgClass)
        return call.finish(Code::AlreadyInStorageClass);
    return call.finish(allowsStgClass(*allowed, target) ? Code::Ok : Code::BadStorageClass);
}

// Runs while MigrateObject holds the record's lock, so that the list which is judged here still
// holds when the new entry is added. It reports its own failures and leaves the unlocking to its
// caller.
Code queueMigration(Call& call, HOBJ hObj, const OmsObjectRecord& record, u8 target)
{
    if ((record.fsFlags & kDeletionPending) != 0)
        return call.fail(Code::ObjectDeleted, Site{2});

    const Reply listed = ask(call.status(), ServerFunction::QueryObjectDeferred, hObj);
    // BadObjectHandle is taken to mean that no work is waiting for the object. The list is then
    // decoded with a count of 0, and validation goes by the record alone.
    if (listed.failed() && listed.code != Code::BadObjectHandle)
        return failRequest(call, listed, Site{3});
    ByteReader reader{listed.data};
    const auto waiting = decodeList<DeferredFunction>(reader, listed.failed() ? 0 : listed.usAux);
    if (!reader.ok())
        return failReplyData(call, Site{4});
    if (const Code code = ValidateEntries(record, waiting, target, call.status()); code != Code::Ok)
        return call.passOn(code, Site{5}, kValidateEntries.name);

    // Success means that the move is queued, not that the object has moved.
    const Reply added = ask(call.status(), ServerFunction::AddDeferred,
                            encoded(DeferredFunction{hObj, DeferredKind::Migrate, target}));
    return added.failed() ? failRequest(call, added, Site{6}) : Code::Ok;
}

Code MigrateObject(HOBJ hObj, u8 target, LmsStatus* pStatus)
{
    Call call{kMigrateWorker, pStatus};
    OmsObjectRecord record;
    LockToken token = kNoLockToken;
    // Data and lock are asked for together, so the record that is judged is the one that was
    // locked.
    if (const Code code = OmsWsGetRecord(hObj, &record, &token, kRecordData | kRecordLock, pStatus);
        code != Code::Ok)
        return call.passOn(code, Site{1}, "OmsWsGetRecord");

    FirstFailure failure{call};
    // From here on no path may return before the record is put back, or the lock would stay.
    // `keep` takes a code that queueMigration has already reported; `note` also names the site and
    // the call that failed.
    failure.keep(queueMigration(call, hObj, record, target));
    failure.note(OmsWsPutRecord(hObj, kRecordLock, &record, token, pStatus), Site{7}, "OmsWsPutRecord");
    return call.finish(failure.code());
}

} // namespace

Code LmsChangeObjectStgGroup(HOBJ hObj, const char* pszVolumeName, u32 ulVolumeSerial, u8 bStgClass,
                             u16 usStgGroup, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                             LmsStatus* pStatus)
{
    StoreCall call{kChangeGroupEntry, {fOptions, hNotify, usNotifyMsg, pStatus}};
    if (call.refused())
        return call.code();
    // Checked before the worker runs, so a missing group costs no request.
    if (usStgGroup == kNoStorageGroup)
        return call.fail(Code::BadStorageGroup, Site{1});
    return call.run(ChangeObjectStorageGroup, hObj, pszVolumeName, ulVolumeSerial, bStgClass, usStgGroup);
}

Code LmsMigrateObject(HOBJ hObj, const char* /*pszUnused*/, u32 /*ulUnused*/, u8 bStgClass, u16 fOptions,
                      NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus)
{
    StoreCall call{kMigrateEntry, {fOptions, hNotify, usNotifyMsg, pStatus}};
    if (call.refused())
        return call.code();
    // Class 0 is no target. The two unnamed parameters are ignored.
    if (bStgClass == 0)
        return call.fail(Code::BadStorageClass, Site{1});
    return call.run(MigrateObject, hObj, bStgClass);
}

} // namespace lumaris

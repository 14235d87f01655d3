/*
 * Takes objects out of the catalog in two ways: DeleteObject has the server delete record and file
 * together, while DeleteObjectReference removes the record and tells the caller where the file is.
 * The public entries check their arguments and run these workers through StoreCall; other code can
 * call the workers directly. The second way holds the record's lock from lockRecord to
 * unlockRecord, and hands out the file's place only when both the removal and the unlocking have
 * succeeded.
 */
#include "store/client/removal.h"

#include "store/client/open.h"
#include "store/client/store_call.h"

#include <cstring>

namespace lumaris {
namespace store {
namespace {

constexpr Routine kDeleteWorker{"DeleteObject"};
constexpr Routine kReferenceWorker{"DeleteObjectReference"};
constexpr Routine kGetStagedFileCopy{"LmsGetStagedFileCopy", tracedAsInternal(TraceClass::ObjectStore, 339)};

constexpr Routine kDeleteEntry = storeEntry("LmsDeleteObject", 125, kDeleteWorker.name);
constexpr Routine kReferenceEntry = storeEntry("LmsDeleteObjectReference", 126, kReferenceWorker.name);

// Returns the whole reply, since the caller needs its data as well as its code. A failure has
// already been reported here.
Reply LmsGetStagedFileCopy(HOBJ hObj, LmsStatus* pStatus)
{
    Call call{kGetStagedFileCopy, pStatus};
    Reply reply = ask(pStatus, StagerFunction::GetStagedFileCopy, AsHandle{hObj});
    if (reply.failed())
        failRequest(call, reply, Site{1});
    return reply;
}

/// Removes the locked record, and answers where the file is.
std::optional<ReleasedFile> releaseFile(Call& call, FirstFailure& failure, HOBJ hObj, LockToken token)
{
    Reply reply = ask(call.status(), ServerFunction::DeleteReference, AsHandle{hObj});
    // NotOnVolume means that the stager has the file, so it is asked instead. The flag must be
    // kept, because `reply` is replaced and the record still has to be deleted below.
    const bool isWithStager = reply.code == Code::NotOnVolume;
    if (isWithStager)
        reply = LmsGetStagedFileCopy(hObj, call.status());
    if (!failure.note(reply.code, Site{2}, isWithStager ? "LmsGetStagedFile" : kRequestName))
        return std::nullopt;

    auto file = decoded<ReleasedFile>(reply.data);
    // With the stager, the record is deleted only after the file's place could be read. An
    // unreadable answer therefore leaves the record, and the file can still be found.
    if (!file)
        failure.keep(failReplyData(call, Site{3}));
    else if (isWithStager)
        failure.note(ask(call.status(), ServerFunction::DeleteObject, hObj, kDeleteRecordOnly, token).code,
                     Site{4}, "LmsDeleteObject");
    return file;
}

} // namespace

Code DeleteObject(HOBJ hObj, LmsStatus* pStatus)
{
    Call call{kDeleteWorker, pStatus};
    call.clearResults();
    // No lock is taken here, so the request carries kNoLockToken.
    const Reply reply = askWhileBusy(1 + kTriesWhileBusy, [&](u16 /*tryNumber*/) {
        return ask(pStatus, ServerFunction::DeleteObject, hObj, kDeleteFileToo, kNoLockToken);
    });
    if (!reply.failed())
        return deliverNumbers(call, reply);
    // The server's AccessDenied means that the object is open, and callers see it as ObjectBusy.
    // The server's own code is kept in the failure's details.
    const bool isOpen = reply.code == Code::AccessDenied;
    return call.fail(isOpen ? Code::ObjectBusy : reply.code, Site{1}, {kRequestName, reply.code});
}

// Both result pointers are written at once and not tested, so a direct caller must pass valid
// ones. After a failure they hold an empty name and 0.
Code DeleteObjectReference(HOBJ hObj, char* pszVolumeName, u32* pulVolumeSerial, LmsStatus* pStatus)
{
    Call call{kReferenceWorker, pStatus};
    *pszVolumeName = '\0';
    *pulVolumeSerial = 0;
    LockToken token = kNoLockToken;
    if (const Code code = lockRecord(hObj, token, pStatus); code != Code::Ok)
        return call.passOn(code, Site{1}, "OmsWsGetRecord");

    FirstFailure failure{call};
    const auto file = releaseFile(call, failure, hObj, token);
    // The unlocking is tried whether or not the removal worked. The results are cleared
    // afterwards, because these requests share the caller's status.
    failure.note(unlockRecord(hObj, token, pStatus), Site{5}, "OmsWsPutRecord");
    call.clearResults();
    if (failure || !file)
        return call.finish(failure.code());

    // The size includes the path's terminator. Name and serial are filled in only once the path is
    // delivered, so the caller gets all three or none.
    if (deliverArray<char>(call, {file->path.c_str(), file->path.size() + 1}, 0) == Code::Ok) {
        std::memcpy(pszVolumeName, file->volumeName, std::strlen(file->volumeName) + 1);
        *pulVolumeSerial = file->volumeSerial;
    }
    return call.code();
}

} // namespace store

using namespace store;

Code LmsDeleteObject(HOBJ hObj, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus)
{
    StoreCall call{kDeleteEntry, {fOptions, hNotify, usNotifyMsg, pStatus}};
    if (call.refused())
        return call.code();
    return call.run(DeleteObject, hObj);
}

Code LmsDeleteObjectReference(HOBJ hObj, char* pszVolumeName, u32* pulVolumeSerial, u16 fOptions,
                              NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus)
{
    StoreCall call{kReferenceEntry, {fOptions, hNotify, usNotifyMsg, pStatus}};
    if (call.refused())
        return call.code();
    // The worker writes through both pointers without a test, so they must be refused here.
    if (!pszVolumeName)
        return call.fail(Code::NullTextResult, Site{1});
    if (!pulVolumeSerial)
        return call.fail(Code::NullValueResult, Site{2});
    return call.run(DeleteObjectReference, hObj, pszVolumeName, pulVolumeSerial);
}

} // namespace lumaris

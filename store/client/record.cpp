// Reading and writing what the catalog knows of one object.

#include "store/catalog.h"
#include "store/client/store_call.h"
#include "store/request.h"

namespace lumaris {

using namespace store;

namespace {

constexpr Routine kGetRecord{"OmsWsGetRecord"};
constexpr Routine kPutRecord{"OmsWsPutRecord"};
constexpr Routine kGetHobjRec{"OmsWsGetHobjRec"};
constexpr Routine kQueryContClsId{"OmsQueryContClsID"};
constexpr Routine kQueryWorker{"QueryObject"};
constexpr Routine kQueryEntry{"LmsQueryObject", tracedAsInternal(TraceClass::ObjectStore, 112),
                              kQueryWorker.name};

// A deleted object is an ordinary answer and goes back through `finish`; other failures are
// reported by failRequest with a site.
Code QueryObject(HOBJ hObj, LmsStatus* pStatus)
{
    Call call{kQueryWorker, pStatus};
    const Reply reply = ask(pStatus, ServerFunction::QueryObject, hObj, SZMACHINENAME);
    if (reply.code == Code::ObjectDeleted)
        return call.finish(reply.code);
    if (reply.failed())
        return failRequest(call, reply, Site{1});
    return deliverRecord<ObjectQueryRecord>(call, reply);
}

} // namespace

Code LmsQueryObject(HOBJ hObj, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus)
{
    StoreCall call{kQueryEntry, {fOptions, hNotify, usNotifyMsg, pStatus}, IfNotStarted::StoreNotStarted};
    if (call.refused())
        return call.code();
    return call.run(QueryObject, hObj);
}

// `fsAccess` picks the work. kRecordLock without kRecordData only locks, and then `pRecord` may be
// null. kRecordData without kRecordLock only reads, and then `pulToken` may be null. With both
// bits, both pointers are needed.
Code OmsWsGetRecord(HOBJ hObj, OmsObjectRecord* pRecord, LockToken* pulToken, u16 fsAccess,
                    LmsStatus* pStatus)
{
    Call call{kGetRecord, pStatus};
    call.clearResults();
    const bool locks = (fsAccess & kRecordLock) != 0;
    const bool locksOnly = locks && (fsAccess & kRecordData) == 0;
    if ((!pRecord && !locksOnly) || (!pulToken && locks))
        return call.fail(Code::NullBuffer, Site{1});

    const ServerFunction function = locksOnly ? ServerFunction::LockRecord : ServerFunction::GetRecord;
    // Without kRecordRetry the count is 1, so a busy answer is final.
    const Reply reply =
        askWhileBusy((fsAccess & kRecordRetry) != 0 ? kTriesWhileBusy : 1, [&](u16 /*tryNumber*/) {
            return ask(pStatus, function, AsHandle{hObj}, AsBits{fsAccess});
        });
    // kRecordQuiet is for callers that expect a failure and want the bare code. A deleted object
    // is treated this way even without the bit.
    if (reply.failed()) {
        const bool isQuiet = (fsAccess & kRecordQuiet) != 0 || reply.code == Code::ObjectDeleted;
        return isQuiet ? call.finish(reply.code) : failRequest(call, reply, Site{2});
    }
    // A lock alone brings no record, so the token comes as the reply's number. A read with a lock
    // carries it inside LockedRecord instead.
    if (locksOnly) {
        *pulToken = reply.ulValue;
        return deliverNumbers(call, reply);
    }

    const auto got = decoded<LockedRecord>(reply.data);
    if (!got)
        return failReplyData(call, Site{3});
    // When no lock was granted, `*pulToken` stays as the caller set it, so callers should start it
    // at kNoLockToken.
    if (got->token != kNoLockToken && pulToken)
        *pulToken = got->token;
    *pRecord = got->record;
    return call.succeed();
}

// A null `pRecord` sends an empty record field. MigrateObject passes kRecordLock and the token
// from OmsWsGetRecord, to put back the record that it had locked.
Code OmsWsPutRecord(HOBJ hObj, u16 fsAccess, const OmsObjectRecord* pRecord, LockToken ulToken,
                    LmsStatus* pStatus)
{
    Call call{kPutRecord, pStatus};
    call.clearResults();
    const std::vector<u8> record = pRecord ? encoded(*pRecord) : std::vector<u8>{};
    const Reply reply =
        ask(pStatus, ServerFunction::PutRecord, AsHandle{hObj}, AsBits{fsAccess}, record, ulToken);
    // An unknown handle goes back as a plain code, for the caller to judge.
    if (reply.failed() && reply.code != Code::BadObjectHandle)
        return failRequest(call, reply, Site{1});
    return call.finish(reply.code);
}

Code OmsWsGetHobjRec(HOBJ hObj, LmsStatus* pStatus)
{
    // The stages are delivered through the status, so without one the call ends before anything is
    // asked.
    if (!pStatus)
        return Code::NullStatus;
    Call call{kGetHobjRec, pStatus};
    return deliverBytes(call, ask(pStatus, StagerFunction::GetObjectStages, AsHandle{hObj}));
}

Code OmsQueryContClsID(HOBJ hObj, LmsStatus* pStatus)
{
    Call call{kQueryContClsId, pStatus};
    if (!pStatus)
        return call.fail(Code::NullStatus, Site{1});
    call.clearResults();
    // A zero handle is refused here, without a request to the server.
    if (hObj == 0)
        return call.fail(Code::BadObjectHandle, Site{2});
    const Reply reply = ask(pStatus, ServerFunction::QueryContentClass, hObj);
    return reply.failed() ? call.finish(reply.code) : deliverNumbers(call, reply);
}

} // namespace lumaris

/*
 * Reads and changes the registered volumes, in two layers. The Lms entries open a StoreCall from
 * the caller's options, return at once if it is refused, check the arguments and then hand a
 * worker to the call. The OmsWs routines ask the server and leave their outcome in the status
 * block. A failed check is recorded in the call with a Site that marks the place, so an entry then
 * just returns `call.code()`.
 */
#include "store/volumes.h"

#include "base/dbcs/dbcs.h"
#include "store/client/definition_requests.h"
#include "store/client/store_call.h"

#include <mutex>

namespace lumaris {

using namespace store;

namespace {

// A RequestRoutine ties a name to the server function that it asks for. The queries also say how
// reply data becomes the caller's record or list; the updates give no such step.
constexpr RequestRoutine OmsWsVolRegQueryVolumeLocation{
    {"OmsWsVolRegQueryVolumeLocation"}, ServerFunction::QueryVolumeLocation, deliverRecord<VolumeLocation>};
constexpr RequestRoutine OmsWsVolRegUpdateLocation{{"OmsWsVolRegUpdateLocation"},
                                                   ServerFunction::UpdateVolumeLocation};
constexpr RequestRoutine kQueryById{
    {"OmsWsVolRegQueryVolumeID"}, ServerFunction::QueryVolumeById, deliverRecord<VolumeRecord>};
constexpr RequestRoutine kQueryByName{
    {"OmsWsVolRegQueryVolumeName"}, ServerFunction::QueryVolumeByName, deliverRecord<VolumeRecord>};
constexpr RequestRoutine kUpdatePercents{{"OmsWsVolRegUpdateExpPercents"},
                                         ServerFunction::UpdateExpiredPercents};
constexpr RequestRoutine kGroupsOfVolume{
    {"OmsWsQueryStgGroupsHasVol"}, ServerFunction::QueryGroupsOfVolume, deliverList<StgGroupEntry>};
constexpr RequestRoutine kRenameWorker{{"ChangeVolumeNameSerial"}, ServerFunction::RenameVolume};
// A plain Routine, because a listing takes several requests and so needs a function of its own,
// `OmsWsVolRegQueryObjects`.
constexpr Routine kListObjects{"OmsWsVolRegQueryObjects"};

constexpr Routine kQueryLocation = storeEntry("LmsQueryVolumeLocation", 108, "QueryVolumeLocation");
constexpr Routine kChangeLocation = storeEntry("LmsChangeVolumeLocation", 109, "ChangeVolumeLocation");
constexpr Routine kUpdateData = storeEntry("LmsUpdateVolumeData", 131, "UpdateVolumeData");
constexpr Routine kRename = storeEntry("LmsChangeVolumeNameSerial", 134, kRenameWorker.routine.name);
constexpr Routine kQueryObjects = storeEntry("LmsQueryVolumeObjects", 135, "QueryVolumeObjects");

} // namespace

Code LmsQueryVolumeLocation(char* pszVolumeName, u32 ulVolumeSerial, u16 fOptions, NotifyHandle hNotify,
                            u16 usNotifyMsg, LmsStatus* pStatus)
{
    StoreCall call{kQueryLocation, {fOptions, hNotify, usNotifyMsg, pStatus}, IfNotStarted::StoreNotStarted};
    if (call.refused())
        return call.code();
    if (!call.accepts(pszVolumeName, kVolumeNameRule, Site{1}))
        return call.code();
    // Upper-casing writes into the caller's buffer, so the name must be writable, and it waits
    // until the name has passed its check.
    return call.forward(OmsWsVolRegQueryVolumeLocation, MXSTRUPR(pszVolumeName), ulVolumeSerial);
}

Code LmsChangeVolumeLocation(char* pszVolumeName, u32 ulVolumeSerial, const VolumeLocation* pLocation,
                             u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus)
{
    StoreCall call{kChangeLocation, {fOptions, hNotify, usNotifyMsg, pStatus}, IfNotStarted::StoreNotStarted};
    if (call.refused())
        return call.code();
    if (!call.accepts(pszVolumeName, kVolumeNameRule, Site{1}))
        return call.code();
    // The location is dereferenced below to encode it, so null has to stop here.
    if (!pLocation)
        return call.fail(Code::NullLocation, Site{2});
    return call.forward(OmsWsVolRegUpdateLocation, MXSTRUPR(pszVolumeName), ulVolumeSerial,
                        encoded(*pLocation));
}

Code LmsUpdateVolumeData(const char* pszVolumeName, u32 ulVolumeSerial, u32 ulCapacityKb, u32 ulFreeKb,
                         u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus)
{
    StoreCall call{kUpdateData, {fOptions, hNotify, usNotifyMsg, pStatus}, IfNotStarted::StoreNotStarted};
    if (call.refused())
        return call.code();
    if (!call.accepts(pszVolumeName, kVolumeNameRule, Site{1}))
        return call.code();
    return call.forward(OmsWsVolRegUpdateSpace, pszVolumeName, ulVolumeSerial, ulCapacityKb, ulFreeKb);
}

Code LmsChangeVolumeNameSerial(char* pszOldName, u32 ulOldSerial, char* pszNewName, u32 ulNewSerial,
                               u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus)
{
    StoreCall call{kRename, {fOptions, hNotify, usNotifyMsg, pStatus}, IfNotStarted::StoreNotStarted};
    if (call.refused())
        return call.code();
    if (!pszOldName || !pszNewName)
        return call.fail(Code::NullVolumeName, Site{1});
    // With two bad names only the old one is reported. Neither buffer is upper-cased until both
    // names have passed, so a refused rename leaves them as they were.
    if (!call.accepts(pszOldName, kVolumeNameRule, Site{2}) ||
        !call.accepts(pszNewName, kVolumeNameRule, Site{3}))
        return call.code();
    return call.send(kRenameWorker, MXSTRUPR(pszOldName), ulOldSerial, MXSTRUPR(pszNewName), ulNewSerial);
}

Code LmsQueryVolumeObjects(char* pszVolumeName, u32 ulVolumeSerial, u16 usStgGroup, u32* pulCount,
                           u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus)
{
    StoreCall call{kQueryObjects, {fOptions, hNotify, usNotifyMsg, pStatus}, IfNotStarted::StoreNotStarted};
    if (call.refused())
        return call.code();
    // A null name skips this test, so that with both pointers null the name check below comes
    // first.
    if (pszVolumeName && !pulCount)
        return call.fail(Code::NullObjectCount, Site{1});
    if (!call.accepts(pszVolumeName, kVolumeNameRule, Site{2}))
        return call.code();
    MXSTRUPR(pszVolumeName);
    // The lambda copies the pointers, not what they point to: the name and the count must stay
    // valid until the worker has run.
    return call.forward(kListObjects.name, [=](LmsStatus* status) {
        return OmsWsVolRegQueryObjects(pszVolumeName, ulVolumeSerial, usStgGroup, pulCount, status);
    });
}

Code OmsWsVolRegQueryObjects(const char* pszVolumeName, u32 ulVolumeSerial, u16 usStgGroup, u32* pulCount,
                             LmsStatus* pStatus)
{
    Call call{kListObjects, pStatus};
    call.clearResults();
    if (!pStatus || !pulCount)
        return call.fail(pStatus ? Code::NullObjectCount : Code::NullStatus, Site{1});
    *pulCount = 0;

    // The server keeps one listing for each process.
    static std::mutex listing;
    // Held from the count to the last chunk. The list requests carry no position, so the server
    // itself remembers how far the listing has got, and another thread's query in between would
    // disturb it.
    const std::scoped_lock lock{listing};
    const Reply counted =
        ask(pStatus, ServerFunction::CountVolumeObjects, pszVolumeName, ulVolumeSerial, usStgGroup);
    if (counted.failed())
        return failRequest(call, counted, Site{2});

    std::vector<HOBJ> handles;
    // A count of 0 skips the loop and delivers an empty list. If a chunk held 100 handles at most,
    // a count of 250 would ask for 100, 100 and 50; a shorter reply just leads to another round.
    while (handles.size() < counted.ulValue) {
        const auto wanted =
            static_cast<u16>(std::min<size_t>(counted.ulValue - handles.size(), kLongestListingChunk));
        const Reply reply = ask(pStatus, ServerFunction::ListVolumeObjects, pszVolumeName, ulVolumeSerial,
                                usStgGroup, u32{0}, wanted);
        if (reply.failed())
            return failRequest(call, reply, Site{3});
        ByteReader reader{reply.data};
        const auto chunk = decodeList<HOBJ>(reader, reply.usAux);
        // An empty chunk would keep the loop going for ever, and one longer than asked for could
        // take the list past the count that is reported.
        if (!reader.ok() || chunk.empty() || chunk.size() > wanted)
            return failReplyData(call, Site{4});
        handles.insert(handles.end(), chunk.begin(), chunk.end());
    }
    // `*pulCount` was set to 0 above and changes only once the list has been delivered, so a
    // failure part-way reports no handles.
    if (deliverArray<HOBJ>(call, handles, 0) == Code::Ok)
        *pulCount = counted.ulValue;
    return call.code();
}

Code OmsWsVolRegQueryVolumeID(u32 ulVolumeId, LmsStatus* pStatus)
{
    return kQueryById(pStatus, ulVolumeId);
}

Code OmsWsVolRegQueryVolumeName(const char* pszVolumeName, u32 ulVolumeSerial, LmsStatus* pStatus)
{
    return kQueryByName(pStatus, pszVolumeName, ulVolumeSerial);
}

Code OmsWsVolRegUpdateExpPercents(const ExpiredPercents* pPercents, LmsStatus* pStatus)
{
    Call call{kUpdatePercents.routine, pStatus};
    call.clearResults();
    if (!pPercents || pPercents->usCount == 0 || !pPercents->pEntries)
        return call.fail(Code::NullInputBuffer, Site{2});
    // `usSize` later says how many bytes to take from the encoded table, so it may not exceed the
    // size that `usCount` entries need.
    if (pPercents->usSize > expiredPercentsSize(pPercents->usCount))
        return call.fail(Code::BadSize, Site{3});

    ByteWriter table;
    table.writeU16(pPercents->usSize);
    table.writeU16(pPercents->usCount);
    encodeList<ExpiredPercent>(table, {pPercents->pEntries, pPercents->usCount});
    return kUpdatePercents(pStatus, table.bytes().first(pPercents->usSize));
}

Code OmsWsQueryStgGroupsHasVol(const char* pszVolumeName, u32 ulVolumeSerial, LmsStatus* pStatus)
{
    return kGroupsOfVolume(pStatus, pszVolumeName, ulVolumeSerial);
}

} // namespace lumaris

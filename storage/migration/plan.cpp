// The plan of a pass: the work that the object server has deferred, then the objects whose retention in
// their storage class has run out, from the last storage group to the first. An object gets at most one
// operation a pass, the first one found.

#include "base/utility/call.h"
#include "platform/kernel/memory.h"
#include "storage/filemgr/filemgr.h"
#include "storage/filemgr/journal.h"
#include "storage/migration/migration.h"
#include "store/catalog.h"
#include "store/definitions.h"
#include "store/protocol/messages.h"
#include "store/protocol/record_codec.h"
#include "store/volumes.h"

#include <algorithm>
#include <unordered_set>

namespace lumaris::migration {
namespace {

using filemgr::serverRequest;
using store::ServerFunction;

// Builds the sorted table of operations for one pass. OmsMgPlan has planDeferred turn the server's
// deferred functions into operations, then has planExpired walk the storage groups and the
// stations of their management classes for expired objects. Both write through one Planning, whose
// set of handles keeps an object from being planned twice and whose full flag stops the two walks.
// Planning also acts: it deletes objects without a file, marks expired objects for deletion and
// sends the server expired percentages. The order of the two steps matters, since the first to
// plan an object wins.
constexpr Routine kPlan{"OmsMgPlan", tracedAsInternal(TraceClass::StorageManagement, 1301)};
constexpr Routine kDeferredWork{"OmsMgGetDefrdFuncs", tracedAsInternal(TraceClass::StorageManagement, 1302)};
constexpr Routine kExpired{"OmsMgGetExpiredObjs", tracedAsInternal(TraceClass::StorageManagement, 1303)};
constexpr Routine kPercents{"GetVolPercentExpiredObjects",
                            tracedAsInternal(TraceClass::StorageManagement, 1304)};

/// The kind of a storage class whose volumes are told their share of expired objects instead.
constexpr u16 kPercentageKind = 200;
/// The most entries of one update of expired percentages.
constexpr size_t kMostPercents = 255;
constexpr u16 kFirstPackedYear = 1980;
constexpr i64 kMillisecondsADay = 86'400'000;

struct Planning {
    std::vector<MigrationOp>& table;
    std::unordered_set<HOBJ> planned; ///< the objects that have an operation already
    bool full = false;

    /// False once the table is full.
    bool add(Call& call, const MigrationOp& op)
    {
        // The 1820th operation is still taken; the 1821st sets full and is logged, and later
        // refusals are silent. A table that is exactly filled does not count as full until
        // something more is offered.
        if (table.size() >= kMostOperations) {
            if (!full)
                call.log(Code::OperationTableFull, Site{20});
            full = true;
            return false;
        }
        table.push_back(op);
        if (op.hObj != 0)
            planned.insert(op.hObj);
        return true;
    }
};

// Copies the reply out of its segment, so that what is decoded from it does not depend on the
// segment. No reply, or one whose size cannot be found, gives no bytes.
std::vector<u8> takeReply(const LmsStatus& status)
{
    const kernel::SegmentPtr<u8> reply{status.valueAs<u8>()};
    if (!reply)
        return {};
    return {reply.get(), reply.get() + kernel::segmentSize(reply.get()).valueOr(0)};
}

// Decodes a reply into records; usAux of the same status gives their number, so the status must
// not be reset before this call.
template <typename Record>
std::vector<Record> listed(const LmsStatus& status)
{
    const std::vector<u8> bytes = takeReply(status);
    ByteReader reader{bytes};
    return store::decodeList<Record>(reader, status.usAux);
}

Code volumeIdOf(Call& call, const OmsObjectRecord& record, u32& id)
{
    LmsStatus status = chainedTo(*call.status());
    if (const Code code = serverRequest(ServerFunction::VolumeNameToId, &status, "ZL", record.szVolumeName,
                                        record.ulVolumeSerial);
        code != Code::Ok)
        return call.fail(Code::VolumeIdUnknown, Site{1}, {"OmsSrVolRegNameToID", code});
    id = static_cast<u32>(status.ulValue);
    return Code::Ok;
}

/// One object's run of deferred functions, applied in order.
void planDeferredObject(Call& call, Planning& planning, std::span<const DeferredFunction> run)
{
    const HOBJ hObj = run.front().hObj;
    OmsObjectRecord record;
    LmsStatus status = chainedTo(*call.status());
    if (const Code code = OmsWsGetRecord(hObj, &record, nullptr, kRecordData | kRecordQuiet, &status);
        code != Code::Ok) {
        call.log(Code::DeferredNotListed, Site{2}, {"OmsWsGetRecord", code});
        return;
    }
    // 0 stands for no volume from here on: a record with kNoFile keeps it and takes the other way
    // below. When the id of a volume cannot be found, the object gets no operation here.
    u32 volumeId = 0;
    if ((record.fsFlags & kNoFile) == 0 && volumeIdOf(call, record, volumeId) != Code::Ok)
        return;
    MigrationOp op{
        hObj, kOpOnObject, static_cast<u16>(run.size()), volumeId, 0, record.usStgGroup, record.bStgClass};
    // Later functions override earlier ones. With a record in group 4, class 1, a Migrate to class
    // 2 and then a ChangeGroup to group 7, class 3 give a single move to group 7, class 3 with a
    // usCount of 2.
    for (const DeferredFunction& work : run) {
        switch (work.usKind) {
        case DeferredKind::Migrate:
            op.fsFlags |= kOpMove;
            op.bStgClass = work.bStgClass;
            break;
        case DeferredKind::ChangeGroup:
            op.fsFlags |= kOpMove;
            op.usStgGroup = work.usStgGroup;
            op.bStgClass = work.bStgClass;
            break;
        case DeferredKind::DeleteObject:
            op.fsFlags = static_cast<u16>(op.fsFlags & ~kOpMove);
            op.usStgGroup = 0;
            op.bStgClass = 0;
            break;
        default:
            break;
        }
    }
    if (volumeId != 0) {
        planning.add(call, op);
        return;
    }
    // Nothing to mount: a deletion is done at once, and a move of no file has nothing to move.
    planning.planned.insert(hObj);
    // The client block is null because no volume is needed. A failure is logged, and planning goes
    // on with the next object.
    if ((op.fsFlags & kOpMove) == 0) {
        status = chainedTo(*call.status());
        if (const Code code = OmsFmDeleteObj(hObj, op.usCount, nullptr, &status); code != Code::Ok)
            call.log(code, Site{3}, {"OmsFmDeleteObj", code});
    }
}

Code planDeferred(Planning& planning, LmsStatus* pStatus)
{
    Call call{kDeferredWork, pStatus};
    LmsStatus status = chainedTo(*call.status());
    const Code code = serverRequest(ServerFunction::QueryDeferred, &status, "");
    if (code == Code::BadObjectHandle)
        return call.finish(Code::Ok);
    if (code != Code::Ok)
        return call.fail(Code::DeferredNotListed, Site{1}, {"OmsSrDbQueryDefrdFunctions", code});
    const std::vector<DeferredFunction> waiting = listed<DeferredFunction>(status);
    // Splits the list into runs of neighbours with one handle, so the server's order decides what
    // is a run. Handles 0, 0, 7, 7, 9 give two file deletions, then at most one operation for
    // object 7, with a usCount of 2, and one for object 9.
    for (size_t first = 0; first < waiting.size() && !planning.full;) {
        size_t last = first + 1;
        while (last < waiting.size() && waiting[last].hObj == waiting[first].hObj)
            ++last;
        if (waiting[first].hObj == 0) {
            for (size_t n = first; n < last; ++n)
                if (!planning.add(call, {0, 0, 1, waiting[n].ulVolumeId, waiting[n].ulPathId, 0, 0}))
                    break;
        } else {
            planDeferredObject(call, planning, std::span{waiting}.subspan(first, last - first));
        }
        first = last;
    }
    return call.finish(Code::Ok);
}

/// The packed day `days` before today; none when that lies before the packed form's first year.
std::optional<u16> cutOffDate(u16 days)
{
    // The days are multiplied in 64 bits: the largest count, 65535, comes to more than 5.6 million
    // million milliseconds. That is also some 179 years, which lands before 1980 and gives none.
    const kernel::DateTime then =
        kernel::toLocalTime(kernel::epochMilliseconds() - static_cast<i64>(days) * kMillisecondsADay);
    if (then.year < kFirstPackedYear)
        return std::nullopt;
    return packDate(then.year, then.month, then.day);
}

Code expiredOf(Call& call, u16 group, u8 stgClass, u16 cutOff, std::vector<store::ExpiredObject>& expired)
{
    LmsStatus status = chainedTo(*call.status());
    const Code code = serverRequest(ServerFunction::QueryExpiredObjects, &status, "SCS", unsigned{group},
                                    unsigned{stgClass}, unsigned{cutOff});
    if (code != Code::Ok)
        return call.fail(Code::DeferredNotListed, Site{4}, {"OmsSrDbQueryExpiredObject", code});
    expired = listed<store::ExpiredObject>(status);
    return Code::Ok;
}

/// Tells each volume of the class what share of its objects in the group has expired.
void tellExpiredPercents(Call& outer, u16 group, u8 stgClass, u16 cutOff)
{
    Call call{kPercents, outer.status()};
    std::vector<store::ExpiredObject> expired;
    if (expiredOf(call, group, stgClass, cutOff, expired) != Code::Ok)
        return;
    std::stable_sort(expired.begin(), expired.end(),
                     [](const auto& a, const auto& b) { return a.volumeId < b.volumeId; });
    std::vector<ExpiredPercent> percents;
    for (size_t first = 0; first < expired.size();) {
        size_t last = first;
        while (last < expired.size() && expired[last].volumeId == expired[first].volumeId)
            ++last;
        LmsStatus status = chainedTo(*call.status());
        // The count below is asked for by name and serial number, so the id is looked up first. A
        // volume for which either request fails is left out of the update, and the others go on.
        if (OmsWsVolRegQueryVolumeID(expired[first].volumeId, &status) == Code::Ok) {
            const kernel::SegmentPtr<VolumeRecord> volume{status.valueAs<VolumeRecord>()};
            status = chainedTo(*call.status());
            if (serverRequest(ServerFunction::CountVolumeObjects, &status, "ZLS", volume->szName,
                              volume->ulSerial, unsigned{group}) == Code::Ok) {
                // Whole percents, rounded down: 25 expired of 200 objects give 12. A volume
                // counted as empty gets 0, which avoids a division by 0.
                const auto objects = static_cast<u32>(status.ulValue);
                percents.push_back({expired[first].volumeId,
                                    objects == 0 ? 0 : static_cast<u32>((last - first) * 100 / objects)});
            }
        }
        first = last;
    }
    // The server takes at most so many entries a request, and refuses an empty table.
    for (size_t first = 0; first < percents.size(); first += kMostPercents) {
        // 600 entries go out as 255, 255 and 90. The table points into percents without copying,
        // and a refused part does not keep the next from being sent.
        const auto count = static_cast<u16>(std::min(kMostPercents, percents.size() - first));
        const ExpiredPercents table{static_cast<u16>(expiredPercentsSize(count)), count,
                                    percents.data() + first};
        LmsStatus status = chainedTo(*call.status());
        if (const Code code = OmsWsVolRegUpdateExpPercents(&table, &status); code != Code::Ok)
            call.log(Code::InternalFailure, Site{1}, {"OmsWsVolRegUpdateExpPercents", code});
    }
}

/// Marks the object for deletion; false, and logged unless it is busy, when that fails.
bool markForDeletion(Call& call, HOBJ hObj)
{
    OmsObjectRecord record;
    LockToken token = 0;
    LmsStatus status = chainedTo(*call.status());
    const Code read =
        OmsWsGetRecord(hObj, &record, &token, kRecordData | kRecordLock | kRecordQuiet, &status);
    if (read == Code::ObjectBusy)
        return false;
    if (read != Code::Ok) {
        call.log(Code::DeferredNotListed, Site{5}, {"OmsWsGetRecord", read});
        return false;
    }
    // Only this bit changes. The token from the locking read goes back with the write, so both
    // belong to one lock.
    record.fsFlags |= kDeletionPending;
    status = chainedTo(*call.status());
    if (const Code code = OmsWsPutRecord(hObj, kRecordData | kRecordLock, &record, token, &status);
        code != Code::Ok) {
        call.log(Code::JournalUpdateRefused, Site{6}, {"OmsWsPutRecord", code});
        return false;
    }
    return true;
}

// Plans one station of a management class for one group: objects past its retention move on to the
// next station's class, or are deleted at the last. The caller must keep station below
// usNumEntries.
void planExpiredClass(Call& call, Planning& planning, u16 group, const MgtClassRecord& mgtClass, u16 station)
{
    const MgtClassEntry& entry = mgtClass.pEntries[station];
    LmsStatus status = chainedTo(*call.status());
    if (const Code code = callSync(LmsQueryObjectStgClass, &status, entry.bStgClass); code != Code::Ok) {
        call.log(Code::VolumeIdUnknown, Site{7}, {"LmsQueryObjectStgClass", code});
        return;
    }
    const kernel::SegmentPtr<StgClassRecord> stgClass{status.valueAs<StgClassRecord>()};
    // A retention of 0 days plans nothing for the station; it does not mean that objects expire at
    // once.
    if (entry.usRetentionDays == 0)
        return;
    // A retention that reaches back before the packed dates begin has nothing expired in it.
    const std::optional<u16> cutOff = cutOffDate(entry.usRetentionDays);
    if (!cutOff)
        return;
    // Volumes of this kind get percentages and no operations, so their objects are neither moved
    // nor marked here.
    if (stgClass->usAttributes == kPercentageKind) {
        tellExpiredPercents(call, group, entry.bStgClass, *cutOff);
        return;
    }
    std::vector<store::ExpiredObject> expired;
    if (expiredOf(call, group, entry.bStgClass, *cutOff, expired) != Code::Ok)
        return;
    // With three stations, 0 and 1 send an object to the class of station 1 and 2, and station 2
    // deletes it. The sum is an int, so a u16 station cannot wrap.
    const bool last = station + 1 >= mgtClass.usNumEntries;
    for (const store::ExpiredObject& object : expired) {
        // Without a volume there is nothing to work on. The check of the handle also keeps an
        // object to one step a pass, even if a later station lists it too.
        if (object.volumeId == 0 || planning.planned.contains(object.hObj))
            continue;
        MigrationOp op{object.hObj, kOpOnObject | kOpExpired, 0, object.volumeId, 0, 0, 0};
        if (!last) {
            op.fsFlags |= kOpMove;
            op.usStgGroup = group;
            op.bStgClass = mgtClass.pEntries[station + 1].bStgClass;
        } else if (!markForDeletion(call, object.hObj)) {
            continue;
        }
        if (!planning.add(call, op))
            return;
    }
}

Code planExpired(Planning& planning, LmsStatus* pStatus)
{
    Call call{kExpired, pStatus};
    LmsStatus status = chainedTo(*call.status());
    if (const Code code = callSync(LmsQueryObjectStgGroupNames, &status); code != Code::Ok)
        return call.fail(Code::VolumeIdUnknown, Site{1}, {"LmsQueryObjectStgGroupNames", code});
    const kernel::SegmentPtr<StgGroupEntry> groups{status.valueAs<StgGroupEntry>()};
    // Counts down: 3 groups are taken as 2, 1, 0, and the test sees the value before the
    // decrement, so index 0 is still handled. No reply means no groups.
    for (u16 n = groups ? status.usAux : 0; n-- > 0 && !planning.full;) {
        const u16 group = groups.get()[n].usId;
        LmsStatus each = chainedTo(*call.status());
        if (const Code code = OmsWsQueryStgGroupMgtClass(group, &each); code != Code::Ok) {
            // The entry for no storage group may fail here without a log entry; for a real group
            // the failure is logged. Either way the other groups go on.
            if (group != kNoStorageGroup)
                call.log(Code::VolumeIdUnknown, Site{2}, {"OmsWsQueryStgGroupMgtClass", code});
            continue;
        }
        // Must be saved before the next line resets the status that carries it.
        const u16 mgtClassId = each.usAux;
        each = chainedTo(*call.status());
        if (const Code code = callSync(LmsQueryObjectMgtClass, &each, mgtClassId); code != Code::Ok) {
            call.log(Code::VolumeIdUnknown, Site{3}, {"LmsQueryObjectMgtClass", code});
            continue;
        }
        const kernel::SegmentPtr<MgtClassRecord> mgtClass{each.valueAs<MgtClassRecord>()};
        for (u16 station = 0; station < mgtClass->usNumEntries && !planning.full; ++station)
            planExpiredClass(call, planning, group, *mgtClass, station);
    }
    return call.finish(Code::Ok);
}

} // namespace

Code OmsMgPlan(std::vector<MigrationOp>& table, LmsStatus* pStatus)
{
    Call call{kPlan, pStatus};
    table.clear();
    Planning planning{table, {}};
    LmsStatus status = chainedTo(*call.status());
    // A failure leaves the table partly filled and unsorted, so the caller must not execute it.
    if (const Code code = planDeferred(planning, &status); code != Code::Ok)
        return call.finish(code);
    if (!planning.full) {
        status = chainedTo(*call.status());
        if (const Code code = planExpired(planning, &status); code != Code::Ok)
            return call.finish(code);
    }
    // Puts the operations of one volume next to each other, then orders them by target group and
    // class; equals keep the order in which they were planned. The execution takes its first list
    // of volumes from this order.
    std::stable_sort(table.begin(), table.end(), [](const MigrationOp& a, const MigrationOp& b) {
        return std::tie(a.ulVolumeId, a.usStgGroup, a.bStgClass) <
               std::tie(b.ulVolumeId, b.usStgGroup, b.bStgClass);
    });
    return call.finish(Code::Ok);
}

} // namespace lumaris::migration

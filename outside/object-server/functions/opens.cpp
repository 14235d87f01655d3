// Who may have an object open, and its record under the record lock.

#include "outside/object-server/functions/function_table.h"
#include "outside/object-server/places.h"
#include "platform/kernel/scope.h"
#include "platform/kernel/text.h"

#include <algorithm>

namespace lumaris::server {
namespace {

bool isKnownMode(u16 mode)
{
    return mode <= toNumber(OpenMode::Update) || mode == toNumber(OpenMode::ExclusiveRead) ||
           mode == toNumber(OpenMode::ExclusiveUpdate);
}

bool tolerate(const std::vector<Open*>& opens, OpenMode mode)
{
    return std::all_of(opens.begin(), opens.end(),
                       [&](const Open* open) { return canShare(open->mode, mode); });
}

Reply openObject(Request& request, HOBJ hObj, OpenMode mode, u16 locker, u16 /*tryNumber*/, Bytes machine)
{
    require(isKnownMode(toNumber(mode)), Code::BadOpenMode);
    request.client.machine = machineIn(machine);
    require(!request.catalog.object(hObj).isDeleted(), Code::ObjectDeleted);
    const bool locks = locker == store::kServerLocks;
    require(!locks || !request.ledger.lockOf(hObj), Code::ObjectBusy);
    require(tolerate(request.ledger.opensOf(hObj), mode), Code::OpenModesClash);

    const LockToken token = locks ? request.ledger.lockRecord(hObj, request.client) : kNoLockToken;
    request.ledger.addOpen(hObj, {&request.client, mode, token});
    return {.ulValue = token};
}

/// This also follows an open that was refused, so it must not take away one of another thread's:
/// neither one that is staged, nor one that still has its lock and is about to be.
Reply closeObject(Request& request, HOBJ hObj, OpenMode mode, u16 /*unused*/, Bytes /*machine*/)
{
    const Lock* lock = request.ledger.lockOf(hObj);
    const std::optional<LockToken> heldToken = lock ? std::optional{lock->token} : std::nullopt;
    for (const Open* open : request.ledger.opensOf(hObj)) {
        const bool isIdle = open->stageId == store::kNoStage && open->ownLock != heldToken;
        if (open->client == &request.client && open->mode == mode && isIdle) {
            request.ledger.removeOpen(hObj, open);
            break;
        }
    }
    return {};
}

Reply isObjectOpen(Request& request, HOBJ hObj)
{
    return {request.ledger.isOpen(hObj) ? Code::Ok : Code::BadObjectHandle};
}

/// A content handler keeps its list of pages across a reopen, so the contents must be the same.
Reply canReopen(Request& request, HOBJ hObj, u16 oldMode, u16 newMode)
{
    require(isKnownMode(newMode), Code::BadOpenMode);
    require(!request.catalog.object(hObj).isDeleted(), Code::ReopenRefused);
    std::vector<Open*> opens = request.ledger.opensOf(hObj);
    const auto mayBeOwn = [&](const Open* open) {
        return open->client == &request.client && toNumber(open->mode) == oldMode;
    };
    const auto own = std::find_if(opens.begin(), opens.end(), mayBeOwn);
    require(own != opens.end(), Code::ReopenRefused);
    require(
        std::none_of(own, opens.end(), [&](const Open* open) { return mayBeOwn(open) && open->isOvertaken; }),
        Code::ReopenRefused);

    opens.erase(own);
    require(tolerate(opens, OpenMode{static_cast<u8>(newMode)}), Code::ReopenRefused);
    return {};
}

Reply lockRecord(Request& request, HOBJ hObj, u16 /*access*/)
{
    request.catalog.object(hObj);
    return {.ulValue = request.ledger.lockRecord(hObj, request.client)};
}

Reply getRecord(Request& request, HOBJ hObj, u16 access)
{
    store::LockedRecord got{.record = request.catalog.object(hObj)};
    if (request.ledger.isOpen(hObj))
        got.record.fsFlags |= kObjectOpen;
    if ((access & kRecordLock) != 0)
        got.token = request.ledger.lockRecord(hObj, request.client);
    return recordReply(got);
}

/// Checks what a put names, and finds its volume.
StoredObject resolve(Catalog& catalog, HOBJ hObj, const OmsObjectRecord& record)
{
    StoredObject object{record};
    object.hObj = hObj;
    require(object.usStgGroup != kNoStorageGroup, Code::BadStorageGroup);
    catalog.mgtClassOfGroup(object.usStgGroup);
    catalog.mgtClass(object.usMgtClass);
    catalog.stgClass(object.bStgClass);
    if (object.hasFile() || object.szVolumeName[0] != '\0')
        object.volumeId = catalog.volume(object.szVolumeName, object.ulVolumeSerial).ulVolumeId;
    if (object.hasFile()) {
        copyText(object.szPath, cleanObjectPath(object.szPath));
        require(catalog.ownerOfFile(object.volumeId, object.szPath).value_or(hObj) == hObj,
                Code::FileNotFound);
    }
    return object;
}

/// A commit needs no lock. What it wrote must not be undone by a put of what was read before it.
void keepCommittedFields(StoredObject& put, const StoredObject& current)
{
    put.volumeId = current.volumeId;
    copyText(put.szPath, current.szPath);
    put.ulFileSize = current.ulFileSize;
    put.fsFlags &= static_cast<u16>(~kNoFile);
}

Stage* copyTargetOf(Request& request, HOBJ hObj)
{
    for (const Open* open : request.ledger.opensOf(hObj)) {
        Stage* stage = request.ledger.findStage(open->stageId);
        if (stage && stage->isCopyTarget && stage->client == &request.client)
            return stage;
    }
    return nullptr;
}

void writeRecord(Request& request, HOBJ hObj, const OmsObjectRecord& record, LockToken token)
{
    const StoredObject current = request.catalog.object(hObj);
    const Lock* lock = request.ledger.lockOf(hObj);
    require(lock && lock->token == token, Code::ReopenRefused);

    StoredObject object = resolve(request.catalog, hObj, record);
    if (lock->isOvertaken)
        keepCommittedFields(object, current);
    // The class of copied contents comes with their commit, or not at all.
    Stage* copyTarget = copyTargetOf(request, hObj);
    if (copyTarget)
        object.bContentClass = current.bContentClass;
    request.catalog.updateObject(object);
    if (copyTarget)
        copyTarget->copiedContentClass = record.bContentClass;
}

Reply putRecord(Request& request, HOBJ hObj, u16 access, Bytes record, LockToken token)
{
    // Callers do not release again after a put that failed.
    const kernel::ScopeExit release{[&] {
        if ((access & kRecordLock) != 0)
            request.ledger.unlockRecord(hObj, token);
    }};
    if ((access & kRecordData) != 0)
        writeRecord(request, hObj, recordIn<OmsObjectRecord>(record), token);
    return {};
}

Reply dropMachine(Request& request, Bytes machine)
{
    request.client.machine = machineIn(machine);
    request.ledger.dropMachine(machineIn(machine));
    return {};
}

Reply doNothing(Request& /*request*/)
{
    return {};
}

constexpr Answerer kFunctions[] = {
    answered<openObject>(ServerFunction::OpenObject),     answered<closeObject>(ServerFunction::CloseObject),
    answered<isObjectOpen>(ServerFunction::IsObjectOpen), answered<canReopen>(ServerFunction::CanReopen),
    answered<lockRecord>(ServerFunction::LockRecord),     answered<getRecord>(ServerFunction::GetRecord),
    answered<putRecord>(ServerFunction::PutRecord),       answered<dropMachine>(ServerFunction::DropMachine),
    answered<doNothing>(ServerFunction::Cleanup),
};

} // namespace

FunctionTable openFunctions()
{
    return kFunctions;
}

} // namespace lumaris::server

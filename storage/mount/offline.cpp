// The operator's calls for requests that wait because no device manager reaches their volume. They
// read the requesters' records through the slots' addresses, so they run in the primary process.
#include "base/dbcs/dbcs.h"
#include "storage/mount/mount.h"
#include "storage/mount/primary.h"
#include "store/volumes.h"

namespace lumaris {
namespace mount {
namespace {

constexpr Routine kQueryOffline{"MntQueryOfflineRequests",
                                tracedAsEntry(TraceClass::MountManager, 13350, 13850)};
constexpr Routine kQueryManagers{"MntQueryDeviceManagers",
                                 tracedAsEntry(TraceClass::MountManager, 13300, 13800)};
constexpr Routine kRoute{"MntRouteOfflineRequest", tracedAsEntry(TraceClass::MountManager, 13325, 13825)};

constexpr size_t kOfflineRecordSize = 33;
constexpr size_t kChoiceRecordSize = 82;
constexpr size_t kLocationSize = 129;
constexpr u16 kMountPathOption = 4;

constexpr Code kLocationCodes[] = {Code::CommunicationFailed, Code::InternalFailure, Code::NoMemory,
                                   Code::ServicesNotStarted,  Code::NoThread,        Code::StoreNotStarted,
                                   Code::DatabaseFailure};

enum class Route : u16 { ToManager = 1, KeepWaiting = 2, Cancel = 3 };

SlotState stateOf(const u8* slot)
{
    return static_cast<SlotState>(readWord(slot, kState));
}

void setState(u8* slot, SlotState state)
{
    writeWord(slot, kState, static_cast<u16>(state));
}

} // namespace
} // namespace mount

using namespace mount;

Code MntQueryOfflineRequests(u16* pusCount, u8** ppRequests, LmsStatus* pStatus)
{
    Call call{kQueryOffline, pStatus};
    call.clearResults();
    *pusCount = 0;
    *ppRequests = nullptr;
    RequestLocks locks;
    if (const Code code = lockRequestTable(locks, pStatus); code != Code::Ok)
        return call.fail(code == Code::InternalFailure ? code : Code::SystemFailure, Site{1});

    // A request dismissed while it waited has been answered; only its slot is left to free.
    const u16 allocated = readWord(state().requests, kAllocatedOffset);
    std::vector<u16> waiting;
    for (u16 id = 1; id <= allocated; ++id) {
        u8* slot = slotAt(id);
        if (readWord(slot, kFreeFlag) != 0)
            continue;
        if (stateOf(slot) == SlotState::Dismissed) {
            setState(slot, SlotState::Queued);
            freeSlot(slot);
        } else if (stateOf(slot) == SlotState::WaitingForOperator) {
            waiting.push_back(id);
        }
    }
    auto memory = kernel::allocateSegment(waiting.size() * kOfflineRecordSize);
    if (!memory)
        return call.fail(systemCode(memory.error()), Site{2}, {"DosAllocSeg", memory.error()});
    u8* records = static_cast<u8*>(*memory);
    for (size_t n = 0; n < waiting.size(); ++n) {
        const u8* slot = slotAt(waiting[n]);
        u8* record = records + n * kOfflineRecordSize;
        writeWord(record, 0, waiting[n]);
        if (const u8* identity = resolve(readLong(slot, kIdentityAddress)))
            std::copy_n(identity, kIdentitySize, record + 2);
        record[21] = slot[kPriority];
        std::copy_n(slot + kRequestTime, 11, record + 22);
    }
    if (locks.release() != Code::Ok) {
        kernel::freeSegment(records);
        return call.fail(Code::InternalFailure, Site{3}, {"DosSemClear"});
    }
    *pusCount = static_cast<u16>(waiting.size());
    *ppRequests = records;
    return call.succeed(*pusCount);
}

namespace mount {
namespace {

/// Ends a request whose requester a dismount has answered already: the slot is freed, nobody is told.
Code endDismissed(u8* slot, Call& call)
{
    freeSlot(slot);
    return call.finish(Code::Cancelled);
}

} // namespace
} // namespace mount

Code MntQueryDeviceManagers(u16 usMountId, u8* pIdentity, char* pszLocation, u16* pusCount, u8** ppChoices,
                            LmsStatus* pStatus)
{
    Call call{kQueryManagers, pStatus};
    call.clearResults();
    *pusCount = 0;
    *ppChoices = nullptr;
    pszLocation[0] = '\0';
    if (usMountId == 0)
        return call.fail(Code::SystemFailure, Site{1});
    RequestLocks locks;
    if (const Code code = GetMountInformation(usMountId, locks, false, pStatus); code != Code::Ok)
        return call.fail(code == Code::NoSuchMountRequest ? Code::InternalFailure : code, Site{2},
                         {"GetMountInformation", code});
    u8* slot = locks.slot();
    if (stateOf(slot) == SlotState::Dismissed)
        return endDismissed(slot, call);

    setState(slot, SlotState::Queued);
    const u8* identity = resolve(readLong(slot, kIdentityAddress));
    u8* data = resolve(readLong(slot, kDataAddress));
    if (!identity || !data) {
        freeSlot(slot);
        return call.fail(Code::InternalFailure, Site{3}, {"DosGetShrSeg"});
    }
    std::copy_n(identity, kIdentitySize, pIdentity);
    const Identity volume = readIdentity(Bytes{identity, kIdentitySize});

    const auto fail = [&](Code code, Site site, Cause cause) {
        pszLocation[0] = '\0';
        MountCleanUpMountError(slot, code);
        return call.fail(code, site, cause);
    };
    LmsStatus located = chainedTo(*pStatus);
    std::string name = volume.name;
    if (const Code code = callSync(LmsQueryVolumeLocation, &located, name.data(), volume.number);
        code != Code::Ok)
        return fail(passThrough(code, kLocationCodes), Site{4}, {"LmsQueryVolumeLocation", code});
    {
        const kernel::SegmentPtr<VolumeLocation> reply{located.valueAs<VolumeLocation>()};
        if (reply)
            std::copy_n(reply->szPath, kLocationSize, pszLocation);
    }

    const u8* classEntry = MountFoundSCTEntry(volume.stgClass);
    if (!classEntry)
        return fail(Code::BadStorageClass, Site{5}, {"MountFoundSCTEntry"});
    LmsStatus asked = chainedTo(*pStatus);
    if (const Code code =
            MountDevMgrHasVolumeAvailable(classEntry, pIdentity, data, kMountPathOption, &asked);
        code != Code::Ok)
        return fail(code, Site{6}, {"MountDevMgrHasVolumeAvailable", code});
    if (asked.usAux != 0) {
        // The volume has come meanwhile: no choice is left to the operator.
        if (const Code code = PerformSingleMountRequest(slot, asked.usAux, pStatus); code != Code::Ok)
            return fail(code, Site{7}, {"DevMgrMountVolume", code});
        return call.succeed();
    }

    const u16 managers = readWord(classEntry, 1);
    auto memory = kernel::allocateSegment(managers * kChoiceRecordSize);
    if (!memory)
        return fail(systemCode(memory.error()), Site{8}, {"DosAllocSeg", memory.error()});
    u8* choices = static_cast<u8*>(*memory);
    u16 written = 0;
    for (u16 m = 0; m < managers; ++m) {
        const BoundManager* manager = managerNumber(readWord(classEntry, 3 + 2 * m));
        if (!manager || !manager->free)
            continue;
        u8* choice = choices + written * kChoiceRecordSize;
        writeWord(choice, 0, manager->number);
        // With its NUL the name must fit in 80 bytes; a double-byte character is never cut in two.
        MXSTRNCPY(reinterpret_cast<char*>(choice + 2), manager->displayName.c_str(), kChoiceRecordSize - 3);
        ++written;
    }
    *pusCount = written;
    *ppChoices = choices;
    return call.succeed(written);
}

Code MntRouteOfflineRequest(u16 usMountId, u8 bAction, u16 usDeviceManager, LmsStatus* pStatus)
{
    Call call{kRoute, pStatus};
    call.clearResults();
    if (usMountId == 0)
        return call.fail(Code::SystemFailure, Site{1});
    RequestLocks locks;
    if (const Code code = GetMountInformation(usMountId, locks, false, pStatus); code != Code::Ok) {
        if (code == Code::NoSuchMountRequest)
            return call.finish(Code::Cancelled);
        return call.fail(code == Code::InternalFailure ? code : Code::SystemFailure, Site{2},
                         {"GetMountInformation", code});
    }
    u8* slot = locks.slot();
    if (stateOf(slot) == SlotState::Dismissed)
        return endDismissed(slot, call);

    setState(slot, SlotState::Queued);
    switch (static_cast<Route>(bAction)) {
    case Route::ToManager:
        if (usDeviceManager == 0 || usDeviceManager > boundManagers().size())
            return call.fail(Code::SystemFailure, Site{3}, {"MntRouteOfflineRequest", usDeviceManager});
        if (const Code code = PerformSingleMountRequest(slot, usDeviceManager, pStatus); code != Code::Ok) {
            MountCleanUpMountError(slot, code);
            return call.fail(code, Site{4}, {"DevMgrMountVolume", code});
        }
        return call.succeed();
    case Route::KeepWaiting:
        setState(slot, SlotState::WaitingForOperator);
        return call.succeed();
    case Route::Cancel:
        MountCleanUpMountError(slot, Code::Cancelled);
        return call.succeed();
    }
    setState(slot, SlotState::WaitingForOperator);
    return call.fail(Code::SystemFailure, Site{5}, {"MntRouteOfflineRequest", bAction});
}

} // namespace lumaris

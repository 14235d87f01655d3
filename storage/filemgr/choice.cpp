// The choice of the volume that an object's file is copied to: the volumes of the storage group with
// room for it, ranked by how soon the mount manager can reach them, and a lock on the object server for
// the one taken, so that two file managers do not fill the same volume for the same group at once.
// When the group has no volume with room, a volume that belongs to no group is taken into it.

#include "platform/kernel/memory.h"
#include "storage/filemgr/filemgr.h"
#include "storage/filemgr/journal.h"
#include "storage/filemgr/volume.h"
#include "store/definitions.h"
#include "store/request.h"

#include <algorithm>
#include <array>

namespace lumaris::filemgr {
namespace {

using store::ServerFunction;

constexpr Routine kCreateTable{"OmsFmCreateVUT", tracedAsInternal(TraceClass::StorageManagement, 1291)};
constexpr Routine kFindVolume{"OmsWsFindVolume", tracedAsInternal(TraceClass::StorageManagement, 1292)};

/// Asks for the state of many volumes at once, mounting none.
constexpr u16 kQueryUsage = 7;

std::array<u8, mount::kIdentitySize> identityBytes(const mount::Identity& volume)
{
    std::array<u8, mount::kIdentitySize> bytes{};
    mount::writeIdentity(bytes, volume);
    return bytes;
}

/// The first storage class that the group's management class lists.
Code firstStation(Call& call, u16 group, u8& stgClass)
{
    LmsStatus status = chainedTo(*call.status());
    if (const Code code = OmsWsQueryStgGroupMgtClass(group, &status); code != Code::Ok)
        return call.fail(code, Site{1}, {"OmsWsQueryStgGroupMgtClass", code});
    const u16 mgtClass = status.usAux;
    status = chainedTo(*call.status());
    if (const Code code = callSync(LmsQueryObjectMgtClass, &status, mgtClass); code != Code::Ok)
        return call.fail(code, Site{2}, {"LmsQueryObjectMgtClass", code});
    const kernel::SegmentPtr<MgtClassRecord> record{status.valueAs<MgtClassRecord>()};
    if (!record || record->usNumEntries == 0)
        return call.fail(Code::NoSpace, Site{3}, {"LmsQueryObjectMgtClass"});
    stgClass = record->pEntries[0].bStgClass;
    return Code::Ok;
}

bool usable(const VolumeUsage& entry, u32 sizeKb)
{
    return entry.freeKb >= u64{sizeKb} + kVolumeHeadroomKb;
}

/// Takes the excluded volumes out of the choice; answers whether one that fits is left.
bool exclude(std::vector<VolumeUsage>& table, std::span<const mount::Identity> excluded, u32 sizeKb)
{
    for (VolumeUsage& entry : table)
        for (const mount::Identity& volume : excluded)
            if (volume.name == entry.volume.name)
                entry.freeKb = 0;
    return std::any_of(table.begin(), table.end(),
                       [&](const VolumeUsage& entry) { return usable(entry, sizeKb); });
}

} // namespace

Code OmsFmCreateVUT(u32 sizeKb, u16 group, u8 stgClass, std::vector<VolumeUsage>& table, LmsStatus* pStatus)
{
    Call call{kCreateTable, pStatus};
    table.clear();
    LmsStatus status = chainedTo(*call.status());
    if (const Code code = OmsWsQryStgGroupVolumes(group, stgClass, &status); code != Code::Ok)
        return call.fail(code, Site{1}, {"OmsWsQryStgGroupVolumes", code});
    const kernel::SegmentPtr<VolumeEntry> listed{status.valueAs<VolumeEntry>()};
    const u16 count = listed ? status.usAux : 0;

    // The list's last volume comes first, as the registry adds new volumes at the end.
    for (u16 n = count; n-- > 0;) {
        const VolumeEntry& entry = listed.get()[n];
        VolumeUsage usage{
            {entry.szName, entry.ulSerial, entry.bStgClass}, mount::kNotReachable, entry.ulFreeKb};
        if (usable(usage, sizeKb))
            table.push_back(usage);
    }
    if (table.empty())
        return call.finish(Code::NoSpace);

    std::vector<u8> identities(table.size() * mount::kIdentitySize);
    std::vector<u8> data(table.size() * mount::kDataSize);
    for (size_t n = 0; n < table.size(); ++n) {
        mount::writeIdentity(MutableBytes{identities}.subspan(n * mount::kIdentitySize), table[n].volume);
        mount::writeVolumeData(MutableBytes{data}.subspan(n * mount::kDataSize), {});
    }
    status = chainedTo(*call.status());
    if (const Code code = MntQueryVolume(static_cast<u16>(table.size()), identities.data(), data.data(),
                                         kQueryUsage, &status);
        code != Code::Ok) {
        table.clear();
        return call.fail(code, Site{2}, {"MntQueryVolume", code});
    }
    for (size_t n = 0; n < table.size(); ++n)
        table[n].state =
            mount::readVolumeData(Bytes{data}.subspan(n * mount::kDataSize, mount::kDataSize)).state;
    call.status()->usAux = static_cast<u16>(table.size());
    return call.finish(Code::Ok);
}

Code OmsWsFindVolume(HOBJ /*hObj*/, u32 ulSize, u16 usStgGroup, u8 bStgClass,
                     std::span<const mount::Identity> excluded, mount::Identity& chosen, u32& ulLockId,
                     LmsStatus* pStatus)
{
    Call call{kFindVolume, pStatus};
    ulLockId = 0;
    const u32 sizeKb = ulSize / 1024 + 1;
    if (bStgClass == 0)
        if (const Code code = firstStation(call, usStgGroup, bStgClass); code != Code::Ok)
            return code;

    std::vector<VolumeUsage> table;
    bool adopting = false;
    LmsStatus status = chainedTo(*call.status());
    Code built = OmsFmCreateVUT(sizeKb, usStgGroup, bStgClass, table, &status);
    const bool fits = built == Code::Ok && exclude(table, excluded, sizeKb);
    if ((built == Code::Ok || built == Code::NoSpace) && !fits && usStgGroup != kNoStorageGroup) {
        // Volumes that belong to no group yet may be taken into this one.
        adopting = true;
        status = chainedTo(*call.status());
        built = OmsFmCreateVUT(sizeKb, kNoStorageGroup, bStgClass, table, &status);
        if (built == Code::Ok && !exclude(table, excluded, sizeKb))
            built = Code::NoSpace;
    }
    if (built == Code::NoSpace)
        return call.finish(Code::NoSpace);
    if (built != Code::Ok)
        return call.fail(built, Site{4}, {"OmsFmCreateVUT", built});
    sortByAvailability(table);

    for (size_t attempt = 0; attempt < table.size(); ++attempt) {
        const std::optional<size_t> pick = chooseVolume(table, sizeKb);
        if (!pick)
            break;
        VolumeUsage& entry = table[*pick];
        if (adopting) {
            status = chainedTo(*call.status());
            if (const Code code =
                    OmsWsAddStgGroupVolume(entry.volume.name.c_str(), entry.volume.number,
                                           entry.volume.stgClass, 0, usStgGroup, nullptr, nullptr, &status);
                code != Code::Ok) {
                call.log(code, Site{5}, {"OmsWsAddStgGroupVolume", code});
                entry.freeKb = 0;
                continue;
            }
        }
        const auto bytes = identityBytes(entry.volume);
        status = chainedTo(*call.status());
        const Code locked = serverRequest(ServerFunction::LockVolume, &status, "RS", unsigned{bytes.size()},
                                          bytes.data(), unsigned{usStgGroup});
        if (locked != Code::Ok) {
            // Another file manager fills that volume for the group now.
            entry.freeKb = 0;
            continue;
        }
        chosen = entry.volume;
        ulLockId = static_cast<u32>(status.ulValue);
        return call.finish(Code::Ok);
    }
    return call.finish(Code::NoSpace);
}

Code releaseVolumeLock(const mount::Identity& volume, u32 lockId, LmsStatus* pStatus)
{
    const auto bytes = identityBytes(volume);
    return serverRequest(ServerFunction::UnlockVolume, pStatus, "RL", unsigned{bytes.size()}, bytes.data(),
                         lockId);
}

} // namespace lumaris::filemgr

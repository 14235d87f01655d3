// The volume registry, and the volumes of the storage groups.

#include "outside/object-server/functions/function_table.h"
#include "outside/object-server/places.h"
#include "platform/kernel/text.h"

#include <algorithm>

namespace lumaris::server {
namespace {

/// Those of the group, and of the class unless it is 0, which means all. Both must exist.
std::vector<Volume> measuredVolumes(Request& request, u16 stgGroup, u8 stgClass)
{
    // Called for its refusal alone: what it returns is not used. The class below is looked up for
    // the same reason.
    request.catalog.mgtClassOfGroup(stgGroup);
    if (stgClass != 0)
        request.catalog.stgClass(stgClass);
    std::vector<Volume> volumes = request.catalog.volumesOfGroup(stgGroup);
    std::erase_if(volumes,
                  [&](const Volume& volume) { return stgClass != 0 && volume.bStgClass != stgClass; });
    // Measured last, so that volumes of another class, which the answer leaves out, are not
    // measured for nothing.
    std::for_each(volumes.begin(), volumes.end(), measure);
    return volumes;
}

// Answers with one record for the group and the list of its volumes behind it, usNumVolumes being
// the field for their number. It passes class 0, so volumes of every class are in the list.
Reply queryStgGroup(Request& request, u16 stgGroup, Text /*machine*/, u16 /*flag*/)
{
    return recordWithListReply<VolumeEntry>(StgGroupRecord{stgGroup}, &StgGroupRecord::usNumVolumes,
                                            measuredVolumes(request, stgGroup, 0));
}

Reply queryGroupVolumes(Request& request, u16 stgGroup, u8 stgClass)
{
    return listReply<VolumeEntry>(measuredVolumes(request, stgGroup, stgClass));
}

// The machine makes no difference: the answer is that of queryGroupVolumes().
Reply queryGroupVolumesFor(Request& request, u16 stgGroup, u8 stgClass, Text /*machine*/)
{
    return queryGroupVolumes(request, stgGroup, stgClass);
}

// The catalog looks up groups by volume id, so the name and serial are turned into one first.
Reply queryGroupsOfVolume(Request& request, Text name, u32 serial)
{
    return listReply<StgGroupEntry>(
        request.catalog.groupsOfVolume(request.catalog.volume(name, serial).ulVolumeId));
}

// Changes only the caller's copy; the caller must write it to the catalog. A name that is empty or
// that copyText() does not take is refused before the serial is touched.
void setIdentity(Volume& volume, Text name, u32 serial)
{
    require(!name.empty() && copyText(volume.szName, name), Code::BadVolumeName);
    volume.ulSerial = serial;
}

// Puts a volume into a group and first registers it if the catalog does not know it. For a known
// volume the location arguments are ignored, and the class only has to agree with the one on
// record.
Reply addGroupVolume(Request& request, Text name, u32 serial, u8 stgClass, u16 /*unused*/, u16 stgGroup,
                     Text locationName, Text locationPath)
{
    request.catalog.mgtClassOfGroup(stgGroup);
    // Covers both the new volume and its membership. A refusal further down leaves before
    // commit(), so that no volume is registered without the group it was meant for.
    Catalog::Change change{request.catalog};
    Volume volume = request.catalog.findVolume(name, serial).value_or(Volume{});
    // A volume that was not found is a default one, whose id tells it from a known one.
    if (volume.ulVolumeId == kNoVolume) {
        setIdentity(volume, name, serial);
        volume.bStgClass = request.catalog.stgClass(stgClass).bStgClass;
        // Nothing has been reported yet; updateSpace() fills these in later.
        volume.ulCapacityKb = volume.ulFreeKb = kUnknownSpace;
        require(copyText(volume.location.szName, locationName) &&
                    copyText(volume.location.szPath, locationPath),
                Code::BadPath);
        // The catalog gives out the id, which addToGroup() needs below.
        volume.ulVolumeId = request.catalog.addVolume(volume);
    }
    // Class 0 accepts whatever class a known volume has. With a volume of class 2, a request for 0
    // or 2 goes on and one for 3 is refused.
    require(stgClass == 0 || stgClass == volume.bStgClass, Code::BadStorageClass);
    request.catalog.addToGroup(volume.ulVolumeId, stgGroup);
    change.commit();
    return {};
}

Reply removeGroupVolume(Request& request, Text name, u32 serial, u16 stgGroup)
{
    request.catalog.mgtClassOfGroup(stgGroup);
    request.catalog.removeFromGroup(request.catalog.volume(name, serial).ulVolumeId, stgGroup);
    return {};
}

// The request has no volume name, so the serial is looked for among the volumes of the group. The
// class is kept with the volume and not with its membership, so the change holds for its other
// groups too.
Reply changeVolumeClass(Request& request, u16 stgGroup, u32 serial, u8 oldClass, u8 newClass)
{
    const std::vector<Volume> volumes = request.catalog.volumesOfGroup(stgGroup);
    const auto found = std::find_if(volumes.begin(), volumes.end(),
                                    [&](const Volume& volume) { return volume.ulSerial == serial; });
    require(found != volumes.end(), Code::BadVolumeSerial);
    // The caller must know the present class. If the volume is in class 2, a request to move it
    // from 1 to 3 is refused, so a request based on an outdated view changes nothing.
    require(found->bStgClass == oldClass, Code::BadStorageClass);
    // The new class is looked up before anything is written, so that an unknown one is refused.
    request.catalog.setStgClass(found->ulVolumeId, request.catalog.stgClass(newClass).bStgClass);
    return {};
}

// Takes the volume by value, so measure() works on a copy that belongs to this reply.
Reply volumeReply(Volume volume)
{
    measure(volume);
    return recordReply<VolumeRecord>(volume);
}

Reply queryVolumeById(Request& request, VolumeId id)
{
    return volumeReply(request.catalog.volume(id));
}

Reply queryVolumeByName(Request& request, Text name, u32 serial)
{
    return volumeReply(request.catalog.volume(name, serial));
}

// The id travels in the reply's value; there is no record with it.
Reply volumeNameToId(Request& request, Text name, u32 serial)
{
    return {.ulValue = request.catalog.volume(name, serial).ulVolumeId};
}

Reply queryLocation(Request& request, Text name, u32 serial)
{
    return recordReply(request.catalog.volume(name, serial).location);
}

Reply updateLocation(Request& request, Text name, u32 serial, Bytes location)
{
    // The whole volume is read and written back, so that its other fields stay as they are when
    // only the location is replaced.
    Volume volume = request.catalog.volume(name, serial);
    volume.location = recordIn<VolumeLocation>(location);
    request.catalog.updateVolume(volume);
    return {};
}

// Either number may be kUnknownSpace, which keeps the value on record. With 1000 KB capacity and
// 400 KB free known, a report of unknown and 350 leaves 1000 and 350.
Reply updateSpace(Request& request, Text name, u32 serial, u32 capacityKb, u32 freeKb)
{
    Volume volume = request.catalog.volume(name, serial);
    // The values before the report, for the comparison that decides whether to write.
    const Volume known = volume;
    if (capacityKb != kUnknownSpace)
        volume.ulCapacityKb = capacityKb;
    if (freeKb != kUnknownSpace)
        volume.ulFreeKb = freeKb;
    // Every mount and dismount reports the space; most find it as it was, and so write nothing.
    if (volume.ulCapacityKb != known.ulCapacityKb || volume.ulFreeKb != known.ulFreeKb)
        request.catalog.updateVolumeSpace(volume);
    return {};
}

Reply renameVolume(Request& request, Text oldName, u32 oldSerial, Text newName, u32 newSerial)
{
    Volume volume = request.catalog.volume(oldName, oldSerial);
    setIdentity(volume, newName, newSerial);
    // A volume that keeps its name and serial finds itself here, so only a namesake with another
    // id is a conflict. Until updateVolume() the new identity is only in the local copy.
    const auto namesake = request.catalog.findVolume(newName, newSerial);
    require(!namesake || namesake->ulVolumeId == volume.ulVolumeId, Code::BadVolumeName);
    request.catalog.updateVolume(volume);
    return {};
}

// The table is a 16-bit size, a 16-bit count and then that many entries.
Reply updateExpiredPercents(Request& request, Bytes table)
{
    ByteReader reader{table};
    reader.readU16(); // its size, which the argument has too
    const u16 count = reader.readU16();
    // One check after both reads: a table too short for its two leading numbers is refused before
    // the count is used.
    require(reader.ok(), store::kMalformedMessage);

    // The entries count together or not at all. If the third of five names an unknown volume, the
    // first two are not committed either.
    Catalog::Change change{request.catalog};
    for (const ExpiredPercent& entry : recordsIn<ExpiredPercent>(reader.rest(), count)) {
        Volume volume = request.catalog.volume(entry.ulVolumeId);
        volume.ulExpiredPercent = entry.ulPercent;
        request.catalog.updateVolume(volume);
    }
    change.commit();
    return {};
}

/// Takes the snapshot that listVolumeObjects() then hands out.
Reply countVolumeObjects(Request& request, Text name, u32 serial, u16 stgGroup)
{
    request.catalog.mgtClassOfGroup(stgGroup);
    const auto handles =
        request.catalog.objectsOnVolume(request.catalog.volume(name, serial).ulVolumeId, stgGroup);
    // Replaces what was left of an earlier listing, so each connection has one listing at a time
    // and a new count starts it afresh. Objects that come or go afterwards do not alter it.
    request.client.listing.assign(handles.begin(), handles.end());
    return {.ulValue = static_cast<u32>(handles.size())};
}

// Hands out the next part of the client's snapshot and removes it from there. The volume and group
// in the request are not looked at: what counts is the last countVolumeObjects() on this
// connection.
Reply listVolumeObjects(Request& request, Text /*name*/, u32 /*serial*/, u16 /*stgGroup*/, u32 /*unused*/,
                        u16 wanted)
{
    std::deque<HOBJ>& listing = request.client.listing;
    // The smallest of the three limits wins. With 5 handles left and 20 wanted, no more than 5 go
    // out; once the listing is used up, the reply is an empty list.
    const auto end = listing.begin() +
                     static_cast<std::ptrdiff_t>(std::min<size_t>({wanted, listing.size(), kLongestList}));
    // Copied before the erase below, which destroys these handles and invalidates the iterators.
    Reply reply = listReply<HOBJ>(std::vector(listing.begin(), end));
    listing.erase(listing.begin(), end);
    return reply;
}

// The lock functions get name and serial packed in one record, while the ledger knows volumes by
// id.
VolumeId volumeIn(Request& request, Bytes identity)
{
    const auto named = recordIn<VolumeIdentity>(identity);
    return request.catalog.volume(named.szName, named.ulSerial).ulVolumeId;
}

// The client must keep the token in the reply's value, since unlockVolume() needs it. The group is
// ignored: the lock is on the volume, whichever group it was reached through.
Reply lockVolume(Request& request, Bytes identity, u16 /*stgGroup*/)
{
    return {.ulValue = request.ledger.lockVolume(volumeIn(request, identity), request.client)};
}

// The reply is the same whether or not the token fitted the lock.
Reply unlockVolume(Request& request, Bytes identity, LockToken token)
{
    request.ledger.unlockVolume(volumeIn(request, identity), token);
    return {};
}

// A function of this file can be requested only if it has an entry here. Two server functions
// share queryGroupVolumes(), so a change to its arguments or its answer affects both.
constexpr Answerer kFunctions[] = {
    answered<queryStgGroup>(ServerFunction::QueryStgGroup),
    answered<queryGroupVolumes>(ServerFunction::QueryGroupVolumes),
    answered<queryGroupVolumes>(ServerFunction::QueryClassVolumes),
    answered<queryGroupVolumesFor>(ServerFunction::QueryGroupVolumesFor),
    answered<queryGroupsOfVolume>(ServerFunction::QueryGroupsOfVolume),
    answered<addGroupVolume>(ServerFunction::AddGroupVolume),
    answered<removeGroupVolume>(ServerFunction::RemoveGroupVolume),
    answered<changeVolumeClass>(ServerFunction::ChangeVolumeClass),
    answered<queryVolumeById>(ServerFunction::QueryVolumeById),
    answered<queryVolumeByName>(ServerFunction::QueryVolumeByName),
    answered<volumeNameToId>(ServerFunction::VolumeNameToId),
    answered<queryLocation>(ServerFunction::QueryVolumeLocation),
    answered<updateLocation>(ServerFunction::UpdateVolumeLocation),
    answered<updateSpace>(ServerFunction::UpdateVolumeSpace),
    answered<renameVolume>(ServerFunction::RenameVolume),
    answered<updateExpiredPercents>(ServerFunction::UpdateExpiredPercents),
    answered<countVolumeObjects>(ServerFunction::CountVolumeObjects),
    answered<listVolumeObjects>(ServerFunction::ListVolumeObjects),
    answered<lockVolume>(ServerFunction::LockVolume),
    answered<unlockVolume>(ServerFunction::UnlockVolume),
};

} // namespace

// The table has static storage, so it outlives whatever refers to it.
FunctionTable volumeFunctions()
{
    return kFunctions;
}

} // namespace lumaris::server

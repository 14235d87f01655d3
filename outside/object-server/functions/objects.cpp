// Making, asking about and removing objects.

#include "outside/object-server/functions/function_table.h"
#include "outside/object-server/places.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/file.h"
#include "platform/kernel/text.h"

#include <algorithm>
#include <limits>

namespace lumaris::server {
namespace {

// A record can outlive its deletion, so finding it is not enough. The deleting routines read the
// catalog directly instead, and so accept an object that is already marked.
StoredObject liveObject(Request& request, HOBJ hObj)
{
    StoredObject object = request.catalog.object(hObj);
    require(!object.isDeleted(), Code::ObjectDeleted);
    return object;
}

// Serial 0 matches any volume of that name in the group. A volume that exists but belongs to
// another group passes the second lookup and ends as `BadVolumeName`.
Volume volumeOfGroup(Catalog& catalog, u16 stgGroup, Text name, u32 serial)
{
    for (const Volume& volume : catalog.volumesOfGroup(stgGroup)) {
        if (equalsIgnoringCase(volume.szName, name) && (serial == 0 || serial == volume.ulSerial))
            return volume;
    }
    catalog.volume(name, serial); // tells a wrong serial from a wrong name
    throw Refusal{Code::BadVolumeName};
}

/// Class 0 is the first of the group's management class.
u8 resolveStgClass(Catalog& catalog, u16 stgGroup, u8 stgClass)
{
    if (stgClass != 0)
        return catalog.stgClass(stgClass).bStgClass;
    // The default is found in two steps, from the group to its management class and from there to
    // that class's first entry. The check for an empty list must precede `front()`.
    const auto entries = catalog.mgtClassEntries(catalog.mgtClassOfGroup(stgGroup));
    require(!entries.empty(), Code::BadStorageClass);
    return entries.front().bStgClass;
}

StoredObject newObject(Catalog& catalog, u8 contentClass, u16 stgGroup)
{
    require(stgGroup != kNoStorageGroup, Code::BadStorageGroup);
    const kernel::DateTime now = kernel::localTime();
    StoredObject object;
    // Both dates come from one reading of the clock, so they agree even around midnight.
    object.usGroupDate = object.usClassDate = packDate(now.year, now.month, now.day);
    object.bContentClass = contentClass;
    object.usStgGroup = stgGroup;
    object.usMgtClass = catalog.mgtClassOfGroup(stgGroup);
    return object;
}

Reply createObject(Request& request, u8 contentClass, Text volumeName, u32 serial, u8 stgClass, u16 stgGroup)
{
    StoredObject object = newObject(request.catalog, contentClass, stgGroup);
    object.bStgClass = resolveStgClass(request.catalog, stgGroup, stgClass);
    // The object starts as a record without contents. A volume is optional at this point, and
    // without a name the serial is ignored.
    object.fsFlags = kNoFile;
    if (!volumeName.empty())
        object.volumeId = volumeOfGroup(request.catalog, stgGroup, volumeName, serial).ulVolumeId;
    return {.ulValue = request.catalog.addObject(object)};
}

Reply catalogObject(Request& request, u8 contentClass, Text volumeName, u32 serial, u16 stgGroup, Text path,
                    Text /*attributes*/, u16 /*value*/)
{
    StoredObject object = newObject(request.catalog, contentClass, stgGroup);
    const Volume volume = volumeOfGroup(request.catalog, stgGroup, volumeName, serial);
    const std::string root = rootOf(volume);
    const std::string fullPath = root + cleanObjectPath(path);
    // Nothing on disk is touched before this check. Without a root, the path would not lead to the
    // volume.
    require(!root.empty(), Code::VolumeNotAvailable);

    const auto status = kernel::fileStatus(fullPath);
    require(status && !status->isDirectory(), Code::FileNotFound);
    // The catalog keeps sizes in 32 bits. A file of 4294967295 bytes is accepted and one byte more
    // is refused, so the cast further down cannot cut the size short.
    require(status->size <= std::numeric_limits<u32>::max(), Code::NoSpace);
    // The checks that follow, and the path that is stored, use the resolved path, so two spellings
    // of one file count as the same file.
    const std::string realPath = required(realHostPath(fullPath), Code::FileNotFound);
    require(!isServersOwn(request.state, realPath), Code::BadPath);
    require(!isCatalogued(request.catalog, realPath), Code::FileNotFound);
    require(copyText(object.szPath, required(pathOnVolume(volume, realPath), Code::BadPath)), Code::BadPath);

    object.volumeId = volume.ulVolumeId;
    // Here the class follows the volume on which the file already lies, not the group's default.
    object.bStgClass = volume.bStgClass;
    object.ulFileSize = static_cast<u32>(status->size);
    return {.ulValue = request.catalog.addObject(object)};
}

Reply queryObject(Request& request, HOBJ hObj, Text machine)
{
    // The name is kept with the client because `queryMachineStages` later finds stages by it.
    request.client.machine = machine;
    const StoredObject object = liveObject(request, hObj);
    ObjectQueryRecord record{hObj,
                             object.ulFileSize,
                             object.usMgtClass,
                             object.bContentClass,
                             object.bStgClass,
                             object.usStgGroup};
    copyText(record.szVolumeName, object.szVolumeName);
    record.ulVolumeSerial = object.ulVolumeSerial;
    return recordReply(record);
}

Reply queryContentClass(Request& request, HOBJ hObj)
{
    return {.usAux = liveObject(request, hObj).bContentClass};
}

// Removes the record and leaves any file where it is. The catalog goes first: if that throws, the
// ledger still has the lock.
Reply deleteRecord(Request& request, HOBJ hObj)
{
    request.catalog.removeObject(hObj);
    request.ledger.forgetLock(hObj);
    return {};
}

/// Nothing on this pipe waits for a mount, so the migration program gets the work.
void deferDeletion(Catalog& catalog, StoredObject object)
{
    // A repeated request succeeds without queuing the same work twice.
    if (object.isDeleted())
        return;
    object.fsFlags |= kDeletionPending;
    // The mark and the queued work belong to one change, so that no object is marked deleted
    // without work that finishes the job.
    Catalog::Change change{catalog};
    catalog.updateObject(object);
    catalog.addDeferred({object.hObj, DeferredKind::DeleteObject});
    change.commit();
}

void deleteWithFile(Request& request, const StoredObject& object, const Volume& volume)
{
    const std::string root = rootOf(volume);
    require(!root.empty(), Code::VolumeNotAvailable);
    DoomedFile file{root + object.szPath};
    // A file that is already missing does not stop the deletion, since an empty status stands in
    // for it.
    file.birth = kernel::fileStatus(file.path).valueOr({}).identity.birth;

    // The record is exchanged for a note of the doomed file in one change, and the file itself
    // goes only after the commit. In the opposite order, a failed commit would leave a record
    // whose file is gone.
    Catalog::Change change{request.catalog};
    request.catalog.removeObject(object.hObj);
    request.catalog.addDoomedFile(file);
    change.commit();
    request.ledger.forgetLock(object.hObj);
    removeDoomedFile(request.catalog, file);
}

Reply deleteObject(Request& request, HOBJ hObj, u16 extent, LockToken token)
{
    const StoredObject object = request.catalog.object(hObj);
    const Lock* lock = request.ledger.lockOf(hObj);
    // A locked object can be deleted just by whoever presents the lock's token; without a lock the
    // token is not looked at. An open object is refused even with the right token.
    require(!lock || lock->token == token, Code::ObjectBusy);
    require(!request.ledger.isOpen(hObj), Code::AccessDenied);
    if (extent == store::kDeleteRecordOnly || !object.hasFile())
        return deleteRecord(request, hObj);

    const Volume volume = request.catalog.volume(object.volumeId);
    // A fixed volume can be reached at once. For any other volume the deletion is queued.
    if (volume.isFixed)
        deleteWithFile(request, object, volume);
    else
        deferDeletion(request.catalog, object);
    return {};
}

Reply deleteReference(Request& request, HOBJ hObj)
{
    const StoredObject object = request.catalog.object(hObj);
    require(!request.ledger.isOpen(hObj), Code::ObjectBusy);
    require(object.hasFile(), Code::NotOnVolume);

    // The file stays on its volume, and this reply tells the caller where it is once the record no
    // longer does.
    store::ReleasedFile file{.volumeSerial = object.ulVolumeSerial, .path = object.szPath};
    copyText(file.volumeName, object.szVolumeName);
    deleteRecord(request, hObj);
    return recordReply(file);
}

Reply changeObjectGroup(Request& request, HOBJ hObj, Text volumeName, u32 serial, u16 stgClass, u16 stgGroup)
{
    liveObject(request, hObj);
    // Any lock refuses the request, including one held by the caller, who has no token to present
    // here.
    require(request.ledger.lockOf(hObj) == nullptr, Code::ObjectBusy);
    require(stgGroup != kNoStorageGroup, Code::BadStorageGroup);
    request.catalog.mgtClassOfGroup(stgGroup);
    // The class arrives in 16 bits but is numbered in 8. Without this check 256 would become 0 and
    // silently select the group's default class.
    require(stgClass <= std::numeric_limits<u8>::max(), Code::BadStorageClass);
    const u8 newClass = resolveStgClass(request.catalog, stgGroup, static_cast<u8>(stgClass));
    if (!volumeName.empty())
        volumeOfGroup(request.catalog, stgGroup, volumeName, serial);
    // The object's record is not changed here; the new class and group wait in the queued entry.
    request.catalog.addDeferred({hObj, DeferredKind::ChangeGroup, newClass, stgGroup});
    return {};
}

constexpr Answerer kFunctions[] = {
    answered<createObject>(ServerFunction::CreateObject),
    answered<catalogObject>(ServerFunction::CatalogObject),
    answered<queryObject>(ServerFunction::QueryObject),
    answered<queryContentClass>(ServerFunction::QueryContentClass),
    answered<deleteObject>(ServerFunction::DeleteObject),
    answered<deleteRecord>(ServerFunction::DeleteRecord),
    answered<deleteReference>(ServerFunction::DeleteReference),
    answered<changeObjectGroup>(ServerFunction::ChangeObjectGroup),
};

} // namespace

FunctionTable objectFunctions()
{
    return kFunctions;
}

} // namespace lumaris::server

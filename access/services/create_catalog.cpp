// Making class objects: empty ones, and ones from files that exist.

#include "access/services/handlers.h"
#include "access/services/library.h"
#include "access/services/open_objects.h"
#include "platform/kernel/memory.h"
#include "store/definitions.h"

#include <cstring>

namespace lumaris::access {
namespace {

constexpr Service kLmsCreateClsObj{
    {"LmsCreateClsObj", traceEntry(1009, 1516)}, 1517, 1518, "LmsCreateObjCls"};
constexpr Routine kValidCreateObj{"ValidCreateObj", traceInternal(1496, 1996)};
constexpr Routine kCreateClsObj{"CreateClsObj", traceEntry(1017, 1520)};
constexpr u16 kCreateDetails = 1011;

constexpr Service kLmsCatalogClsObj{
    {"LmsCatalogClsObj", traceEntry(1001, 1503)}, 1505, 1506, "LmsCatalogObjCls"};
constexpr Routine kValidCatalogObj{"ValidCatalogObj", traceInternal(1499, 1999)};
constexpr Routine kValidateVolumeInfo{"ValidateVolumeInfo", traceInternal(1498, 1998)};
constexpr Routine kCatalogClsObj{"CatalogClsObj", traceEntry(1005, 1509)};
constexpr u16 kCatalogDetails = 1003;

constexpr size_t kLongestVolumeName = 12;
constexpr size_t kLongestPath = 234;
constexpr u32 kAnySerial = 0;

// The codes of the storage group query that callers may see as they are.
constexpr Code kGroupCodes[]{
    Code::BadStorageGroup, Code::CommunicationFailed, Code::InternalFailure, Code::DriveNotReady,
    Code::NoMemory,        Code::ServicesNotStarted,  Code::NoThread,        Code::StoreNotStarted,
    Code::DatabaseBusy,    Code::DatabaseFailure};

/// What differs between a create and a catalog once the handler has made the object.
struct Origin {
    Routine addNode;
    Routine cleanUp;
    // Takes back what the handler made: a created object is deleted, a catalogued one is
    // uncatalogued.
    Reply (*undo)(Call& call, const DCBNode& node);
};

Reply deleteAgain(Call& call, const DCBNode& node)
{
    return callHandler(call, node.bClassId, kDeleteEntry, node.hObj);
}

// The handler wants places for the volume name and serial number, and answers with text in a
// kernel segment. None of it is needed here, but the segment has to be freed.
Reply uncatalogAgain(Call& call, const DCBNode& node)
{
    std::array<char, kVolumeNameSize> volume{};
    u32 serial = 0;
    const Reply reply =
        callHandler(call, node.bClassId, kUncatalogEntry, node.hObj, volume.data(), &serial, kNoCancel);
    kernel::freeSegment(reply.valueAs<char>());
    return reply;
}

constexpr Origin kCreated{{"AddDCBNodeCreate", traceInternal(1495, 1995)},
                          {"CleanUpCreate", traceInternal(1494, 1994)},
                          deleteAgain};
constexpr Origin kCatalogued{{"AddDCBNodeCatalog", traceInternal(1118, 1621)},
                             {"CleanUpCatalog", traceInternal(1150, 1644)},
                             uncatalogAgain};

// Enters the object in the list of open objects. A refusal by the list is reported as
// SystemFailure, and the caller then has to undo the object.
Code addNode(const Origin& origin, const DCBNode& node, LmsStatus* pStatus)
{
    Call call{origin.addNode, pStatus};
    return openObjects().add(node) ? call.succeed()
                                   : call.fail(Code::SystemFailure, Site{1}, "LLGetListNode");
}

/// The node that the list holds under this handle is another object's, and stays.
Code cleanUp(const Origin& origin, const DCBNode& node, LmsStatus* pStatus)
{
    Call call{origin.cleanUp, pStatus};
    // Closes the object before undoing it, and discards its changes. The undo is tried even if the
    // close fails.
    const Reply closed = callHandler(call, node.bClassId, kCloseEntry, node.hClsObj, kDiscardChanges);
    const Reply undone = origin.undo(call, node);
    // Anything but Ok from either call, a warning included, becomes InternalFailure.
    return call.finish(closed.code == Code::Ok && undone.code == Code::Ok ? Code::Ok : Code::InternalFailure);
}

/// Gives the caller the new object, entered in the list if it is open, or else undoes its making.
Code deliver(Call& call, const Origin& origin, const Reply& made, bool isOpen, u8 classId, u32 pageCount)
{
    // The handler returns the open handle in `usAux` and the object's own handle in `ulValue`. For
    // an object that is not open the first is set to zero, whatever the handler answered.
    const DCBNode node{.hClsObj = isOpen ? made.usAux : ClassObjectHandle{0},
                       .hObj = static_cast<HOBJ>(made.ulValue),
                       .ulPageCount = pageCount,
                       .bClassId = classId};
    // An object that is not open has no place in the list, so this step counts as successful for
    // it.
    if (const Code added = isOpen ? addNode(origin, node, call.status()) : Code::Ok; added != Code::Ok) {
        // Logged before the clean-up, so that the first fault is on record even if the clean-up
        // fails and its code is returned instead.
        call.log(added, Site{1}, {origin.addNode.name, added});
        if (const Code undone = cleanUp(origin, node, call.status()); undone != Code::Ok)
            return call.passOn(undone, Site{2}, origin.cleanUp.name);
        return call.finish(added);
    }
    call.succeed(node.hClsObj, node.hObj);
    // Ends with the handler's code instead of Ok, because a warning also leads here and the caller
    // should still see it.
    return call.finish(made.code);
}

// Tests the class and the access mode before the handler is called. The volume, storage class,
// storage group and attributes are passed on to the handler untested.
Code ValidCreateObj(u8 classId, AccessMode accessMode, LmsStatus* pStatus)
{
    Call call{kValidCreateObj, pStatus};
    if (!findContentClass(classId))
        return call.fail(Code::BadContentClass, Site{1});
    return isValid(accessMode) ? call.succeed() : call.fail(Code::BadAccessMode, Site{2});
}

Code CreateClsObj(u8 classId, const char* volume, u32 serial, u8 storageClass, u16 storageGroup,
                  const char* attributes, AccessMode accessMode, CancelHandle cancel, u16 keepOpen,
                  LmsStatus* pStatus)
{
    Call call{kCreateClsObj, pStatus};
    const Reply made = callHandler(call, classId, kCreateEntry, classId, volume, serial, storageClass,
                                   storageGroup, attributes, accessMode, cancel, keepOpen);
    // A new object is delivered with a page count of zero. After a failure there is nothing to
    // undo, and the handler's code is returned.
    return made.done() ? deliver(call, kCreated, made, keepOpen != kCloseAgain, classId, 0) : made.code;
}

// Holds the caller's pointers, not copies of what they point to. `pageCount` may be null if the
// object is to be closed again.
struct CatalogRequest {
    u8 classId;
    const char* volume;
    u32 serial;
    u16 storageGroup;
    const char* path;
    const char* attributes;
    u16 serverValue;
    AccessMode accessMode;
    CancelHandle cancel;
    u16 keepOpen;
    u32* pageCount;
};

// Checks that the storage group has a volume with this name and serial number. kAnySerial accepts
// the first volume whose name matches.
Code ValidateVolumeInfo(std::string_view name, u32 serial, u16 storageGroup, LmsStatus* pStatus)
{
    Call call{kValidateVolumeInfo, pStatus};
    const Code code = callSync(LmsQueryObjectStgGroup, pStatus, storageGroup);
    // The record is taken over before clearResults removes its address from the shared status
    // block, and is freed when this function returns.
    const kernel::SegmentPtr<StgGroupRecord> group{code == Code::Ok ? pStatus->valueAs<StgGroupRecord>()
                                                                    : nullptr};
    call.clearResults();
    if (!group)
        return call.passOn(code, kGroupCodes, Site{1}, "LmsQueryObjectStgGroup");

    bool nameIsKnown = false;
    for (const VolumeEntry& volume : std::span{group->pVolumes, group->usNumVolumes}) {
        if (name != volume.szName)
            continue;
        if (serial == kAnySerial || serial == volume.ulSerial)
            return call.succeed();
        // The search goes on, since another volume may have the same name. With DISK1 listed under
        // serials 7 and 9, asking for 9 succeeds at the second entry, asking for 5 gives
        // BadVolumeSerial, and asking for DISK2 gives BadVolumeName.
        nameIsKnown = true;
    }
    return call.fail(nameIsKnown ? Code::BadVolumeSerial : Code::BadVolumeName, Site{2});
}

// False for an empty string as well as for one that is too long. The pointer must not be null, so
// the callers test that first.
bool hasLengthUpTo(const char* text, size_t longest)
{
    return *text != '\0' && std::strlen(text) <= longest;
}

// Reports the first fault found, so the order of the tests decides which code the caller gets for
// a request with several. The volume's name is tested before ValidateVolumeInfo queries the
// storage group with it.
Code ValidCatalogObj(const CatalogRequest& request, LmsStatus* pStatus)
{
    Call call{kValidCatalogObj, pStatus};
    if (!findContentClass(request.classId))
        return call.fail(Code::BadContentClass, Site{1});
    if (request.storageGroup == kNoStorageGroup)
        return call.fail(Code::BadStorageGroup, Site{2});
    if (!request.volume)
        return call.fail(Code::NullVolumeName, Site{3});
    if (!hasLengthUpTo(request.volume, kLongestVolumeName))
        return call.fail(Code::BadVolumeName, Site{4});

    const Code code = ValidateVolumeInfo(request.volume, request.serial, request.storageGroup, pStatus);
    if (code != Code::Ok)
        return call.passOn(code, Site{5}, kValidateVolumeInfo.name);

    if (!request.path)
        return call.fail(Code::NullPath, Site{6});
    if (!hasLengthUpTo(request.path, kLongestPath))
        return call.fail(Code::BadPath, Site{7});
    if (!isValid(request.accessMode))
        return call.fail(Code::BadAccessMode, Site{8});
    // CatalogClsObj writes through this pointer without a test of its own whenever the object is
    // to stay open.
    if (request.keepOpen != kCloseAgain && !request.pageCount)
        return call.fail(Code::NullPageCount, Site{9});
    return call.succeed();
}

Code CatalogClsObj(const CatalogRequest& request, LmsStatus* pStatus)
{
    Call call{kCatalogClsObj, pStatus};
    // A local count, so that the caller's variable is written once, when the outcome is known.
    u32 pageCount = 0;
    const Reply made =
        callHandler(call, request.classId, kCatalogEntry, request.classId, request.volume, request.serial,
                    request.storageGroup, request.path, request.attributes, request.serverValue,
                    request.accessMode, request.cancel, request.keepOpen, &pageCount);

    const bool keepOpen = request.keepOpen != kCloseAgain;
    // With CatalogIncomplete the object is treated as not open even if the caller asked to keep it
    // so. It then gets a zero handle and no entry in the list.
    const bool isOpen = keepOpen && made.code != Code::CatalogIncomplete;
    const Code code =
        made.done() ? deliver(call, kCatalogued, made, isOpen, request.classId, pageCount) : made.code;
    // The count is handed out only for an object that really is open. A failed or incomplete
    // catalog stores zero, and a request to close again leaves the pointer alone, as it may be
    // null.
    if (keepOpen)
        *request.pageCount = isOpen && isDone(code) ? pageCount : 0;
    return code;
}

} // namespace

extern "C" Code LmsCreateClsObj(u8 bClassId, const char* pszVolName, u32 ulVolSerial, u8 bStgClassId,
                                u16 usStgGroupId, const char* pszAttrText, AccessMode bAccessMode,
                                CancelHandle hCancelSem, u16 usKeepOpen, u16 fOptions, NotifyHandle hNotify,
                                u16 usNotifyMsg, LmsStatus* pStatus)
{
    AccessCall call{kLmsCreateClsObj, {fOptions, hNotify, usNotifyMsg, pStatus}, traced(bClassId)};
    call.traceDetails(kCreateDetails, ulVolSerial, bStgClassId, usStgGroupId, bAccessMode, usKeepOpen,
                      hCancelSem);
    if (call.refused())
        return call.code();
    // Bad arguments are reported here, before CreateClsObj is run and a handler is involved.
    if (const Code code = ValidCreateObj(bClassId, bAccessMode, call.status()); code != Code::Ok)
        return call.passOn(code, Site{1}, kValidCreateObj.name);
    return call.run(CreateClsObj, bClassId, pszVolName, ulVolSerial, bStgClassId, usStgGroupId, pszAttrText,
                    bAccessMode, hCancelSem, usKeepOpen);
}

extern "C" Code LmsCatalogClsObj(u8 bClassId, const char* pszVolName, u32 ulVolSerial, u16 usStgGroupId,
                                 const char* pszPath, const char* pszAttrText, u16 usServerValue,
                                 AccessMode bAccessMode, CancelHandle hCancelSem, u16 usKeepOpen,
                                 u32* pulPageCount, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                                 LmsStatus* pStatus)
{
    AccessCall call{kLmsCatalogClsObj, {fOptions, hNotify, usNotifyMsg, pStatus}, traced(bClassId)};
    call.traceDetails(kCatalogDetails, usStgGroupId, ulVolSerial);
    if (call.refused())
        return call.code();

    // The order must match the members of CatalogRequest, because the values are assigned by
    // position.
    const CatalogRequest request{bClassId,   pszVolName,  ulVolSerial,   usStgGroupId,
                                 pszPath,    pszAttrText, usServerValue, bAccessMode,
                                 hCancelSem, usKeepOpen,  pulPageCount};
    if (const Code code = ValidCatalogObj(request, call.status()); code != Code::Ok)
        return call.passOn(code, Site{1}, kValidCatalogObj.name);
    return call.run(CatalogClsObj, request);
}

} // namespace lumaris::access

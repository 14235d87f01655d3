// The two ways in which an object comes to be: empty, or from a file that lies on a volume.

#include "base/dbcs/dbcs.h"
#include "store/client/open.h"
#include "store/client/removal.h"
#include "store/client/split_path.h"
#include "store/client/store_call.h"

namespace lumaris {

using namespace store;

namespace {

constexpr Routine kCreateWorker{"CreateObject"};
constexpr Routine kCatalogWorker{"CatalogObject"};
constexpr Routine kPutEa{"PutEa"};

constexpr Routine kCreateEntry = storeEntry("LmsCreateObject", 110, kCreateWorker.name);
constexpr Routine kCatalogEntry = storeEntry("LmsCatalogObject", 111, kCatalogWorker.name);

/// This one entry lets a name through that is a character longer than any volume's.
constexpr TextRule kCatalogVolumeRule{kVolumeNameSize + 1, Code::NullVolumeName, Code::BadVolumeName};

/// What cannot be the caller's fault when the object has only just been made.
constexpr Code kInternalOnCreate[] = {Code::BadOpenMode,   Code::BadObjectHandle, Code::ObjectDeleted,
                                      Code::ReopenRefused, Code::FileNotFound,    Code::FileNotAccessible};

struct NewObject {
    u8 contentClass;
    const char* volumeName;
    u32 volumeSerial;
    u16 stgGroup;
    AccessMode accessMode;
    CancelHandle hCancelSem;
    bool keepOpen;
};

/// A list of three typed values: the handle, the content class and the attribute text.
std::vector<u8> objectTag(HOBJ hObj, u8 contentClass, std::string_view attributes)
{
    constexpr u16 kMixedList = 0xFFDF;
    constexpr u16 kBinary = 0xFFFE;
    constexpr u16 kText = 0xFFFD;
    constexpr u16 kDefaultCodePage = 0;
    constexpr u16 kValueCount = 3;

    ByteWriter tag;
    for (const u16 word : {kMixedList, kDefaultCodePage, kValueCount})
        tag.writeU16(word);
    tag.writeU16(kBinary);
    tag.writeU16(sizeof(u32));
    tag.writeU32(hObj);
    tag.writeU16(kBinary);
    tag.writeU16(sizeof(u16));
    tag.writeU16(contentClass);
    tag.writeU16(kText);
    tag.writeU16(static_cast<u16>(attributes.size()));
    tag.writeText(attributes);
    return tag.take();
}

Code PutEa(HOBJACC hObjAcc, u8 contentClass, const char* attributes, LmsStatus* pStatus)
{
    Call call{kPutEa, pStatus};
    const auto open = findOpenFile(call, hObjAcc);
    if (!open)
        return call.code();
    const auto tag = objectTag(open->hObj, contentClass, attributes ? attributes : "");
    if (const auto error = kernel::File::borrow(open->file).setExtendedAttribute(kObjectTagName, tag);
        failed(error))
        return call.fail(Code::SystemFailure, Site{1}, {"DosSetFileInfo", error});
    return call.finish(Code::Ok);
}

/// The new open, or 0 after a failure.
HOBJACC openNew(FirstFailure& failure, HOBJ hObj, const NewObject& object, LmsStatus* pStatus)
{
    const Code code = OpenObject({hObj, OpenMode::Update, object.accessMode, object.hCancelSem}, pStatus);
    return failure.note(code, Site{2}, "OpenObject") ? pStatus->usAux : 0;
}

Code CreateObject(const NewObject& object, u8 stgClass, LmsStatus* pStatus)
{
    Call call{kCreateWorker, pStatus};
    FirstFailure failure{call};
    const Reply reply = ask(pStatus, ServerFunction::CreateObject, object.contentClass, object.volumeName,
                            object.volumeSerial, stgClass, object.stgGroup);
    if (failure.note(reply.code, Site{1}, kRequestName)) {
        const HOBJ hObj = reply.ulValue;
        const HOBJACC hObjAcc = openNew(failure, hObj, object, pStatus);
        if (!failure && !object.keepOpen)
            failure.note(CloseObject(hObjAcc, kCommitChanges, pStatus), Site{3}, "CloseObject");
        if (!failure)
            return call.succeed(object.keepOpen ? hObjAcc : 0, hObj);
        failure.note(DeleteObject(hObj, pStatus), Site{4}, "DeleteObject");
    }
    call.clearResults();
    return call.finish(contains(kInternalOnCreate, failure.code()) ? Code::InternalFailure : failure.code());
}

void uncatalog(FirstFailure& failure, HOBJ hObj, LmsStatus* pStatus)
{
    char volumeName[kVolumeNameSize];
    u32 volumeSerial = 0;
    if (failure.note(DeleteObjectReference(hObj, volumeName, &volumeSerial, pStatus), Site{5},
                     "DeleteObjectReference"))
        takeResult<char>(pStatus).reset();
}

Code CatalogObject(const NewObject& object, const std::string& path, const char* attributes, u16 value,
                   LmsStatus* pStatus)
{
    Call call{kCatalogWorker, pStatus};
    const Reply reply = ask(pStatus, ServerFunction::CatalogObject, object.contentClass, object.volumeName,
                            object.volumeSerial, object.stgGroup, path.c_str(), attributes, value);
    if (reply.failed())
        return failRequest(call, reply, Site{1});

    FirstFailure failure{call};
    const HOBJ hObj = reply.ulValue;
    if (const HOBJACC tagging = openNew(failure, hObj, object, pStatus)) {
        // The tag is a help to people. A file system that cannot hold it holds the object all the same.
        if (const Code code = PutEa(tagging, object.contentClass, attributes, pStatus); code != Code::Ok)
            call.log(code, Site{3}, {"PutEA", code});
        failure.note(CloseObject(tagging, kCommitChanges, pStatus), Site{4}, "CloseObject");
    }
    const HOBJACC hObjAcc = !failure && object.keepOpen ? openNew(failure, hObj, object, pStatus) : 0;
    if (!failure)
        return call.succeed(hObjAcc, hObj);

    uncatalog(failure, hObj, pStatus);
    call.clearResults();
    return call.finish(failure.code());
}

} // namespace

Code LmsCreateObject(u8 bContentClass, const char* pszVolumeName, u32 ulVolumeSerial, u8 bStgClass,
                     u16 usStgGroup, const char* /*pszAttributes*/, AccessMode bAccessMode,
                     CancelHandle hCancelSem, u16 usKeepOpen, u16 fOptions, NotifyHandle hNotify,
                     u16 usNotifyMsg, LmsStatus* pStatus)
{
    StoreCall call{kCreateEntry, {fOptions, hNotify, usNotifyMsg, pStatus}};
    if (call.refused())
        return call.code();
    if (!isValid(bAccessMode))
        return call.fail(Code::BadAccessMode, Site{1});
    if (usStgGroup == kNoStorageGroup)
        return call.fail(Code::BadStorageGroup, Site{2});

    const NewObject object{bContentClass, pszVolumeName, ulVolumeSerial,           usStgGroup,
                           bAccessMode,   hCancelSem,    usKeepOpen != kCloseAgain};
    return call.run(CreateObject, object, bStgClass);
}

Code LmsCatalogObject(u8 bContentClass, char* pszVolumeName, u32 ulVolumeSerial, u16 usStgGroup,
                      const char* pszPath, const char* pszAttributes, u16 usValue, AccessMode bAccessMode,
                      CancelHandle hCancelSem, u16 usKeepOpen, u16 fOptions, NotifyHandle hNotify,
                      u16 usNotifyMsg, LmsStatus* pStatus)
{
    StoreCall call{kCatalogEntry, {fOptions, hNotify, usNotifyMsg, pStatus}};
    if (call.refused())
        return call.code();
    if (!isValid(bAccessMode))
        return call.fail(Code::BadAccessMode, Site{1});
    if (!pszPath)
        return call.fail(Code::NullPath, Site{2});
    const PathParts parts = splitPath(pszPath, true);
    if (!parts.directory.starts_with('\\') || parts.name.empty())
        return call.fail(Code::BadPath, Site{3});
    if (!call.accepts(pszVolumeName, kCatalogVolumeRule, Site{4}))
        return call.code();
    if (usStgGroup == kNoStorageGroup)
        return call.fail(Code::BadStorageGroup, Site{5});

    const NewObject object{bContentClass, MXSTRUPR(pszVolumeName),  ulVolumeSerial, usStgGroup, bAccessMode,
                           hCancelSem,    usKeepOpen != kCloseAgain};
    const std::string path = std::string{parts.directory}.append(parts.name).append(parts.extension);
    return call.run(CatalogObject, object, path, pszAttributes, usValue);
}

} // namespace lumaris

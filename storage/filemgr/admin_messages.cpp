// The administrator's messages about failed calls on the files of stored objects. A failure on a volume
// names the volume, since its medium is what someone must see to; one elsewhere names the file. A volume
// that is not ready is the mount manager's to report, so it sends nothing here.

#include "base/utility/call.h"
#include "platform/kernel/file.h"
#include "storage/filemgr/filemgr.h"
#include "store/administration.h"

#include <algorithm>
#include <span>
#include <string>

namespace lumaris {
namespace {

using kernel::Error;

constexpr Routine kMapCopy{"OmsFmMapSACopy", tracedAsEntry(TraceClass::StorageManagement, 1241)};
constexpr Routine kMapSetFileMode{"OmsFmMapSASetFileMode",
                                  tracedAsEntry(TraceClass::StorageManagement, 1242)};
constexpr Routine kMapMkDir{"OmsFmMapSAMkDir", tracedAsEntry(TraceClass::StorageManagement, 1243)};
constexpr Routine kMapDelete{"OmsFmMapSADelete", tracedAsEntry(TraceClass::StorageManagement, 1244)};
constexpr Routine kMapOpen{"OmsFmMapSAOpen", tracedAsEntry(TraceClass::StorageManagement, 1245)};
constexpr Routine kMapClose{"OmsFmMapSAClose", tracedAsEntry(TraceClass::StorageManagement, 1246)};
constexpr Routine kMapQPathInfo{"OmsFmMapSAQPathInfo", tracedAsEntry(TraceClass::StorageManagement, 1247)};
constexpr Routine kMapQFSInfo{"OmsFmMapSAQFSInfo", tracedAsEntry(TraceClass::StorageManagement, 1248)};
constexpr Routine kMapLoadModule{"OmsFmMapSALoadModule", tracedAsEntry(TraceClass::StorageManagement, 1249)};
constexpr Routine kMapMountVolume{"OmsFmMapSAMountVolume",
                                  tracedAsEntry(TraceClass::StorageManagement, 1250)};

using Codes = std::span<const u16>;

constexpr u16 kNoMemory = toNumber(Error::NoMemory);
constexpr u16 kNotReady = toNumber(Error::NotReady);
constexpr u16 kWriteProtected = toNumber(Error::WriteProtected);
constexpr u16 kDiskFull = toNumber(Error::DiskFull);

/// Failures that say nothing about a medium: none, or no memory.
constexpr u16 kNothingToTell[] = {0, kNoMemory};

bool isAmong(u16 code, Codes codes)
{
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

void send(const Routine& routine, Code message, u16 code, const std::string& name)
{
    OmsFmSysAdminMsg(toNumber(message), routine.name, 1, "DS", unsigned{code}, name.c_str());
}

/// The rule that most calls on one file follow.
Code tellOfFile(const Routine& routine, u16 code, Codes silent, const char* pszFile, const char* pszVolume)
{
    Call call{routine, nullptr};
    const std::string volume = pszVolume ? pszVolume : "";
    if (isAmong(code, silent))
        return call.finish(Code::Ok);
    if (volume.empty())
        send(routine, Code::FileFailedMessage, code, pszFile ? pszFile : "");
    else if (code != kNotReady)
        send(routine, Code::VolumeFileMessage, code, volume);
    return call.finish(Code::Ok);
}

} // namespace

extern "C" {

Code OmsFmMapSASetFileMode(u16 usCode, const char* pszFile, const char* pszVolume)
{
    return tellOfFile(kMapSetFileMode, usCode, kNothingToTell, pszFile, pszVolume);
}

Code OmsFmMapSAOpen(u16 usCode, const char* pszFile, const char* pszVolume)
{
    return tellOfFile(kMapOpen, usCode, kNothingToTell, pszFile, pszVolume);
}

Code OmsFmMapSAQPathInfo(u16 usCode, const char* pszFile, const char* pszVolume)
{
    return tellOfFile(kMapQPathInfo, usCode, kNothingToTell, pszFile, pszVolume);
}

Code OmsFmMapSAMkDir(u16 usCode, const char* pszFile, const char* pszVolume)
{
    // A directory that exists or cannot be made is found out by the file made in it next.
    static constexpr u16 kFoundOutLater[] = {
        0, toNumber(Error::AccessDenied), kNoMemory, kWriteProtected, kNotReady, kDiskFull};
    return tellOfFile(kMapMkDir, usCode, kFoundOutLater, pszFile, pszVolume);
}

Code OmsFmMapSADelete(u16 usCode, const char* pszFile, const char* pszVolume)
{
    const std::string volume = pszVolume ? pszVolume : "";
    if (usCode == kWriteProtected && !volume.empty()) {
        Call call{kMapDelete, nullptr};
        OmsFmSysAdminMsg(toNumber(Code::WriteProtectedMessage), kMapDelete.name, 1, "S", volume.c_str());
        return call.finish(Code::Ok);
    }
    static constexpr u16 kGoneAlready[] = {0, toNumber(Error::NotFound), kNoMemory};
    return tellOfFile(kMapDelete, usCode, kGoneAlready, pszFile, pszVolume);
}

Code OmsFmMapSAClose(u16 /*usCode*/, const char* /*pszFile*/, const char* /*pszVolume*/)
{
    // A close that fails has lost nothing that the administrator could mend.
    Call call{kMapClose, nullptr};
    return call.finish(Code::Ok);
}

Code OmsFmMapSAQFSInfo(u16 usCode, u32 ulDrive, const char* pszVolume)
{
    const std::string drive = ulDrive >= 1 && ulDrive <= 26
                                  ? std::string{static_cast<char>('@' + ulDrive), ':'}
                                  : std::to_string(ulDrive);
    return tellOfFile(kMapQFSInfo, usCode, kNothingToTell, drive.c_str(), pszVolume);
}

Code OmsFmMapSALoadModule(u16 usCode, const char* pszModule)
{
    Call call{kMapLoadModule, nullptr};
    if (usCode != 0)
        OmsFmSysAdminMsg(toNumber(Code::ModuleNotLoadedMessage), kMapLoadModule.name, 1, "S",
                         pszModule ? pszModule : "");
    return call.finish(Code::Ok);
}

Code OmsFmMapSAMountVolume(u16 usCode, const char* pszVolume)
{
    // Answers that the mount manager reports itself, or that say the volume is only slow to come.
    static constexpr u16 kToldElsewhere[] = {0,
                                             kNoMemory,
                                             toNumber(Code::VolumeSpaceNotRecorded),
                                             toNumber(Code::SystemFailure),
                                             toNumber(Code::NoLock),
                                             toNumber(Code::AllMountSlotsInUse),
                                             toNumber(Code::VolumeNotReachable),
                                             toNumber(Code::Cancelled)};
    Call call{kMapMountVolume, nullptr};
    if (!isAmong(usCode, kToldElsewhere))
        send(kMapMountVolume, Code::MountRefusedMessage, usCode, pszVolume ? pszVolume : "");
    return call.finish(Code::Ok);
}

Code OmsFmMapSACopy(u16 usCode, const char* pszSource, const char* pszSourceVolume, const char* pszTarget,
                    const char* pszTargetVolume)
{
    Call call{kMapCopy, nullptr};
    const std::string sourceVolume = pszSourceVolume ? pszSourceVolume : "";
    const std::string targetVolume = pszTargetVolume ? pszTargetVolume : "";
    if (isAmong(usCode, kNothingToTell))
        return call.finish(Code::Ok);
    if (usCode == kDiskFull) {
        // A volume that is full is the volume choice's to avoid; a full staging area is told of here.
        if (targetVolume.empty())
            OmsFmSysAdminMsg(toNumber(Code::StagingFullMessage), kMapCopy.name, 1, "");
        return call.finish(Code::Ok);
    }
    // Which side failed shows when the source alone is read once more.
    const Error reread = kernel::copyFile(pszSource ? pszSource : "", "NUL");
    if (reread != Error::None) {
        if (sourceVolume.empty())
            send(kMapCopy, Code::FileFailedMessage, usCode, pszSource ? pszSource : "");
        else if (reread != Error::NotReady)
            send(kMapCopy, Code::VolumeFileMessage, usCode, sourceVolume);
    } else if (targetVolume.empty()) {
        send(kMapCopy, Code::FileFailedMessage, usCode, pszTarget ? pszTarget : "");
    } else {
        send(kMapCopy, Code::VolumeFileMessage, usCode, targetVolume);
    }
    return call.finish(Code::Ok);
}

} // extern "C"

} // namespace lumaris

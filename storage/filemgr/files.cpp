// The file manager's primitives on single files. Each checks before and after its file-system call that
// the volume is still mounted where the caller found it, so that a volume exchanged in a drive meanwhile
// is noticed rather than written to.

#include "storage/filemgr/files.h"

#include "platform/kernel/directory.h"
#include "platform/kernel/error_class.h"
#include "platform/kernel/file.h"
#include "platform/kernel/text.h"
#include "storage/filemgr/filemgr.h"
#include "storage/filemgr/volume.h"
#include "store/administration.h"
#include "store/records.h"

namespace lumaris {
namespace {

using namespace filemgr;
using kernel::Error;
using kernel::ErrorAction;
using kernel::ErrorClass;
using kernel::ErrorLocus;

constexpr Routine kMapDiskError{"OmsFmMapDiskErr", tracedAsEntry(TraceClass::StorageManagement, 1211)};
constexpr Routine kFileCopy{"OmsFmFileCopy", tracedAsEntry(TraceClass::StorageManagement, 1212)};
constexpr Routine kFileDelete{"OmsFmFileDelete", tracedAsEntry(TraceClass::StorageManagement, 1213)};
constexpr Routine kQueryPathInfo{"OmsFmQueryPathInfo", tracedAsEntry(TraceClass::StorageManagement, 1214)};
constexpr Routine kFileCreate{"OmsFmFileCreate", tracedAsInternal(TraceClass::StorageManagement, 1215)};

constexpr std::string_view kObjectDirectory = "\\OMS_DATA";
/// A volume that is write-protected or not ready may be readied by hand: so many tries, so far apart.
constexpr int kDirectoryTries = 16;
// With 16 tries the directory is asked for once at the start and then after each of at most 15
// waits, so an unready volume holds the caller for up to 15 x 15 s = 225 s.
constexpr kernel::Milliseconds kDirectoryRetryWait = 15'000;

// mapDiskError searches this table last, after it has dealt with write protection and hardware
// faults. A class that is not listed here comes out as SystemFailure.
constexpr std::pair<ErrorClass, Code> kCodesOfClass[] = {
    {ErrorClass::OutOfResources, Code::NoSpace},
    {ErrorClass::Authorization, Code::AccessDenied},
    {ErrorClass::NotFound, Code::FileNotFound},
    {ErrorClass::Locked, Code::NotCatalogued},
};

// The order of the tests matters: the first that applies decides. An error whose place is known
// and is not the disk never reaches the table, so running out of some other resource is not told
// as NoSpace.
Code mapDiskError(Error error)
{
    const kernel::ErrorClassification how = kernel::classifyError(error);
    if (how.locus != ErrorLocus::Unknown && how.locus != ErrorLocus::Disk)
        return Code::SystemFailure;
    // Tested by its own number before the class is looked at, so the answer does not depend on how
    // the classification files write protection.
    if (error == Error::WriteProtected)
        return Code::VolumeNotAvailable;
    // A hardware fault that somebody can put right makes the volume unavailable for now; any other
    // is a failure of the system.
    if (how.errorClass == ErrorClass::Hardware)
        return how.action == ErrorAction::RetryAfterIntervention ? Code::VolumeNotAvailable
                                                                 : Code::SystemFailure;
    for (const auto& [errorClass, code] : kCodesOfClass)
        if (errorClass == how.errorClass)
            return code;
    return Code::SystemFailure;
}

// Hours take bits 11 to 15, minutes bits 5 to 10 and the seconds, halved, bits 0 to 4. 13:45:30
// gives 26624 + 1440 + 15 = 28079; 13:45:31 gives the same, since an odd second is lost.
u16 packedTime(const kernel::DateTime& time)
{
    return static_cast<u16>(time.hour << 11 | time.minute << 5 | time.second / 2);
}

// The packed date counts its years from 1980 and cannot hold an earlier one, so such a date
// becomes 0.
u16 packedDate(const kernel::DateTime& time)
{
    return time.year < 1980 ? 0 : packDate(time.year, time.month, time.day);
}

// Sizes have 32 bits in the caller's buffer. A file of 5 GiB is told as 0xFFFFFFFF rather than as
// the 1 GiB that a plain cast would leave.
u32 clipped(u64 size)
{
    return size > 0xFFFFFFFFU ? 0xFFFFFFFFU : static_cast<u32>(size);
}

// The writes run in the order of the layout, without gaps: three pairs of date and time at 0, 4
// and 8, the size at 12, the allocated size at 16, the attributes at 20 and the size of the
// extended attributes at 22, which ends at 26. `pInfo` must have room for all of it.
void writePathInfo(u8* pInfo, const kernel::FileStatus& status)
{
    ByteWriter writer{MutableBytes{pInfo, kPathInfoSize}};
    for (const kernel::DateTime* time : {&status.created, &status.accessed, &status.modified}) {
        writer.writeU16(packedDate(*time));
        writer.writeU16(packedTime(*time));
    }
    writer.writeU32(clipped(status.size));
    writer.writeU32(clipped(status.allocated));
    writer.writeU16(status.attributes);
    writer.writeU32(status.attributeListSize);
}

/// Both volumes still where they were.
Code verifyBoth(Call& call, const u8* pSrcVolume, const char* pszSrcMount, const u8* pDstVolume,
                const char* pszDstMount, Site site)
{
    LmsStatus status = chainedTo(*call.status());
    // A null mount path is turned into an empty one here, because a string cannot be built from a
    // null pointer.
    const Code code = verifyVolumes({pSrcVolume, pszSrcMount ? pszSrcMount : ""},
                                    {pDstVolume, pszDstMount ? pszDstMount : ""}, &status);
    if (code != Code::Ok)
        return failUnlessUnavailable(call, code, site, {"OmsFmVerifyVol", code});
    return Code::Ok;
}

} // namespace

namespace filemgr {

Code OmsFmFileCreate(u32 ulSeed, const u8* pVolume, const char* pszMount, std::string& path,
                     LmsStatus* pStatus, std::string_view passOver)
{
    Call call{kFileCreate, pStatus};
    const std::string mount = pszMount ? pszMount : "";
    const std::string directory = mount + std::string{kObjectDirectory};

    // The directory is asked for on each call, also when an earlier call has made it; that it
    // exists already is the usual case and is let through below.
    Error made = kernel::makeDirectory(directory);
    bool told = false;
    for (int tries = 1; (made == Error::WriteProtected || made == Error::NotReady) && tries < kDirectoryTries;
         ++tries) {
        // The administrator is told once per call and only of write protection; a drive that is
        // not ready is waited for in silence.
        if (made == Error::WriteProtected && !told) {
            const std::string name = volumeName(pVolume);
            OmsFmSysAdminMsg(toNumber(Code::WriteProtectedMessage), kFileCreate.name, 1, "S", name.c_str());
            told = true;
        }
        kernel::sleep(kDirectoryRetryWait);
        made = kernel::makeDirectory(directory);
    }
    // These codes do not settle whether the directory is there: it may exist on a volume that
    // refuses a new one. The creation of the file below then decides, and fails if the directory
    // is really missing.
    if (made != Error::None && made != Error::AccessDenied && made != Error::DiskFull &&
        made != Error::FileExists)
        return failUnlessUnavailable(call, mapDiskError(made), Site{1}, {"DosMkDir", made});

    std::string name;
    LmsStatus status = chainedTo(*call.status());
    const std::string prefix = std::string{kObjectDirectory} + '\\';
    // Only a path in this directory can collide with a generated name, so the prefix is cut off
    // and the bare name handed on: `\OMS_DATA\0000001A.001` becomes `0000001A.001`. For a path
    // elsewhere, an empty one or the prefix alone, nothing is passed over.
    const std::string_view passedName =
        passOver.size() > prefix.size() && equalsIgnoringCase(passOver.substr(0, prefix.size()), prefix)
            ? passOver.substr(prefix.size())
            : std::string_view{};
    const Code created = createUniqueFile(ulSeed, "", directory, pVolume, name, &status, passedName);
    // This code goes through unchanged so that the caller can tell a missing volume from a failure
    // to find a name; every other failure becomes NoObjectFileName.
    if (created == Code::VolumeNotAvailable)
        return call.finish(created);
    if (created != Code::Ok)
        return call.fail(Code::NoObjectFileName, Site{2}, {"OmsWsGenerateName", created});
    path = std::string{kObjectDirectory} + '\\' + name;

    // The volume is checked only after the creation, and `path` is set by then. A caller may use
    // the path only when the code is Ok.
    status = chainedTo(*call.status());
    const Code verified = verifyVolume(pVolume, mount, &status);
    if (verified != Code::Ok)
        return failUnlessUnavailable(call, verified, Site{3}, {"OmsFmVerifyVol", verified});
    return call.finish(Code::Ok);
}

} // namespace filemgr

extern "C" {

Code OmsFmMapDiskErr(u16 usError, LmsStatus* pStatus)
{
    Call call{kMapDiskError, pStatus};
    return call.finish(mapDiskError(static_cast<Error>(usError)));
}

Code OmsFmFileCopy(const u8* pSrcVolume, const char* pszSrcMount, const char* pszSrcPath,
                   const u8* pDstVolume, const char* pszDstMount, const char* pszDstPath, u16 fMode,
                   LmsStatus* pStatus)
{
    Call call{kFileCopy, pStatus};
    if (const Code code = verifyBoth(call, pSrcVolume, pszSrcMount, pDstVolume, pszDstMount, Site{1});
        code != Code::Ok)
        return code;
    const std::string source = fullName(pszSrcMount, pszSrcPath);
    const std::string target = fullName(pszDstMount, pszDstPath);

    // The attributes are replaced, not added to, so a read-only or hidden mark on the source is
    // gone afterwards. This happens before the copy and is not taken back when the copy fails.
    if ((fMode & kCopyArchiveSource) != 0) {
        const Error error = kernel::setFileAttributes(source, kernel::kAttributeArchive);
        if (error != Error::None)
            return failUnlessUnavailable(call, mapDiskError(error), Site{2}, {"DosSetFileMode", error});
    }
    const Error copied = kernel::copyFile(source, target);
    if (copied != Error::None) {
        // The caller gets the mapped code, while the cause keeps the file system's own number;
        // only lack of memory is named by the services' code.
        const Code cause = copied == Error::NoMemory ? Code::NoMemory : Code{toNumber(copied)};
        return failUnlessUnavailable(call, mapDiskError(copied), Site{3}, {"DosCopy", cause});
    }
    // The copy counts only if both volumes are still in place. A failure here comes after the
    // target has been written, so a code other than Ok does not mean that the target is unchanged.
    if (const Code code = verifyBoth(call, pSrcVolume, pszSrcMount, pDstVolume, pszDstMount, Site{4});
        code != Code::Ok)
        return code;
    return call.finish(Code::Ok);
}

Code OmsFmFileDelete(const u8* pVolume, const char* pszMount, const char* pszPath, LmsStatus* pStatus)
{
    Call call{kFileDelete, pStatus};
    const std::string mount = pszMount ? pszMount : "";
    LmsStatus status = chainedTo(*call.status());
    // This check must come before the deletion: another volume in the same drive could hold a file
    // of the same path, which would be lost.
    if (const Code code = verifyVolume(pVolume, mount, &status); code != Code::Ok)
        return failUnlessUnavailable(call, code, Site{1}, {"OmsFmVerifyVol", code});
    const Error error = kernel::deleteFile(fullName(pszMount, pszPath));
    // A file that is gone already is what its callers wanted: they count it as deleted, unlogged.
    if (error == Error::NotFound)
        return call.finish(Code::FileNotFound);
    if (error != Error::None)
        return failUnlessUnavailable(call, mapDiskError(error), Site{2}, {"DosDelete", error});
    // Without this second check, a volume exchanged during the call could be answered as a
    // completed deletion.
    status = chainedTo(*call.status());
    if (const Code code = verifyVolume(pVolume, mount, &status); code != Code::Ok)
        return failUnlessUnavailable(call, code, Site{3}, {"OmsFmVerifyVol", code});
    return call.finish(Code::Ok);
}

Code OmsFmQueryPathInfo(const u8* pVolume, const char* pszMount, const char* pszPath, u8* pInfo,
                        LmsStatus* pStatus)
{
    // A query changes nothing on the volume, so here one check, after the call, is enough to tell
    // whether the answer came from the right volume.
    Call call{kQueryPathInfo, pStatus};
    const auto found = kernel::fileStatus(fullName(pszMount, pszPath));
    if (!found)
        return call.fail(mapDiskError(found.error()), Site{1}, {"DosQPathInfo", found.error()});
    // The buffer is filled before the volume is checked, so its content counts only when the code
    // is Ok.
    writePathInfo(pInfo, *found);
    LmsStatus status = chainedTo(*call.status());
    if (const Code code = verifyVolume(pVolume, pszMount ? pszMount : "", &status); code != Code::Ok)
        return failUnlessUnavailable(call, code, Site{2}, {"OmsFmVerifyVol", code});
    return call.finish(Code::Ok);
}

} // extern "C"

} // namespace lumaris

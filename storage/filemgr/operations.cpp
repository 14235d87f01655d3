// The file manager's operations on stored objects: move an object's file to another storage group or
// class, bring a staged copy back onto a volume, delete an object with its file, and delete a file that
// no object names. Each takes the object's catalog record under its lock and registers its journal
// record before it makes or removes a file. A copy that is left over is settled (deleted, or its
// deletion deferred) before the journal record goes, so that a crash at any point leaves a record that
// the next start can settle. Where the object server may have acted on a request whose answer was lost,
// nothing is touched and the record stays: the next start decides from what the catalog then names.

#include "platform/kernel/clock.h"
#include "platform/kernel/memory.h"
#include "storage/filemgr/filemgr.h"
#include "storage/filemgr/files.h"
#include "storage/filemgr/journal.h"
#include "storage/filemgr/volume.h"
#include "store/administration.h"
#include "store/catalog.h"
#include "store/definitions.h"

#include <array>
#include <cstring>

namespace lumaris {
namespace {

using namespace filemgr;
using store::ServerFunction;

// The four exported operations are traced as entries and the helpers below as internal routines.
constexpr Routine kMoveObj{"OmsFmMoveObj", tracedAsEntry(TraceClass::StorageManagement, 1271)};
constexpr Routine kUnstageObj{"OmsFmUnstageObj", tracedAsEntry(TraceClass::StorageManagement, 1272)};
constexpr Routine kDeleteObj{"OmsFmDeleteObj", tracedAsEntry(TraceClass::StorageManagement, 1273)};
constexpr Routine kDeleteFile{"OmsFmDeleteUnmanagedFile", tracedAsEntry(TraceClass::StorageManagement, 1274)};
constexpr Routine kCopyObjFile{"OmsFmCopyObjFile", tracedAsInternal(TraceClass::StorageManagement, 1275)};
constexpr Routine kCopyToVol{"OmsFmCopyFileToVol", tracedAsInternal(TraceClass::StorageManagement, 1276)};
constexpr Routine kCommitMove{"OmsFmCommitMoveObjOp", tracedAsInternal(TraceClass::StorageManagement, 1277)};
constexpr Routine kDeleteFromVol{"OmsFmDeleteFileFromVol",
                                 tracedAsInternal(TraceClass::StorageManagement, 1278)};

/// The completion flags that an operation leaves in the block's `usAux`.
constexpr u16 kCarriedOut = 0;
// Goes with Code::Ok as well as with failures: a move of an object that is in use answers Ok with
// 1 here. A caller that wants to know whether the work was done has to read this flag and not the
// return code alone.
constexpr u16 kNotCarriedOut = 1;
// Answered by an unstage alone, when the object's deletion is pending; the staged copy is then not
// copied to a volume.
constexpr u16 kMarkedForDeletion = 2;

// Either of these turns a move or an object's deletion away. An unstage does not test them.
constexpr u16 kBusyFlags = kCommitWaiting | kObjectOpen;
// Cleared when an unstage commits: the object is then no longer waiting, and its record names a
// file on a volume again.
constexpr u16 kUnstagedFlags = kCommitWaiting | kObjectOpen | kNoFile;

constexpr u32 kBytesPerKb = 1024;
constexpr u16 kQueryKnownState = 4;

/// An object's catalog record and the id of the lock on it.
struct Header {
    // Every path has to give this lock back, either with releaseRecord or with the write in
    // commitMove.
    LockToken token = 0;
    OmsObjectRecord record;
};

/// A volume as the mount manager reached it for one operation.
struct Mounted {
    // Not only input: a successful mount writes the identity from the client block back here, and
    // later file calls use these bytes.
    std::array<u8, mount::kIdentitySize> identity{};
    mount::VolumeData data;
    u16 mountId = 0;
    // Says who owes the dismount. mountVolume sets it, dismount clears it, and a handover to
    // another Mounted has to clear it in the giver, or the same mount would be given back twice.
    bool mounted = false;
};

// These two outcomes mean that the volume is out of reach for now. deleteFromVolume does not count
// them as failures: it defers the deletion and can still answer Ok.
bool quietMountFailure(Code code)
{
    return code == Code::MountTimedOut || code == Code::MountCancelled;
}

// The common exit of the operations: puts the completion flag into the caller's status, if there
// is one, and returns the code. The call is finished here only when it does not hold that code
// already.
Code answer(Call& call, Code code, u16 completion)
{
    if (call.status())
        call.status()->usAux = completion;
    if (call.code() != code)
        call.finish(code);
    return code;
}

mount::Identity volumeOf(const OmsObjectRecord& record)
{
    return {record.szVolumeName, record.ulVolumeSerial, record.bStgClass};
}

std::array<u8, mount::kIdentitySize> identityBytes(const mount::Identity& volume)
{
    std::array<u8, mount::kIdentitySize> bytes{};
    mount::writeIdentity(bytes, volume);
    return bytes;
}

// Gives the lock back without writing: the null record means that changes made to the copy in
// memory, such as a new file size, are dropped.
Code releaseRecord(Call& call, HOBJ hObj, LockToken token, Site site)
{
    LmsStatus status = chainedTo(*call.status());
    if (const Code code = OmsWsPutRecord(hObj, kRecordLock, nullptr, token, &status); code != Code::Ok)
        return call.fail(Code::JournalRecordKept, site, {"OmsWsPutRecord", code});
    return Code::Ok;
}

/// Reads and locks the record; ObjectInUse, not logged, while another operation or an open has it.
Code exclusiveAccess(Call& call, HOBJ hObj, Header& header, Site site)
{
    LmsStatus status = chainedTo(*call.status());
    const Code read = OmsWsGetRecord(hObj, &header.record, &header.token,
                                     kRecordData | kRecordLock | kRecordQuiet, &status);
    // The lock was not obtained here, so there is nothing to release.
    if (read == Code::ObjectBusy)
        return Code::ObjectInUse;
    if (read != Code::Ok)
        return call.fail(Code::DeferredNotListed, site, {"OmsWsGetRecord", read});
    // The lock is ours, but the flags say that the object is still in use. The lock goes back
    // before the answer, otherwise this refused attempt would itself block the next one.
    if ((header.record.fsFlags & kBusyFlags) != 0) {
        if (const Code code = releaseRecord(call, hObj, header.token, site); code != Code::Ok)
            return code;
        return Code::ObjectInUse;
    }
    return Code::Ok;
}

// Registers a journal record or takes it out. Both requests send the whole encoded operation, 543
// bytes with the length in front, so callers pass the same Operation for both and do not change it
// in between.
Code journal(Call& call, ServerFunction function, const Operation& operation, Site site)
{
    const auto bytes = encodeOperation(operation);
    LmsStatus status = chainedTo(*call.status());
    const Code code =
        serverRequest(function, &status, "R", static_cast<unsigned>(bytes.size()), bytes.data());
    if (code == Code::Ok)
        return code;
    // The two failures mean different things to the caller: a refused registration forbids the
    // work to go on, while a refused removal comes after the work and leaves a record for the next
    // start.
    if (function == ServerFunction::RegisterOperation)
        return call.fail(Code::JournalUpdateRefused, site, {"OmsSrDbRegExecOp", code});
    return call.fail(Code::JournalRecordKept, site, {"OmsSrDbDeRegExecOp", code});
}

Code mountVolume(Call& call, const mount::Identity& volume, MounterClientBlock* pBlock, Mounted& out)
{
    // Without a client block there is nothing to wait on, so this counts as a failed mount.
    // deleteFromVolume then still defers the deletion, but answers the failure.
    if (!pBlock)
        return call.fail(Code::MountFailed, Site{30}, {"OmsFmMountVolume"});
    out.identity = identityBytes(volume);
    std::array<u8, mount::kDataSize> data{};
    LmsStatus status = chainedTo(*call.status());
    const Code code = OmsFmMountVolume(out.identity.data(), data.data(), &out.mountId, pBlock, &status);
    // `mounted` is still false here, so a later dismount of `out` does nothing.
    if (code != Code::Ok)
        return code;
    out.data = mount::readVolumeData(data);
    out.mounted = true;
    return Code::Ok;
}

/// Gives the volume back once; DismountFailed when `result` was still Ok.
Code dismount(Call& call, Mounted& volume, Code result, Site site)
{
    if (!volume.mounted)
        return result;
    // Cleared before the request, so that a dismount that fails is not tried again by a later call
    // on the same volume.
    volume.mounted = false;
    const Code code = dismountVolume(call, volume.mountId, site);
    // The earlier failure wins over a failed dismount.
    return result == Code::Ok ? code : result;
}

enum class Side : u8 { Source, Destination };

/// Deletes one side's copy on its volume, or defers its deletion when the volume cannot be reached,
/// and then takes the journal record out. When even the deferral fails, the record stays for the next
/// start. Answers the completion flag in `completion`.
Code deleteFromVolume(const Operation& operation, Side side, MounterClientBlock* pBlock, LmsStatus* pStatus,
                      Mounted* pMounted = nullptr)
{
    Call call{kDeleteFromVol, pStatus};
    const mount::Identity& volume = side == Side::Source ? operation.source : operation.destination;
    const std::string& path = side == Side::Source ? operation.sourcePath : operation.destinationPath;

    Code result = Code::Ok;
    // With no path or no volume name there is no file to remove, and only the journal record is
    // taken out.
    bool deleted = path.empty() || volume.name.empty();
    Mounted own;
    // A mount passed in is borrowed: it is used for the deletion but not given back here, which
    // stays the caller's duty.
    Mounted& mounted = pMounted ? *pMounted : own;
    if (!deleted && !pMounted) {
        const Code reached = mountVolume(call, volume, pBlock, mounted);
        if (reached != Code::Ok && !quietMountFailure(reached))
            result = reached;
    }
    if (!deleted && mounted.mounted) {
        LmsStatus status = chainedTo(*call.status());
        const Code code =
            OmsFmFileDelete(mounted.identity.data(), mounted.data.path.c_str(), path.c_str(), &status);
        // A file that is gone counts as deleted.
        deleted = code == Code::Ok || code == Code::FileNotFound;
        // A volume that is not available is no failure, as the deferral below takes care of the
        // file. Any other code is kept as the result, yet the deletion is deferred all the same.
        if (!deleted && code != Code::VolumeNotAvailable)
            result = call.fail(Code::FileNotDeleted, Site{1}, {"OmsFmFileDelete", code});
        if (!pMounted)
            result = dismount(call, mounted, result, Site{2});
    }
    // Example: the deletion fails with a code other than VolumeNotAvailable and the deferral
    // works. The journal record is then taken out and the answer is FileNotDeleted with
    // kCarriedOut, because the deferred deletion now stands for the file.
    if (!deleted) {
        LmsStatus status = chainedTo(*call.status());
        if (const Code code = OmsWsMigDelFileDefrd(volume, path, &status); code != Code::Ok) {
            call.fail(code, Site{3}, {"OmsFmDelFileDefrd", code});
            return answer(call, result == Code::Ok ? code : result, kNotCarriedOut);
        }
    }
    // Reached only once the file is gone or its deletion is deferred. Were the record taken out
    // first, a crash in between would leave a file that neither the journal nor the deferred
    // deletions know.
    if (const Code code = journal(call, ServerFunction::DeregisterOperation, operation, Site{4});
        code != Code::Ok)
        return answer(call, result == Code::Ok ? code : result, kNotCarriedOut);
    return answer(call, result, kCarriedOut);
}

/// Deletes the staged copy at the full path, and then takes the journal record out.
Code deleteStagedCopy(Call& call, const Operation& operation, Site site)
{
    LmsStatus status = chainedTo(*call.status());
    // No volume and an empty mount path: the staged copy's path is already complete. A failure
    // here is not deferred, since deferral is for files on volumes; the journal record stays
    // instead.
    const Code code = OmsFmFileDelete(nullptr, "", operation.sourcePath.c_str(), &status);
    if (code != Code::Ok && code != Code::FileNotFound)
        return call.fail(Code::FileNotDeleted, site, {"OmsFmFileDelete", code});
    return journal(call, ServerFunction::DeregisterOperation, operation, site);
}

/// Whether the object's record names this file.
bool recordNames(const OmsObjectRecord& record, const mount::Identity& volume, std::string_view path)
{
    // The storage class is left out of the comparison; name, serial and path identify the file.
    return record.szVolumeName == volume.name && record.ulVolumeSerial == volume.number &&
           record.szPath == path;
}

/// Copies onto the destination volume of the journal record, which it registers once the new file
/// exists; `copied` tells whether the copy was made. The new file never takes the name that `named`,
/// the object's record, gives its current copy.
Code copyFileToVolume(Operation& operation, const u8* pSrcVolume, const std::string& srcMount,
                      const std::string& srcPath, u32 size, const OmsObjectRecord& named,
                      MounterClientBlock* pBlock, bool& copied, LmsStatus* pStatus)
{
    Call call{kCopyToVol, pStatus};
    copied = false;
    Mounted target;
    // A failed mount is reported to SETSKIP with the group and class of the destination, and only
    // when both are set. copyObjectFile does the same for a source that cannot be mounted, with
    // the group and class from the object's record.
    if (const Code code = mountVolume(call, operation.destination, pBlock, target); code != Code::Ok) {
        if (operation.bStgClass != 0 && operation.usStgGroup != 0)
            SETSKIP(operation.bStgClass, operation.usStgGroup);
        return call.finish(code);
    }
    // Rounds up to whole KB: 2049 bytes give (2049 + 1023) / 1024 = 3, and 0 bytes give 0. The sum
    // is made in 64 bits, so that a size near the 32-bit limit does not wrap to a small need.
    const u64 needKb = (u64{size} + kBytesPerKb - 1) / kBytesPerKb;
    // Too little room is no error: unless the dismount fails, the answer is Ok with `copied` still
    // false, and the operation ends as not carried out.
    if (target.data.freeKb < needKb)
        return call.finish(dismount(call, target, Code::Ok, Site{1}));

    Code result = Code::Ok;
    const char* mountPath = target.data.path.c_str();
    std::string path;
    LmsStatus status = chainedTo(*call.status());
    // When the current copy was deleted first, its name is free, but a copy under the name that the
    // record still gives would look committed to the replay however little of it was written.
    const std::string_view current = recordNames(named, operation.destination, named.szPath)
                                         ? std::string_view{named.szPath}
                                         : std::string_view{};
    // The path given to recordNames is the record's own, so in effect only the volumes are
    // compared: `current` is empty when the destination is another volume, where the same file
    // name cannot be confused with the present copy.
    const Code created =
        OmsFmFileCreate(operation.hObj, target.identity.data(), mountPath, path, &status, current);
    if (created == Code::VolumeNotAvailable)
        result = created;
    else if (created != Code::Ok)
        result = call.fail(Code::NoObjectFileName, Site{2}, {"OmsFmFileCreate", created});
    else {
        // The chosen name has to be in the operation before it is registered, because the journal
        // record is what tells a later start which file to settle.
        operation.destinationPath = path;
        if (const Code code = journal(call, ServerFunction::RegisterOperation, operation, Site{3});
            code != Code::Ok) {
            // No journal record covers the new file, so it is removed at once and nothing is
            // copied into it. The answer is the registration's code.
            status = chainedTo(*call.status());
            OmsFmFileDelete(target.identity.data(), mountPath, path.c_str(), &status);
            result = code;
        } else {
            status = chainedTo(*call.status());
            const Code copy = OmsFmFileCopy(pSrcVolume, srcMount.c_str(), srcPath.c_str(),
                                            target.identity.data(), mountPath, path.c_str(), 0, &status);
            // `copied` stays true even if the dismount at the end fails. Callers therefore go by
            // `copied` and not by the code: once it is true, a journal record and a complete file
            // exist and have to be settled.
            if (copy == Code::Ok)
                copied = true;
            else {
                result = copy == Code::VolumeNotAvailable
                             ? copy
                             : call.fail(Code::ObjectFileNotCopied, Site{4}, {"OmsFmFileCopy", copy});
                // The partial copy goes before its record does.
                LmsStatus settled = chainedTo(*call.status());
                // Uses the mount that is still held, so the destination need not be mounted a
                // second time; the dismount below gives it back. deleteFromVolume also takes out
                // the journal record registered above.
                const Code removed =
                    deleteFromVolume(operation, Side::Destination, pBlock, &settled, &target);
                // A failure that was logged for the copy stays the answer. Only the milder
                // VolumeNotAvailable gives way to a failed cleanup.
                if (removed != Code::Ok && result == Code::VolumeNotAvailable)
                    result = removed;
            }
        }
    }
    return call.finish(dismount(call, target, result, Site{5}));
}

/// Copies the object's file to the volume that the journal record's group and class choose, directly
/// or through the staging area. The lock on the destination volume goes to `lockId`. After a direct copy
/// the source's mount goes to `pKeptSource` when there is one, so that the copy left over can be deleted
/// without mounting the volume again; otherwise it is given back here.
Code copyObjectFile(Operation& operation, Header& header, MounterClientBlock* pBlock, bool& copied,
                    u32& lockId, LmsStatus* pStatus, Mounted* pKeptSource = nullptr)
{
    Call call{kCopyObjFile, pStatus};
    copied = false;
    lockId = 0;
    // Set for a move and clear for an unstage, whose source is a staged file outside the volumes.
    const bool sourceOnVolume = (operation.fsFlags & kOperationSourceOnVolume) != 0;
    Mounted source;
    if (sourceOnVolume)
        if (const Code code = mountVolume(call, operation.source, pBlock, source); code != Code::Ok) {
            SETSKIP(header.record.bStgClass, header.record.usStgGroup);
            return call.finish(code);
        }
    // For a staged copy the volume is null and the mount path empty, which the file calls take
    // together with a path named in full.
    const u8* pSource = sourceOnVolume ? source.identity.data() : nullptr;
    const std::string sourceMount = sourceOnVolume ? source.data.path : std::string{};

    std::array<u8, kPathInfoSize> info{};
    LmsStatus status = chainedTo(*call.status());
    if (const Code code = OmsFmQueryPathInfo(pSource, sourceMount.c_str(), operation.sourcePath.c_str(),
                                             info.data(), &status);
        code != Code::Ok)
        return call.finish(dismount(call, source, code, Site{1}));
    // Reads two values from the path information, at offsets 12 and 22: after the first, 16 bytes
    // are used up and 6 more are skipped. The first becomes the record's file size; the sum of
    // both is the room to look for. With 10000 and 200 the record gets 10000 and the volume is
    // chosen for 10200.
    ByteReader reader{Bytes{info}};
    reader.skip(12);
    header.record.ulFileSize = reader.readU32();
    // The size is now known. This and the new size reach the catalog only if commitMove writes the
    // record.
    header.record.fsFlags &= static_cast<u16>(~kSizeUnknown);
    reader.skip(22 - 16);
    const u32 size = header.record.ulFileSize + reader.readU32();

    mount::Identity chosen;
    status = chainedTo(*call.status());
    const Code found = OmsWsFindVolume(operation.hObj, size, operation.usStgGroup, operation.bStgClass, {},
                                       chosen, lockId, &status);
    // Tells the administrator which class and group have no volume with room; NoSpace is still
    // returned below.
    if (found == Code::NoSpace)
        OmsFmSysAdminMsg(toNumber(Code::NoVolumeWithRoomMessage), kCopyObjFile.name, 1, "CG",
                         unsigned{operation.bStgClass}, unsigned{operation.usStgGroup});
    if (found != Code::Ok)
        return call.finish(dismount(call, source, found, Site{2}));
    // From here on the volume's lock is held, so each path has to reach the test of `copied` at
    // the end. The class is taken from the volume chosen, not from the request, and has to be set
    // before copyFileToVolume registers the operation, since commitMove later writes it into the
    // object's record.
    operation.destination = chosen;
    operation.bStgClass = chosen.stgClass;

    Code result = Code::Ok;
    const auto target = identityBytes(chosen);
    std::array<u8, mount::kDataSize> targetData{};
    mount::writeVolumeData(targetData, {});
    // Only a source below the best state can be in the drive that the destination needs: the
    // destination's state is asked for only then.
    const bool sourceMayYield = sourceOnVolume && source.data.state != mount::kMountedState;
    // Stays Ok when the destination is not asked about; the direct copy is then taken.
    Code queried = Code::Ok;
    if (sourceMayYield) {
        status = chainedTo(*call.status());
        queried = MntQueryVolume(1, target.data(), targetData.data(), kQueryKnownState, &status);
    }
    if (queried != Code::Ok) {
        result = call.fail(Code::VolumeCheckFailed, Site{3}, {"MntQueryVolume", queried});
        result = dismount(call, source, result, Site{4});
    } else if (sourceMayYield && OmsFmIsPhysicalMount(mount::readVolumeData(targetData).state) != 0) {
        // The source's drive is needed for the destination: the file waits in the staging area.
        std::array<char, kStagedPathSize> staged{};
        std::array<char, kStagingNameSize> area{};
        status = chainedTo(*call.status());
        // The order in this branch matters: reserve space, copy to the staging area, give the
        // source's drive back, and only then mount the destination. Mounting it earlier could wait
        // for the very drive that the source holds.
        const Code reserved = OmsWsStgReserveSpace(size, staged.data(), area.data(), &status);
        if (reserved != Code::Ok) {
            // A staging area that is busy or full only postpones the work: `result` stays Ok and
            // `copied` false.
            if (reserved != Code::ObjectBusy && reserved != Code::NoSpace)
                result = call.fail(Code::StagingSpaceFailed, Site{5}, {"OmsWsStgReserveSpace", reserved});
            result = dismount(call, source, result, Site{6});
        } else {
            status = chainedTo(*call.status());
            const Code staging = OmsFmFileCopy(pSource, sourceMount.c_str(), operation.sourcePath.c_str(),
                                               nullptr, "", staged.data(), 0, &status);
            if (staging != Code::Ok && staging != Code::VolumeNotAvailable)
                result = call.fail(Code::ObjectFileNotCopied, Site{7}, {"OmsFmFileCopy", staging});
            result = dismount(call, source, result, Site{8});
            // Decided by the copy's own code, because a volume that was not available leaves
            // `result` at Ok although there is no staged file to go on with.
            if (staging == Code::Ok) {
                status = chainedTo(*call.status());
                result = copyFileToVolume(operation, nullptr, "", staged.data(), size, header.record, pBlock,
                                          copied, &status);
            }
            // The reservation is given back whether or not the copies worked. If this fails after
            // a good copy, `copied` is still true and the operation is committed all the same.
            status = chainedTo(*call.status());
            if (const Code code = OmsWsStgReleaseSpace(size, staged.data(), area.data(), &status);
                code != Code::Ok) {
                call.log(Code::StagingSpaceFailed, Site{9}, {"OmsWsStgReleaseSpace", code});
                if (result == Code::Ok)
                    result = Code::StagingSpaceFailed;
            }
        }
    } else {
        status = chainedTo(*call.status());
        result = copyFileToVolume(operation, pSource, sourceMount, operation.sourcePath, size, header.record,
                                  pBlock, copied, &status);
        // Hands the mount over: the caller now owes the dismount, and clearing `mounted` makes the
        // dismount below do nothing. After a failed copy the source is given back here as usual.
        if (copied && pKeptSource && source.mounted) {
            *pKeptSource = source;
            source.mounted = false;
        }
        result = dismount(call, source, result, Site{10});
    }

    // Without a copy the volume's lock has no further use and ends here. After a copy it stays
    // held, and commitAndSettle releases it once the commit has been tried.
    if (!copied) {
        status = chainedTo(*call.status());
        if (const Code code = releaseVolumeLock(chosen, lockId, &status); code != Code::Ok) {
            call.log(Code::JournalUpdateRefused, Site{11}, {"OmsSrDbUnLockVolCtl", code});
            if (result == Code::Ok)
                result = Code::JournalUpdateRefused;
        }
        lockId = 0;
    }
    return call.finish(result);
}

// What is known of the catalog after the commit, which decides the copy to remove: the source
// after Done, the new one after NotDone, and neither after Unknown.
enum class Commit : u8 { Done, NotDone, Unknown };

/// Gives the object record the destination of the journal record, with its group and class.
Commit commitMove(const Operation& operation, Header& header, bool unstage, LmsStatus* pStatus)
{
    Call call{kCommitMove, pStatus};
    OmsObjectRecord& record = header.record;
    const kernel::DateTime now = kernel::localTime();
    const u16 today = packDate(now.year, now.month, now.day);
    const mount::Identity& target = operation.destination;
    // Cleared first because std::string::copy writes no terminator: the zeros end the new name and
    // leave nothing of a longer former one. At most one character less than the field is copied.
    std::memset(record.szVolumeName, 0, sizeof record.szVolumeName);
    target.name.copy(record.szVolumeName, sizeof record.szVolumeName - 1);
    record.ulVolumeSerial = target.number;
    std::memset(record.szPath, 0, sizeof record.szPath);
    operation.destinationPath.copy(record.szPath, sizeof record.szPath - 1);
    // Has to stand before the group is changed below, as it compares with the group still in the
    // record. A change of group alone counts as a new class date too: from group 3, class 1 to
    // group 4, class 1 both dates become today.
    if (operation.usStgGroup != record.usStgGroup || operation.bStgClass != record.bStgClass) {
        record.bStgClass = operation.bStgClass;
        record.usClassDate = today;
    }
    if (operation.usStgGroup != record.usStgGroup) {
        LmsStatus status = chainedTo(*call.status());
        // Asked before anything is written, so that the record never goes to the catalog with a
        // new group and the old group's management class. On failure the record was not put, so
        // its lock is released here and the changes in memory are lost.
        if (const Code code = OmsWsQueryStgGroupMgtClass(operation.usStgGroup, &status); code != Code::Ok) {
            call.fail(Code::VolumeIdUnknown, Site{1}, {"OmsWsQueryStgGroupMgtClass", code});
            releaseRecord(call, operation.hObj, header.token, Site{2});
            return Commit::NotDone;
        }
        record.usMgtClass = status.usAux;
        record.usStgGroup = operation.usStgGroup;
        record.usGroupDate = today;
    }
    if (unstage)
        record.fsFlags &= static_cast<u16>(~kUnstagedFlags);

    LmsStatus status = chainedTo(*call.status());
    // One request writes the record and gives its lock back.
    if (const Code code =
            OmsWsPutRecord(operation.hObj, kRecordData | kRecordLock, &record, header.token, &status);
        code != Code::Ok) {
        call.fail(Code::JournalUpdateRefused, Site{3}, {"OmsWsPutRecord", code});
        // A lost answer may hide a commit that succeeded. Calling it NotDone would delete the
        // destination's copy, which might be the one that the catalog now names.
        return answerLost(code) ? Commit::Unknown : Commit::NotDone;
    }
    // Dropping the deferred functions comes after the commit, and a failure is only reported: the
    // object's record already names the new file, so the move still counts as Done. An unstage
    // leaves the count at 0 and skips this.
    if (operation.usCount != 0) {
        status = chainedTo(*call.status());
        if (const Code code = serverRequest(ServerFunction::DeleteOldestDeferred, &status, "LS",
                                            operation.hObj, unsigned{operation.usCount});
            code != Code::Ok)
            call.fail(Code::JournalUpdateRefused, Site{4}, {"OmsSrDbDelOldestDefrd", code});
    }
    call.finish(Code::Ok);
    return Commit::Done;
}

/// Is the object's file where the target group and class want it already?
Code isNullMove(Call& call, const Header& header, u16 group, u8 stgClass, bool& null)
{
    // An object without a file has nothing to copy; only its group and class need to change.
    null = (header.record.fsFlags & kNoFile) != 0;
    if (null)
        return Code::Ok;
    LmsStatus status = chainedTo(*call.status());
    if (const Code code = OmsWsQryStgGroupVolumes(group, stgClass, &status); code != Code::Ok)
        return call.fail(Code::VolumeIdUnknown, Site{20}, {"OmsWsQryStgGroupVolumes", code});
    const kernel::SegmentPtr<VolumeEntry> listed{status.valueAs<VolumeEntry>()};
    // The number of entries comes in `usAux`. A missing list gives no match, so the file is
    // copied.
    for (u16 n = 0; listed && n < status.usAux; ++n)
        if (std::string_view{listed.get()[n].szName} == header.record.szVolumeName &&
            listed.get()[n].ulSerial == header.record.ulVolumeSerial)
            null = true;
    return Code::Ok;
}

/// After the copy: commits, gives the volume's lock back and settles the copy that is left over. A
/// source that the copy left mounted is used for its deletion, and given back.
Code commitAndSettle(Call& call, const Operation& operation, Header& header, bool unstage, u32 lockId,
                     MounterClientBlock* pBlock, Mounted* pSource = nullptr)
{
    // An empty, unmounted volume in place of a source that was not passed, so that the dismounts
    // below need no test.
    Mounted none;
    Mounted& source = pSource ? *pSource : none;
    LmsStatus status = chainedTo(*call.status());
    const Commit committed = commitMove(operation, header, unstage, &status);
    status = chainedTo(*call.status());
    Code result = Code::Ok;
    if (const Code code = releaseVolumeLock(operation.destination, lockId, &status); code != Code::Ok)
        result = call.fail(Code::JournalUpdateRefused, Site{21}, {"OmsSrDbUnLockVolCtl", code});
    // Without a commit the source's copy stays. Its drive is given back before the destination may
    // have to be mounted again for the deletion.
    if (committed != Commit::Done)
        result = dismount(call, source, result, Site{23});
    if (committed == Commit::Unknown)
        // Both files and the record stay: the next start keeps the copy that the catalog names.
        return answer(call, Code::JournalUpdateRefused, kNotCarriedOut);

    status = chainedTo(*call.status());
    Code settled = Code::Ok;
    if (committed == Commit::NotDone)
        settled = deleteFromVolume(operation, Side::Destination, pBlock, &status);
    else if (unstage)
        settled = deleteStagedCopy(call, operation, Site{22});
    else {
        // The mount kept from the copy is used if there is one; otherwise deleteFromVolume mounts
        // the source itself. The dismount after it covers the borrowed mount, which
        // deleteFromVolume leaves alone.
        settled =
            deleteFromVolume(operation, Side::Source, pBlock, &status, source.mounted ? &source : nullptr);
        settled = dismount(call, source, settled, Site{24});
    }
    if (result == Code::Ok)
        result = settled;
    // A move that was not committed never answers Ok, even when the cleanup of the new copy went
    // well.
    if (committed == Commit::NotDone)
        return answer(call, result == Code::Ok ? Code::JournalUpdateRefused : result, kNotCarriedOut);
    // Carried out even when the settling failed, since the object's record already names the new
    // copy.
    return answer(call, result, kCarriedOut);
}

} // namespace

extern "C" {

// Takes the object's lock, then either changes only group and class in the record, when the file
// is already in a fitting place, or copies the file and commits. An object in use gives Ok with
// kNotCarriedOut, so that the caller can try again later.
Code OmsFmMoveObj(HOBJ hObj, u16 usStgGroup, u8 bStgClass, u16 usCount, MounterClientBlock* pBlock,
                  LmsStatus* pStatus)
{
    Call call{kMoveObj, pStatus};
    Header header;
    if (const Code code = exclusiveAccess(call, hObj, header, Site{1}); code != Code::Ok)
        return code == Code::ObjectInUse ? answer(call, Code::Ok, kNotCarriedOut)
                                         : answer(call, code, kNotCarriedOut);

    Operation operation;
    operation.hObj = hObj;
    operation.fsFlags = kOperationCopies | kOperationOnObject | kOperationSourceOnVolume;
    operation.usCount = usCount;
    operation.usStgGroup = usStgGroup;
    operation.bStgClass = bStgClass;
    // Taken now because commitMove overwrites the volume and path in the record, and the old place
    // is still needed to delete the copy left over.
    operation.source = volumeOf(header.record);
    operation.sourcePath = header.record.szPath;

    bool null = false;
    if (const Code code = isNullMove(call, header, usStgGroup, bStgClass, null); code != Code::Ok) {
        releaseRecord(call, hObj, header.token, Site{2});
        return answer(call, code, kNotCarriedOut);
    }
    if (null) {
        // Source and destination are the same, so commitMove writes the volume and path back as
        // they were. No file is touched, and no journal record or volume lock is needed.
        operation.destination = operation.source;
        operation.destinationPath = operation.sourcePath;
        // A class of 0 names none; without this the record would lose its present class.
        if (operation.bStgClass == 0)
            operation.bStgClass = header.record.bStgClass;
        LmsStatus status = chainedTo(*call.status());
        const Commit committed = commitMove(operation, header, false, &status);
        return committed == Commit::Done ? answer(call, Code::Ok, kCarriedOut)
                                         : answer(call, Code::JournalUpdateRefused, kNotCarriedOut);
    }

    bool copied = false;
    u32 lockId = 0;
    Mounted source;
    LmsStatus status = chainedTo(*call.status());
    const Code copy = copyObjectFile(operation, header, pBlock, copied, lockId, &status, &source);
    if (!copied) {
        // The record's lock is still held whenever nothing was copied, whether copyObjectFile
        // failed or just postponed the work.
        const Code released = releaseRecord(call, hObj, header.token, Site{3});
        const Code result = copy != Code::Ok ? copy : released;
        return answer(call, result == Code::ObjectInUse ? Code::Ok : result, kNotCarriedOut);
    }
    return commitAndSettle(call, operation, header, false, lockId, pBlock, &source);
}

// Brings a staged copy back. Unlike a move it does not refuse an object whose flags say that it is
// waiting or open; it clears those flags when it commits. If asked, it first deletes the object's
// current copy to free room, and tries that deletion again at the end if it failed.
Code OmsFmUnstageObj(HOBJ hObj, const char* pszStagedPath, u16* pfsStaging, MounterClientBlock* pBlock,
                     LmsStatus* pStatus)
{
    Call call{kUnstageObj, pStatus};
    Header header;
    LmsStatus status = chainedTo(*call.status());
    const Code read = OmsWsGetRecord(hObj, &header.record, &header.token,
                                     kRecordData | kRecordLock | kRecordQuiet, &status);
    if (read == Code::ObjectBusy)
        return answer(call, Code::Ok, kNotCarriedOut);
    if (read != Code::Ok)
        return answer(call, call.fail(Code::DeferredNotListed, Site{1}, {"OmsWsGetRecord", read}),
                      kNotCarriedOut);

    // Kept because the commit replaces both in the record, and the second attempt at the deletion
    // needs them.
    const mount::Identity former = volumeOf(header.record);
    const std::string formerPath = header.record.szPath;
    Code result = Code::Ok;
    // The caller's flags change only on success, so that a further call with them does not ask for
    // the same deletion again. A failure does not stop the unstage; it is remembered in `result`.
    if (pfsStaging && (*pfsStaging & kStagingDeleteCurrent) != 0) {
        const auto bytes = identityBytes(former);
        status = chainedTo(*call.status());
        if (const Code code = OmsFmDeleteUnmanagedFile(bytes.data(), formerPath.c_str(), 0, pBlock, &status);
            code != Code::Ok)
            result = call.fail(Code::FileNotDeleted, Site{2}, {"OmsFmDeleteUnmanagedFile", code});
        else
            *pfsStaging = static_cast<u16>((*pfsStaging & ~kStagingDeleteCurrent) | kStagingCurrentDeleted);
    }
    if ((header.record.fsFlags & kDeletionPending) != 0) {
        const Code released = releaseRecord(call, hObj, header.token, Site{3});
        return answer(call, result != Code::Ok ? result : released, kMarkedForDeletion);
    }

    Operation operation;
    operation.hObj = hObj;
    // The bit for a source on a volume stays clear and `source` stays empty, as the staged path is
    // complete by itself.
    operation.fsFlags = kOperationCopies | kOperationOnObject;
    operation.usStgGroup = header.record.usStgGroup;
    operation.bStgClass = header.record.bStgClass;
    operation.sourcePath = pszStagedPath ? pszStagedPath : "";

    bool copied = false;
    u32 lockId = 0;
    status = chainedTo(*call.status());
    const Code copy = copyObjectFile(operation, header, pBlock, copied, lockId, &status);
    if (!copied) {
        const Code released = releaseRecord(call, hObj, header.token, Site{4});
        const Code code = result != Code::Ok ? result : copy != Code::Ok ? copy : released;
        // The failed first deletion comes before the copy's failure, and that before the release
        // of the lock.
        return answer(call, code, kNotCarriedOut);
    }
    const Code settled = commitAndSettle(call, operation, header, true, lockId, pBlock);
    // commitAndSettle leaves its completion flag in this call's status. It is read at once, before
    // later steps can write there.
    const u16 completion = call.status() ? call.status()->usAux : kNotCarriedOut;
    if (completion == kCarriedOut && result != Code::Ok) {
        // The former copy could not be deleted first: its deletion is asked for again by its path id.
        status = chainedTo(*call.status());
        if (const Code code = serverRequest(ServerFunction::AddPath, &status, "Z", formerPath.c_str());
            code != Code::Ok)
            return answer(call, call.fail(Code::JournalUpdateRefused, Site{5}, {"OmsSrDbMigAddPath", code}),
                          completion);
        // The object server answers the id of the stored path in `ulValue`. The deletion below
        // gets a null path and this id, and removes the id itself once its journal record is
        // registered.
        const auto pathId = static_cast<u32>(status.ulValue);
        const auto bytes = identityBytes(former);
        status = chainedTo(*call.status());
        if (const Code code = OmsFmDeleteUnmanagedFile(bytes.data(), nullptr, pathId, pBlock, &status);
            code != Code::Ok) {
            call.log(Code::FileNotDeleted, Site{6}, {"OmsFmDeleteUnmanagedFile", code});
            status = chainedTo(*call.status());
            // The deletion did not go through, so the path id made for it is taken back.
            if (const Code removed = serverRequest(ServerFunction::DeletePath, &status, "L", pathId);
                removed != Code::Ok)
                call.log(Code::JournalUpdateRefused, Site{7}, {"OmsSrDbDeletePath", removed});
            return answer(call, Code::FileNotDeleted, completion);
        }
        return answer(call, Code::Ok, completion);
    }
    return answer(call, settled != Code::Ok ? settled : result, completion);
}

// Registers the operation, deletes the object's catalog record and only then removes the file, so
// that no catalog record is left naming a file that is gone. A crash after the registration leaves
// a journal record to settle from.
Code OmsFmDeleteObj(HOBJ hObj, u16 usCount, MounterClientBlock* pBlock, LmsStatus* pStatus)
{
    Call call{kDeleteObj, pStatus};
    Header header;
    if (const Code code = exclusiveAccess(call, hObj, header, Site{1}); code != Code::Ok)
        return code == Code::ObjectInUse ? answer(call, Code::Ok, kNotCarriedOut)
                                         : answer(call, code, kNotCarriedOut);
    // Only an object already marked for deletion may be deleted; any other is refused before
    // anything is registered.
    if ((header.record.fsFlags & kDeletionPending) == 0) {
        call.fail(Code::DatabaseFailure, Site{2});
        releaseRecord(call, hObj, header.token, Site{3});
        return answer(call, Code::DatabaseFailure, kNotCarriedOut);
    }

    Operation operation;
    operation.hObj = hObj;
    operation.fsFlags = kOperationOnObject;
    operation.usCount = usCount;
    const bool hasFile = (header.record.fsFlags & kNoFile) == 0;
    if (hasFile) {
        operation.fsFlags |= kOperationFileOnVolume;
        operation.source = volumeOf(header.record);
        operation.sourcePath = header.record.szPath;
    }
    if (const Code code = journal(call, ServerFunction::RegisterOperation, operation, Site{4});
        code != Code::Ok) {
        releaseRecord(call, hObj, header.token, Site{5});
        return answer(call, code, kNotCarriedOut);
    }

    Code result = Code::Ok;
    LmsStatus status = chainedTo(*call.status());
    // A failure here goes into the answer but does not keep the object's record from being
    // deleted.
    if (usCount != 0)
        if (const Code code =
                serverRequest(ServerFunction::DeleteOldestDeferred, &status, "LS", hObj, unsigned{usCount});
            code != Code::Ok)
            result = call.fail(Code::JournalUpdateRefused, Site{6}, {"OmsSrDbDelOldestDefrd", code});
    status = chainedTo(*call.status());
    const Code deleted = serverRequest(ServerFunction::DeleteRecord, &status, "L", hObj);
    if (deleted != Code::Ok)
        result = call.fail(Code::JournalUpdateRefused, Site{7}, {"OmsSrDbDeleteRecord", deleted});
    if (const Code released = releaseRecord(call, hObj, header.token, Site{8});
        released != Code::Ok && result == Code::Ok)
        result = Code::JournalUpdateRefused;
    if (answerLost(deleted))
        // The record may be gone or not: the next start decides, and the file stays till then.
        return answer(call, Code::JournalUpdateRefused, kNotCarriedOut);

    // The file goes only after the server has confirmed that the object's record is gone. The
    // completion flag is the one that deleteFromVolume left in `status`.
    if (deleted == Code::Ok && hasFile) {
        status = chainedTo(*call.status());
        const Code settled = deleteFromVolume(operation, Side::Source, pBlock, &status);
        return answer(call, result == Code::Ok ? settled : result, status.usAux);
    }
    // Either the object has no file, or its record was refused deletion and still names the file.
    // In both cases nothing is left to settle, and the journal record can go.
    if (const Code code = journal(call, ServerFunction::DeregisterOperation, operation, Site{9});
        code != Code::Ok && result == Code::Ok)
        result = code;
    return answer(call, result, deleted == Code::Ok ? kCarriedOut : kNotCarriedOut);
}

// Deletes a file given by its path or, when `pszPath` is null, by the id of a path that the object
// server keeps. `pVolume` has to point to a full identity of mount::kIdentitySize bytes. Answers
// Ok with kCarriedOut also when the deletion was only deferred because the volume was out of
// reach.
Code OmsFmDeleteUnmanagedFile(const u8* pVolume, const char* pszPath, u32 ulPathId,
                              MounterClientBlock* pBlock, LmsStatus* pStatus)
{
    Call call{kDeleteFile, pStatus};
    Operation operation;
    operation.source = mount::readIdentity(Bytes{pVolume, mount::kIdentitySize});
    if (pszPath) {
        operation.sourcePath = pszPath;
    } else {
        // A count of 1 marks the operation as one by path id, for the test below and for whoever
        // reads the journal record.
        operation.usCount = 1;
        operation.ulPathId = ulPathId;
        LmsStatus status = chainedTo(*call.status());
        if (const Code code = serverRequest(ServerFunction::GetPath, &status, "L", ulPathId);
            code != Code::Ok)
            return answer(call, call.fail(Code::DeferredNotListed, Site{1}, {"OmsSrDbGetPath", code}),
                          kNotCarriedOut);
        const kernel::SegmentPtr<char> text{status.valueAs<char>()};
        // The search for the terminator is limited to the segment's size, and to 0 when that is
        // unknown, so that text without a terminator is not read past its end.
        if (text)
            operation.sourcePath.assign(text.get(),
                                        ::strnlen(text.get(), kernel::segmentSize(text.get()).valueOr(0)));
    }
    if (const Code code = journal(call, ServerFunction::RegisterOperation, operation, Site{2});
        code != Code::Ok)
        return answer(call, code, kNotCarriedOut);
    // The stored path and its deferred deletion go only after the registration, because from then
    // on the journal record carries the path itself. If removing them fails, the journal record is
    // withdrawn and the file is left untouched.
    if (operation.usCount != 0) {
        LmsStatus status = chainedTo(*call.status());
        if (const Code code = OmsFmCommitDelFileOp(operation, &status); code != Code::Ok) {
            journal(call, ServerFunction::DeregisterOperation, operation, Site{3});
            return answer(call, code, kNotCarriedOut);
        }
    }
    LmsStatus status = chainedTo(*call.status());
    const Code settled = deleteFromVolume(operation, Side::Source, pBlock, &status);
    return answer(call, settled, status.usAux);
}

} // extern "C"

} // namespace lumaris

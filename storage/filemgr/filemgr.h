// QORNOMFM, the file manager: the physical work on the files of stored objects. It copies and deletes
// them on the volumes that the mount manager reaches, and announces each operation that touches more
// than one file or record in the object server's journal first, so that the first process of the
// machine to start the library after a crash can settle what was left half done.
//
// Every process calls OmsFmInit before any other entry. Any thread may call. Each entry answers a code
// and leaves it in the status block passed last.
//
// A file on a volume is named by the volume's 19-byte identity (null: no volume, and no check), the
// path at which the mount manager reaches the volume, and the path below that.
#pragma once

#include "base/status.h"
#include "store/types.h"

namespace lumaris {

struct MounterClientBlock;

/// The level-2 file information that OmsFmQueryPathInfo fills: dates and times, the size as a u32 at
/// 12, the allocated size, the attributes and the size of the extended attributes as a u32 at 22.
inline constexpr size_t kPathInfoSize = 26;

/// The bits of an unstage's staging word.
inline constexpr u16 kStagingDeleteCurrent = 0x1000;
inline constexpr u16 kStagingCurrentDeleted = 0x0800;

/// A bit of OmsFmFileCopy's mode: leave the source with the archive attribute alone first.
inline constexpr u16 kCopyArchiveSource = 0x0001;

/// The staging area's record at `_LOCALSTAGINGAREAS`, which its owner defines and the library counts
/// in. Offsets of its fields; the free space may go below 0 after a forced reservation. The word at
/// 4 is not used.
inline constexpr size_t kStagingRecordSize = 314;
enum class StagingField : u16 {
    Capacity = 0,          ///< u32, in bytes
    FreeSpace = 8,         ///< i32, in bytes
    Defined = 12,          ///< u16, not 0 once the owner has set the area up
    Directory = 14,        ///< char[256], with its closing backslash; the drive comes first
    Name = 270,            ///< char[30], the area's name as a reservation hands it out
    NextFullWarning = 300, ///< u32, seconds of calendar time before which no full area is told again
    NextLowWarning = 304,  ///< u32, the same for an area that is nearly full
    LowDivisor = 308,      ///< u16: an area is nearly full below its capacity divided by this
    WarningInterval = 310, ///< u32, in seconds
};
inline constexpr size_t kStagingDirectorySize = 256;
inline constexpr size_t kStagingNameSize = 30;
/// Room for a staged copy's full path: the directory and a generated name.
inline constexpr size_t kStagedPathSize = kStagingDirectorySize + 12;
/// Room for a generated name, 8.3 and its end.
inline constexpr size_t kGeneratedNameSize = 13;

extern "C" {

// The operations on stored objects. Each takes the caller's mounter client block, registered with the
// mount manager, and leaves a completion flag in the block's `usAux`: 0 when the operation was carried
// out, 1 when not (nothing changed, or the change was undone; an object that another operation has is
// left for later with code 0), 2 when an unstage found the object marked for deletion.

/// Moves the object's file onto a volume of the storage group and class (0: the group's first), and
/// drops `usCount` of its oldest deferred functions once it is moved.
Code OmsFmMoveObj(HOBJ hObj, u16 usStgGroup, u8 bStgClass, u16 usCount, MounterClientBlock* pBlock,
                  LmsStatus* pStatus);

/// Copies the staged copy at the full path onto a volume of the object's group and class, makes the
/// object name it and deletes the staged copy. With kStagingDeleteCurrent in `*pfsStaging`, the
/// object's current copy is deleted first, and kStagingCurrentDeleted tells that it was.
Code OmsFmUnstageObj(HOBJ hObj, const char* pszStagedPath, u16* pfsStaging, MounterClientBlock* pBlock,
                     LmsStatus* pStatus);

/// Deletes an object that is marked for deletion, and its file.
Code OmsFmDeleteObj(HOBJ hObj, u16 usCount, MounterClientBlock* pBlock, LmsStatus* pStatus);

/// Deletes a file of the volume (19-byte identity) that no object names, given by its path or, when
/// `pszPath` is null, by the path id of its deferred deletion.
Code OmsFmDeleteUnmanagedFile(const u8* pVolume, const char* pszPath, u32 ulPathId,
                              MounterClientBlock* pBlock, LmsStatus* pStatus);

/// Settles, in the first process of the machine, what an earlier life of the library left in its
/// journal, and answers the code of that replay in every process.
Code OmsFmInit(LmsStatus* pStatus);

/// Copies a file from one volume to another, replacing the target.
Code OmsFmFileCopy(const u8* pSrcVolume, const char* pszSrcMount, const char* pszSrcPath,
                   const u8* pDstVolume, const char* pszDstMount, const char* pszDstPath, u16 fMode,
                   LmsStatus* pStatus);

/// Without a volume and with an empty mount path, deletes the path as it stands.
Code OmsFmFileDelete(const u8* pVolume, const char* pszMount, const char* pszPath, LmsStatus* pStatus);

Code OmsFmQueryPathInfo(const u8* pVolume, const char* pszMount, const char* pszPath, u8* pInfo,
                        LmsStatus* pStatus);

/// The services' code for a file system's code.
Code OmsFmMapDiskErr(u16 usError, LmsStatus* pStatus);

/// Takes space in the staging area, counted in whole allocation units of its drive (a request of 0
/// bytes takes one). Without `fForce` a request with too little room is refused with NoSpace; with it,
/// the free space may go below 0.
Code StagerGetSpace(u32 ulSize, u16 fForce, LmsStatus* pStatus);

/// Gives back space that StagerGetSpace took.
Code StagerFreeSpace(u32 ulSize, LmsStatus* pStatus);

/// Takes space for a staged copy and makes its empty file in the staging area: its full path goes to
/// `pszPath` (kStagedPathSize), the area's name to `pszName` (kStagingNameSize). ObjectBusy when no
/// staging area is defined.
Code OmsWsStgReserveSpace(u32 ulSize, char* pszPath, char* pszName, LmsStatus* pStatus);

/// Deletes a staged copy and gives its space back. `pszName` is the area's name.
Code OmsWsStgReleaseSpace(u32 ulSize, const char* pszPath, const char* pszName, LmsStatus* pStatus);

/// Makes an empty file of a name that nothing takes yet in the directory: the seed in 8 upper-case
/// hexadecimal digits, or without a seed the first 8 letters of the prefix, then a point and a counter.
/// The name without the directory goes to `pszName` (kGeneratedNameSize). The volume, or null, is named
/// to the administrator when the creation fails.
Code OmsWsGenerateName(u32 ulSeed, const char* pszPrefix, const char* pszDirectory, char* pszName,
                       const u8* pVolume, LmsStatus* pStatus);

// Tell the administrator, when it needs attention, of a failed call on a file: by the volume's name
// when the file lies on a volume (`pszVolume` not empty), else by the file's name. Each answers 0.
Code OmsFmMapSACopy(u16 usCode, const char* pszSource, const char* pszSourceVolume, const char* pszTarget,
                    const char* pszTargetVolume);
Code OmsFmMapSASetFileMode(u16 usCode, const char* pszFile, const char* pszVolume);
Code OmsFmMapSAMkDir(u16 usCode, const char* pszFile, const char* pszVolume);
Code OmsFmMapSADelete(u16 usCode, const char* pszFile, const char* pszVolume);
Code OmsFmMapSAOpen(u16 usCode, const char* pszFile, const char* pszVolume);
Code OmsFmMapSAClose(u16 usCode, const char* pszFile, const char* pszVolume);
Code OmsFmMapSAQPathInfo(u16 usCode, const char* pszFile, const char* pszVolume);
/// `ulDrive` 1 is A:.
Code OmsFmMapSAQFSInfo(u16 usCode, u32 ulDrive, const char* pszVolume);
Code OmsFmMapSALoadModule(u16 usCode, const char* pszModule);
/// `usCode` is the mount manager's answer.
Code OmsFmMapSAMountVolume(u16 usCode, const char* pszVolume);

/// The rank of availability state a less that of b: below 0 when a is the better. The mount manager's
/// states rank 8, 6, 4, 2, 0, and any other after those.
i16 OmsFmCmpMountAvail(u16 usStateA, u16 usStateB);
/// 1 for a state in which the volume is mounted.
u16 OmsFmIsMounted(u16 usState);
/// 1 for a state from which the volume needs a physical mount.
u16 OmsFmIsPhysicalMount(u16 usState);

// The skip record tells the thread that owns it which storage class and group could not be mounted; a
// class or group 0 stands for all. Only the owner changes it.
/// Clears the record and makes the calling thread its owner.
Code INITSKIP();
/// Clears the record; its owner stays.
Code RESETSKIP();
/// From the owner: marks the class and group. From anyone else: nothing.
Code SETSKIP(u8 bStgClass, u16 usStgGroup);
u16 ISSKIP(u8 bStgClass, u16 usStgGroup);
u16 ISSKIPANY();
u16 ISSKIPALL();

// The library's data that its users may read and change, in the block that all its processes share: the
// staging area's 314-byte record, the number of staging areas (u16) and the skip strategy's switch (u8).
// Null when there is no memory for the block.
u8* _LOCALSTAGINGAREAS();       // NOLINT(bugprone-reserved-identifier)
u16* _USNUMLOCALSTAGINGAREAS(); // NOLINT(bugprone-reserved-identifier)
u8* _FSKIPSTRATEGYON();         // NOLINT(bugprone-reserved-identifier)

} // extern "C"

} // namespace lumaris

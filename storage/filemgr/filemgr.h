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

namespace lumaris {

/// The level-2 file information that OmsFmQueryPathInfo fills: dates and times, the size as a u32 at
/// 12, the allocated size, the attributes and the size of the extended attributes as a u32 at 22.
inline constexpr size_t kPathInfoSize = 26;

/// A bit of OmsFmFileCopy's mode: leave the source with the archive attribute alone first.
inline constexpr u16 kCopyArchiveSource = 0x0001;

extern "C" {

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

// The library's data that its users may read and change, in the block that all its processes share: the
// staging area's 314-byte record, the number of staging areas (u16) and the skip strategy's switch (u8).
// Null when there is no memory for the block.
u8* _LOCALSTAGINGAREAS();       // NOLINT(bugprone-reserved-identifier)
u16* _USNUMLOCALSTAGINGAREAS(); // NOLINT(bugprone-reserved-identifier)
u8* _FSKIPSTRATEGYON();         // NOLINT(bugprone-reserved-identifier)

} // extern "C"

} // namespace lumaris

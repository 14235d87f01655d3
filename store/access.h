// The contents of stored objects: open, read, write, seek, resize, reopen, copy and close.
//
// Any thread may call. Threads that use one HOBJACC share its position and take turns themselves.
// What a process leaves open at its end is closed without a commit.
#pragma once

#include "base/status.h"
#include "store/types.h"

namespace lumaris {

/// The number of objects that one process can have open.
inline constexpr std::size_t kMaxOpenObjects = 2048;

/// `usDeleteSource` of LmsCopyObject.
inline constexpr u16 kKeepSource = 0;
inline constexpr u16 kDeleteSource = 1;

extern "C" {

/// `usAux` is the HOBJACC. The open mode is Read, ReadStable or Update. `usOpenOption2` is not read.
Code LmsOpenObject(HOBJ hObj, OpenMode bOpenMode, AccessMode bAccessMode, u16 usOpenOption1,
                   u16 usOpenOption2, CancelHandle hCancelSem, u16 fOptions, NotifyHandle hNotify,
                   u16 usNotifyMsg, LmsStatus* pStatus);

/// The same, and `ulValue` is the kernel's handle of the object's file, lent until the close or reopen.
Code LmsOpenObject2(HOBJ hObj, OpenMode bOpenMode, AccessMode bAccessMode, u16 usOpenOption1,
                    u16 usOpenOption2, CancelHandle hCancelSem, u16 fOptions, NotifyHandle hNotify,
                    u16 usNotifyMsg, LmsStatus* pStatus);

/// A short count is a success. EndOfObject means that there was nothing to read.
Code LmsReadObject(HOBJACC hObjAcc, void* pBuffer, u32 ulLength, u32* pulRead, u16 fOptions,
                   NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus);

/// A short count comes with NoSpace.
Code LmsWriteObject(HOBJACC hObjAcc, const void* pBuffer, u32 ulLength, u32* pulWritten, u16 fOptions,
                    NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus);

/// `ulValue` is the new position.
Code LmsSeekObject(HOBJACC hObjAcc, SeekOrigin bOrigin, i32 lDistance, u16 fOptions, NotifyHandle hNotify,
                   u16 usNotifyMsg, LmsStatus* pStatus);

Code LmsResizeObject(HOBJACC hObjAcc, u32 ulNewSize, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                     LmsStatus* pStatus);

/// Closes with `usCloseMode` and opens again in any of the five modes, with nobody in between. The
/// handle stays valid, also after a failure: the object is then open in its old mode, and after a
/// failed commit it still has its changes. Only a commit that was made, with no open possible after it,
/// leaves the handle closed, and the answer is then HandleNotOpen: the changes are the object's.
Code LmsReopenObject(HOBJACC hObjAcc, OpenMode bOpenMode, u16 usOpenOption1, u16 usCloseMode, u16 fOptions,
                     NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus);

/// Gives the target the contents and the content class of the source. Neither may be open.
Code LmsCopyObject(HOBJ hTarget, HOBJ hSource, AccessMode bAccessMode, CancelHandle hCancelSem,
                   u16 usDeleteSource, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                   LmsStatus* pStatus);

/// A commit is on the disk when Ok is returned. One that fails leaves the old contents, and closes too.
Code LmsCloseObject(HOBJACC hObjAcc, u16 usCloseMode, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                    LmsStatus* pStatus);

/// Splits `C:\DIR\FILE.TIF` into `C:`, `\DIR\`, `FILE` and `.TIF`, and returns `pszDirectory`. The
/// name is cut to 8 characters and the extension to 4, or with `fLongNames` both together to 255.
/// The directory's buffer must be as long as the path.
char* SPLITPATH(const char* pszPath, char* pszDrive, char* pszDirectory, char* pszName, char* pszExtension,
                u16 fLongNames);

} // extern "C"

} // namespace lumaris

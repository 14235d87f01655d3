// The ten entries of a content handler. Any module that exports them can be named in the
// content-class table; QORNOAS loads it by name, and nobody else calls it.
//
// An entry returns the code that it stores in the block. After a failure `usAux` and `ulValue` are
// 0, except that a close or reopen which has lost the object says so with kObjectClosed.
//
// The entries of one open object never run at the same time; all others may. An entry must not call
// the class-object services for its own object.
#pragma once

#include "access/class_object.h"

namespace lumaris {

/// In `usAux` after a failed close or reopen: the handle is no longer valid.
inline constexpr u16 kObjectClosed = 1;

extern "C" {

/// `usAux` is a handle that no other open class object of the process has, `ulValue` the page count.
Code ccOpenClassObject(HOBJ hObj, OpenMode bOpenMode, AccessMode bAccessMode, u16 usOpenOption1,
                       u16 usOpenOption2, CancelHandle hCancelSem, LmsStatus* pStatus);

Code ccCloseClassObject(ClassObjectHandle hClsObj, u16 usCloseMode, LmsStatus* pStatus);

/// Commits first unless `usReopenOption2` is 0. `ulValue` is the page count.
Code ccReopenClassObject(ClassObjectHandle hClsObj, OpenMode bOpenMode, u16 usReopenOption1,
                         u16 usReopenOption2, LmsStatus* pStatus);

/// `ulValue` is the HOBJ and, with `usKeepOpen`, `usAux` the handle.
Code ccCreateClassObject(u8 bClassId, const char* pszVolName, u32 ulVolSerial, u8 bStgClassId,
                         u16 usStgGroupId, const char* pszAttrText, AccessMode bAccessMode,
                         CancelHandle hCancelSem, u16 usKeepOpen, LmsStatus* pStatus);

/// The same results. With CatalogIncomplete the object is closed, whatever `usKeepOpen` says.
Code ccCatalogClassObject(u8 bClassId, const char* pszVolName, u32 ulVolSerial, u16 usStgGroupId,
                          const char* pszPath, const char* pszAttrText, u16 usServerValue,
                          AccessMode bAccessMode, CancelHandle hCancelSem, u16 usKeepOpen, u32* pulPageCount,
                          LmsStatus* pStatus);

/// The results are those of LmsDeleteObjectReference.
Code ccUncatalogClassObject(HOBJ hObj, char* pTextOut, u32* pulValueOut, CancelHandle hCancelSem,
                            LmsStatus* pStatus);

Code ccDeleteClassObject(HOBJ hObj, LmsStatus* pStatus);

// The services have checked the page numbers of these three, which count from 1.

/// `ulValue` is a new PageMemory.
Code ccGetObjectPage(ClassObjectHandle hClsObj, u32 ulPageNum, LmsStatus* pStatus);

/// The mode is kInsertPage, which also takes kAppendPage, or kReplacePage. The page stays the
/// caller's.
Code ccPutObjectPage(ClassObjectHandle hClsObj, u32 ulPageNum, u16 usPutMode, PageMemory* pPage,
                     LmsStatus* pStatus);

Code ccDeleteObjectPage(ClassObjectHandle hClsObj, u32 ulFirstPage, u32 ulNumPages, LmsStatus* pStatus);

} // extern "C"

} // namespace lumaris

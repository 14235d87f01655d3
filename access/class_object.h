// QORNOAS: any stored document as a class object, which is read and changed page by page without
// knowing its format. The content handler of the object's class does the work.
//
// Any thread may call. The calls on one open object take turns; a page call waits for its turn
// before it returns, even when it is asynchronous. A code from 1 to 499 is a warning: the work was
// done and the results are valid (see isDone).
#pragma once

#include "base/status.h"
#include "store/types.h"

namespace lumaris {

struct PageMemory;

/// One open of a class object. It is valid in the process that opened it, and never 0.
using ClassObjectHandle = u16;

/// As the page number of LmsGetObjPage: the page next to the current one, in `usDirection`.
inline constexpr u32 kAdjacentPage = 0;
inline constexpr u16 kNextPage = 0;
inline constexpr u16 kPreviousPage = 1;

/// As the page number of an insert: behind the last page.
inline constexpr u32 kAppendPage = 0;

/// `usPutMode`: every value but 0 replaces.
inline constexpr u16 kInsertPage = 0;
inline constexpr u16 kReplacePage = 1;

/// `fFreePage`: every value but 0 frees the page once it is stored.
inline constexpr u16 kKeepPage = 0;
inline constexpr u16 kFreePage = 1;

extern "C" {

/// `usAux` is the handle and `ulValue` the number of pages. The arguments are those of
/// LmsOpenObject; only OpenMode::Update allows changes.
Code LmsOpenClsObj(HOBJ hObj, OpenMode bOpenMode, AccessMode bAccessMode, u16 usOpenOption1,
                   u16 usOpenOption2, CancelHandle hCancelSem, u16 fOptions, NotifyHandle hNotify,
                   u16 usNotifyMsg, LmsStatus* pStatus);

/// Only kCommitChanges stores the changes. After a failure the object is still open if it can be;
/// otherwise the handle gives HandleNotOpen from then on.
Code LmsCloseClsObj(ClassObjectHandle hClsObj, u16 usCloseMode, u16 fOptions, NotifyHandle hNotify,
                    u16 usNotifyMsg, LmsStatus* pStatus);

/// Changes the open mode. The first option is that of the open, the second the close mode for the
/// changes so far. `ulValue` is the number of pages. After a failure, a `usAux` other than 0 says
/// that the object had to be closed.
Code LmsReopenClsObj(ClassObjectHandle hClsObj, OpenMode bOpenMode, u16 usReopenOption1, u16 usReopenOption2,
                     u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus);

/// `*ppPage` receives the page, which the caller frees with LmsFreePageMem, or null after a
/// failure. `ulValue` is its number, and it becomes the current page.
Code LmsGetObjPage(ClassObjectHandle hClsObj, PageMemory** ppPage, u32 ulPageNum, u16 usDirection,
                   u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus);

/// Inserts the page so that it gets the number `ulPageNum`, or replaces that page. `ulValue` is its
/// number, and it becomes the current page.
Code LmsPutObjPage(ClassObjectHandle hClsObj, PageMemory** ppPage, u32 ulPageNum, u16 usPutMode,
                   u16 fFreePage, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus);

/// A count of 0 deletes one page, and a run ends at the last page. `ulValue` is the current page.
Code LmsDeleteObjPage(ClassObjectHandle hClsObj, u32 ulFirstPage, u32 ulNumPages, u16 fOptions,
                      NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus);

/// Makes a document without pages; the arguments are those of LmsCreateObject. `ulValue` is its
/// HOBJ and, with `usKeepOpen`, `usAux` the handle of an open for update.
Code LmsCreateClsObj(u8 bClassId, const char* pszVolName, u32 ulVolSerial, u8 bStgClassId, u16 usStgGroupId,
                     const char* pszAttrText, AccessMode bAccessMode, CancelHandle hCancelSem, u16 usKeepOpen,
                     u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus);

/// Makes a document of a file on a volume; the arguments are those of LmsCatalogObject. The store
/// takes the file over, and deletes it if the handler refuses its contents. Results as for a
/// create; `*pulPageCount` is written only with `usKeepOpen`. The warning CatalogIncomplete says
/// that the file was refused, but its object, which is closed, could not be deleted.
Code LmsCatalogClsObj(u8 bClassId, const char* pszVolName, u32 ulVolSerial, u16 usStgGroupId,
                      const char* pszPath, const char* pszAttrText, u16 usServerValue, AccessMode bAccessMode,
                      CancelHandle hCancelSem, u16 usKeepOpen, u32* pulPageCount, u16 fOptions,
                      NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus);

/// Takes a document out of the store and leaves it as a plain file. The results are those of
/// LmsDeleteObjectReference: the volume's name and serial, and in `ulValue` a path to be freed.
Code LmsUncatClsObj(HOBJ hObj, char* pTextOut, u32* pulValueOut, CancelHandle hCancelSem, u16 fOptions,
                    NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus);

Code LmsDeleteClsObj(HOBJ hObj, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus);

} // extern "C"

} // namespace lumaris

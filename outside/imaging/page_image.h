// QORNPAG, the data calls: what a page holds, its conversion and its end. The display calls are in
// page_display.h.
//
// Any thread may call, and every entry can run asynchronously; calls on one page run one at a time, under the
// record's lock. A missing record gives NullPageRecord, an image that is not the page's BadImageSegment, and
// lack of memory NoMemory. Whatever an entry allocates is a kernel segment, which the caller frees.
#pragma once

#include "base/status.h"
#include "outside/imaging/norm_records.h"
#include "outside/imaging/page_memory.h"

namespace lumaris {

extern "C" {

// Waits for the calls under way, releases the page, frees the record and clears the pointer. The calling
// thread may hold the record's lock, which then ends with the record. The two entries do the same.
Code LmsFreePageMem(PageMemory** ppPage, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                    LmsStatus* pStatus);
Code LmsFreePageFile(PageMemory** ppPage, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                     LmsStatus* pStatus);

// `usAux` is the count and `ulValue` a new array, also when the count is 0: of ImageHandle, of TextHandle,
// and of the includes' values, which are PageHandle or null. The handles stay the page's.
Code LmsQueryPageImgSegs(PageMemory* pPage, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                         LmsStatus* pStatus);
Code LmsQueryPagePtxSegs(PageMemory* pPage, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                         LmsStatus* pStatus);
Code LmsQueryPageAdjunct(PageMemory* pPage, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                         LmsStatus* pStatus);

// Allocates all three records; after a failure all three pointers are null. The description has the stored
// compression, unpadded rows and pels per inch, and its colour table lies in its own segment. `usOption` is
// not read.
Code LmsQueryImgSegAttrs(PageMemory* pPage, ImageHandle image, u16 usOption, NormImageDesc** ppDesc,
                         NormImageContent** ppContent, NormImageArea** ppArea, u16 fOptions,
                         NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus);

// `ulValue` is a new NormPageAttrs.
Code LmsQueryPageAttrs(PageMemory* pPage, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                       LmsStatus* pStatus);

// Converts the image in place to `usLevel` bits per pel; level 1 thresholds a deeper image. A coding that
// cannot hold the depth gives BadCompression, an image that cannot be decoded BadPageData. After any failure
// the image is unchanged. Pass 0 for the two reserved words.
Code LmsCopyPageData(PageMemory* pPage, ImageHandle image, Compression compression, u16 usLevel,
                     u16 reserved1, u16 reserved2, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                     LmsStatus* pStatus);

} // extern "C"

} // namespace lumaris

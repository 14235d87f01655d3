// Pages from and to plain records, for content handlers whose format is not MO:DCA and for programs
// that make pages. Any thread may call, with a page that no other thread uses meanwhile.
#pragma once

#include "base/status.h"
#include "outside/imaging/norm_records.h"
#include "outside/imaging/page_memory.h"

namespace lumaris {

/// The largest numerator of a length, and the most pels along a side.
inline constexpr u32 kLargestMeasurement = 32767;

extern "C" {

/// `ulValue` is a new PageMemory with an empty page, to be freed with LmsFreePageMem.
Code LmcCreateNormPage(const NormPageAttrs* pAttrs, LmsStatus* pStatus);

/// Adds an image to a page; `ulValue` is its ImageHandle. The data and the colour table are copied.
Code LmcCreateNormImgSeg(PageMemory* pPage, const NormImageDesc* pDesc, const NormImageContent* pContent,
                         const NormImageArea* pArea, const u8* pData, LmsStatus* pStatus);

/// Reads an image back, with its data in its own compression. The description and the data are
/// kernel segments that the caller frees; after a failure both pointers are null.
Code LmcCreateRawImgSeg(PageMemory* pPage, ImageHandle hImage, u16 usOption, NormImageDesc** ppDesc,
                        NormImageContent* pContent, NormImageArea* pArea, u8** ppData, LmsStatus* pStatus);

/// `*ppAttrs` receives a kernel segment that the caller frees.
Code LmcQueryNormPageAttrs(const PageMemory* pPage, NormPageAttrs** ppAttrs, LmsStatus* pStatus);

} // extern "C"

} // namespace lumaris

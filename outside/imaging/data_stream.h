// QORNDTST: pages and documents to and from MO:DCA, with standard image objects (IOCA) and text objects
// (PTOCA). Any thread may call, with pages and documents that no other thread uses meanwhile.
//
// Every failure has the error bit, and its code is imaging::kBadDataStream, imaging::kCannotCompose,
// env::kNoMemory, or env::kBadArgument for a missing output. There are no warnings. Blocks that an entry
// returns are environment memory, and the caller frees them. No option or reserved word is read.
#pragma once

#include "outside/imaging/codes.h"
#include "pages/document/messages.h"
#include "platform/kernel/handle.h"

namespace lumaris {

// Each element of the locator's list is a block of its own.
struct LocatedPage {
    u32 offset = 0;
    u32 length = 0; // from Begin Page through End Page
    LocatedPage* next = nullptr;
};

extern "C" {

// Gives Begin Page through End Page; the same page always gives the same bytes. Coded image data is copied as
// it is, and the overlays go into a resource group inside the page. A page without extents, an image without
// data, a measurement too large for its field, and an overlay that holds overlays cannot be composed.
EnvErrorValue DsComposeModcaPage(PageHandle page, u16 interchangeSet, u16 reserved, u8** ppData,
                                 u32* pLength);

// The length of what DsComposeModcaPage gives.
EnvErrorValue DsQueryModcaPageLength(PageHandle page, u32* pLength);

// Reads one page or overlay, and stops behind its end field. The new page has one reference and does not
// point into `data`. All its lengths are in inches, over 1440 or 240. What it does not understand stays with
// the page and is written back when that is composed. `pUsed` may be null.
EnvErrorValue DsDecomposeModcaPage(u16 reserved1, u16 pageCount, u16 reserved2, const u8* data, u32 length,
                                   u16 interchangeSet, PageHandle* pPage, u32* pUsed);

// The same, with a document in which to look for the overlays that the page includes but does not hold.
EnvErrorValue DsImageToPage(u16 reserved, const u8* data, u32 length, u16 interchangeSet, PageHandle* pPage,
                            DocHandle document);
EnvErrorValue DsDecodeImage(u16 reserved, const u8* data, u32 length, u16 interchangeSet, PageHandle* pPage,
                            DocHandle document);

// Gives a Begin Document field of modca::kBeginDocumentSize bytes, the pages, the overlays and End Document.
EnvErrorValue DsComposeModcaDocument(DocHandle document, u16 reserved, u8** ppData, u32* pLength);

// Lists the pages of a file that runs from Begin Document to End Document, in file order. It reads only
// introducers and leaves the file's position alone. A failed read gives env::kSystemFailure.
EnvErrorValue DsLocateModcaPage(kernel::Handle file, u16 reserved1, u16 reserved2, u16 reserved3,
                                u16 reserved4, LocatedPage** ppFirst, u16* pCount, u16 reserved5,
                                u16 reserved6);
}

} // namespace lumaris

// QORNPAGE: a page in memory, with its images, texts, fonts and overlays. Most entries check their arguments
// and send one message of messages.h. Results come through ERRORSET2. One thread at a time uses a page.
//
// A slot that receives a new handle or array must hold null beforehand. Arrays are environment memory, and
// the caller frees them.
#pragma once

#include "pages/codes.h"
#include "pages/page/records.h"

#include <memory>

namespace lumaris {

namespace win {
class MemoryBitmap;
}

extern "C" {

EnvErrorValue PAGE(OmObject* object, u16 message, uptr mp1, uptr mp2, OmRouterNode* node);

// The new page has one reference, which PgDestroyPage gives back. Pass 0 for the four middle arguments.
EnvErrorValue PgCreatePage(uptr anchor, u32 unused1, u32 reserved, u32 unused2, u32 unused3,
                           PageHandle* ppPage);
EnvErrorValue PgDestroyPage(PageHandle page);

// Makes a page without extents that holds one uncompressed image. What the outputs hold after a failure is
// the caller's to destroy too.
EnvErrorValue PgCreatePageFromBitmap(uptr anchorBlock, const win::MemoryBitmap* bitmap, PageHandle* ppPage,
                                     ImageHandle* pImage);

// The copy lacks the flags, the tag and the overlay list. A page without extents cannot be copied.
EnvErrorValue PgDuplicatePage(PageHandle page, PageHandle* ppCopy);

EnvErrorValue PgGetPageExtents(PageHandle page, UnitPair* pUnitBases, RatioPair* pExtents);
EnvErrorValue PgSetPageExtents(PageHandle page, const UnitPair* pUnitBases, const RatioPair* pExtents);
EnvErrorValue PgGetPageName(PageHandle page, char* buffer, u16 length);
EnvErrorValue PgSetPageName(PageHandle page, const char* name, u16 length);

EnvErrorValue PgCreateImage(uptr anchor, PageHandle page, ImageHandle* pImage);
EnvErrorValue PgDestroyImage(PageHandle page, ImageHandle image);
EnvErrorValue PgGetNumOfImage(PageHandle page, u16* pCount);
EnvErrorValue PgGetImage(PageHandle page, ImageHandle** ppArray, u16* pCount);
EnvErrorValue PgGetImageArea(PageHandle page, ImageHandle image, u8* pFlag, UnitPair* pUnitBases,
                             RatioPair* pOffsets, RatioPair* pSizes, OrientationPair* pOrientations);
EnvErrorValue PgSetImageArea(PageHandle page, ImageHandle image, u16 flag, const UnitPair* pUnitBases,
                             const RatioPair* pOffsets, const RatioPair* pSizes,
                             const OrientationPair* pOrientations);
EnvErrorValue PgGetImageContent(PageHandle page, ImageHandle image, UnitPair* pUnitBases, u8* pFlag,
                                RatioPair* pOffsets, SizePair* pPels, OrientationPair* pOrientations,
                                ResolutionPair* pResolutions);
EnvErrorValue PgSetImageContent(PageHandle page, ImageHandle image, const UnitPair* pUnitBases, u16 flag,
                                const RatioPair* pOffsets, const SizePair* pPels,
                                const OrientationPair* pOrientations, const ResolutionPair* pResolutions);
EnvErrorValue PgGetImageName(PageHandle page, char* buffer, ImageHandle image, u16 length);
EnvErrorValue PgSetImageName(PageHandle page, ImageHandle image, const char* name, u16 length);
EnvErrorValue PgGetMIO(PageHandle page, ImageHandle image, u16* pGiven, u16* pOption);
EnvErrorValue PgSetMIO(PageHandle page, ImageHandle image, u16 option);

EnvErrorValue PgCreatePText(uptr anchor, PageHandle page, TextHandle* pText);
EnvErrorValue PgDestroyPText(PageHandle page, TextHandle text);
EnvErrorValue PgGetNumOfPText(PageHandle page, u16* pCount);
EnvErrorValue PgGetPText(PageHandle page, TextHandle** ppArray, u16* pCount);
EnvErrorValue PgGetPTextContent(PageHandle page, UnitPair* pUnitBases, u8* pFlag, RatioPair* pOffsets,
                                RatioPair* pSizes, OrientationPair* pOrientations);
EnvErrorValue PgSetPTextContent(PageHandle page, const UnitPair* pUnitBases, u16 flag,
                                const RatioPair* pOffsets, const RatioPair* pSizes,
                                const OrientationPair* pOrientations);
EnvErrorValue PgGetPTextName(PageHandle page, char* buffer, TextHandle text, u16 length);
EnvErrorValue PgSetPTextName(PageHandle page, TextHandle text, const char* name, u16 length);
EnvErrorValue PgGetNumOfPTextFont(PageHandle page, u16* pCount);
EnvErrorValue PgGetPTextFont(PageHandle page, u16 fontId, PageFont** ppFonts, u16* pCount);
EnvErrorValue PgSetPTextFont(PageHandle page, PageFont font, u16 replace);

// Makes a text note (`textFlag` 1) or a shaded box (0, without lines), includes it in `page` as an overlay,
// and gives the overlay's eight-byte name. Lengths are in 1/1440 inch, the font's size too.
EnvErrorValue PgCreateAnnotate(PageHandle page, const IncludePosition* pPosition, const SizePair* pBox,
                               const PageFont* pFont, u16 lineSpacing, const AnnotTextLine* pLines,
                               u16 textFlag, u16 attribute2, u16 attribute3, char* pName);
}

namespace pages {

// How the entries report.
inline constexpr env::Module kPageEntries{"PAGE", ERRORSET2};

struct PageReleaser {
    void operator()(PageHandle page) const { PgDestroyPage(page); }
};

// One reference on a page.
using OwnedPage = std::unique_ptr<OmObject, PageReleaser>;

inline EnvErrorValue createPage(OwnedPage& created, uptr anchor = kDefaultAnchor)
{
    PageHandle page = nullptr;
    ENV_TRY(PgCreatePage(anchor, 0, 0, 0, 0, &page));
    created.reset(page);
    return 0;
}

} // namespace pages
} // namespace lumaris

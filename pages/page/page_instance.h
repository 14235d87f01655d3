// The state of one page, and the answers to its messages that do more than read or write a field.
// One thread at a time uses a page.
#pragma once

#include "pages/page/members.h"

#include <vector>

namespace lumaris::pages {

struct PageInstance {
    static constexpr const char* kClassName = "PAGE";
    static constexpr env::Module kModule{"PAGE_R"};

    PageInstance(OmObject* page, OmRouterNode*) : object(page) {}

    // page_class.cpp
    EnvErrorValue clear();
    EnvErrorValue dispose() { return clear(); }

    // contents.cpp
    EnvErrorValue createImage(uptr newAnchor, ImageHandle* pImage);
    EnvErrorValue copyImage(ImageHandle source, ImageHandle* pCopy);
    EnvErrorValue createText(uptr, TextHandle* pText);
    EnvErrorValue copyText(TextHandle source, TextHandle* pCopy);
    EnvErrorValue addInclude(const char* includeName, u32* pPosition);
    EnvErrorValue getMember(u32* pPositionThenKind, uptr* pHandle) const;
    EnvErrorValue setFont(const PageFont* font, u16 replace);
    EnvErrorValue getFonts(const FontRequest* request) const;

    // overlays.cpp
    EnvErrorValue addOverlay(PageHandle overlay);
    EnvErrorValue removeOverlay(PageHandle overlay) const;
    EnvErrorValue findOverlay(const NameRequest* request, PageHandle* pOverlay) const;
    EnvErrorValue newOverlayName(PageHandle overlay, NameBuffer* record);
    EnvErrorValue includeOverlay(PageHandle overlay, u32* pPosition);

    // duplicate.cpp
    EnvErrorValue duplicate(PageHandle* ppCopy) const;

    OmObject* object;
    u32 references = 0;
    Members members;
    LazyList<PageHandle> overlays;
    std::vector<PageFont> fonts;
    TextContent textContent;
    Name name = kNoName;
    UnitPair unitBases;
    RatioPair extents = kZeroRatios;
    uptr tag = 0;
    uptr anchor = 0;
    u16 kind = 0;
    u16 flag = 0;
};

} // namespace lumaris::pages

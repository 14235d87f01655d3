// Visits everything that a document holds. One thread at a time uses a document.
#pragma once

#include "pages/document/doc_page.h"
#include "pages/list/list_view.h"
#include "pages/page/page.h"

namespace lumaris::pages {

// First the pages, then the overlays. The first failure ends the walk.
template <typename Visit>
EnvErrorValue forEachPage(DocHandle document, Visit visit)
{
    for (const auto getList : {DOCMSG_GETPAGELIST, DOCMSG_GETOVERLAYLIST}) {
        OmObject* list = nullptr;
        ENV_TRY(env::send(document, getList, &list));
        for (DocPageHandle page : ListView<DocPageHandle>{list})
            ENV_TRY(visit(page));
    }
    return 0;
}

template <typename Visit>
EnvErrorValue forEachImage(DocHandle document, Visit visit)
{
    return forEachPage(document, [&visit](DocPageHandle page) -> EnvErrorValue {
        PageHandle pageObject = nullptr;
        ENV_TRY(pageObjectOf(page, Decoding::ForCompressing, pageObject));
        env::Block<ImageHandle> images;
        u16 count = 0;
        ENV_TRY(PgGetImage(pageObject, images.out(), &count));
        for (ImageHandle image : std::span{images.get(), count})
            ENV_TRY(visit(image));
        return 0;
    });
}

} // namespace lumaris::pages

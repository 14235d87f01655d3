// The class MODCADOC. Behind it in a document's chain stands a LIST, which is the list of its pages.
// One thread at a time uses a document.
#pragma once

#include "pages/document/doc_header.h"
#include "pages/document/doc_parser.h"
#include "pages/list/list_view.h"

namespace lumaris {

EnvErrorValue MODCADOC(OmObject* object, u16 message, uptr mp1, uptr mp2, OmRouterNode* node);

namespace pages {

struct DocInstance {
    static constexpr const char* kClassName = "MODCADOC";
    static constexpr env::Module kModule{"MODDCRTR"};

    DocInstance(OmObject* document, OmRouterNode*) : object(document) {}

    EnvErrorValue dispose();

    ListView<DocPageHandle> pages() const { return ListView<DocPageHandle>{object}; }

    // Appends a new, empty page object to the pages or to the overlays.
    EnvErrorValue addPage(Container container, DocPageHandle& page);

    template <typename... P>
    EnvErrorValue tellOwner(OmMessage<P...> message, std::type_identity_t<P>... parameters) const
    {
        return object->pOwner ? env::send(object->pOwner, message, parameters...) : 0;
    }

    OmObject* object;
    DocHeader header;
    DocParser parser{*this};
    LazyList<DocPageHandle> overlays;
    uptr userValue = 0;
    u16 searchPages = 0;
    bool beingFreed = false;
};

} // namespace pages
} // namespace lumaris

// Makes a page object of structured fields. One thread at a time uses a document.
#pragma once

#include "outside/imaging/data-stream/field_reader.h"
#include "pages/document/messages.h"
#include "pages/page/page.h"

namespace lumaris::imaging {

// `element` is a page or an overlay. The document, which may be null, supplies the overlays that the page
// lacks and the size of a page that states none.
EnvErrorValue decompose(const Element& element, DocHandle document, pages::OwnedPage& page);

} // namespace lumaris::imaging

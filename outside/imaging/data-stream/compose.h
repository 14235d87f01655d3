// Writes a page object as structured fields. One thread at a time uses a page.
#pragma once

#include "outside/imaging/data-stream/field_writer.h"

#include <map>

namespace lumaris::imaging {

// The overlays that a document stores by themselves, with their names. Its pages only refer to these.
using SharedOverlays = std::map<PageHandle, pages::Name>;

// What these write is of no use when they fail or leave `out` failed.
EnvErrorValue composePage(FieldWriter& out, PageHandle page, const SharedOverlays& shared = {});
EnvErrorValue composeOverlay(FieldWriter& out, PageHandle overlay, const pages::Name& name);

// Cut or filled up to eight bytes.
pages::Name resourceName(std::string_view name);

} // namespace lumaris::imaging

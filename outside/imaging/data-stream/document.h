// Whole documents: composing one, and finding the pages of a stored one. One thread at a time uses a
// document.
#pragma once

#include "outside/imaging/data-stream/field_writer.h"
#include "outside/imaging/data_stream.h"
#include "platform/kernel/file.h"

namespace lumaris::imaging {

EnvErrorValue composeDocument(FieldWriter& out, DocHandle document);

// In file order, and not yet linked to each other.
EnvErrorValue locatePages(const kernel::File& file, std::vector<LocatedPage>& pages);

} // namespace lumaris::imaging

// The fields of a page's environment that name its fonts and overlays. Any thread may call.
#pragma once

#include "outside/imaging/data-stream/field_writer.h"

#include <span>
#include <vector>

namespace lumaris::imaging {

// Each writes one field, or none for an empty list.
void writeFontMap(FieldWriter& out, std::span<const PageFont> fonts);
void writeOverlayMap(FieldWriter& out, std::span<const pages::Name> names);

// What a font map does not say about a font is filled in with common values.
std::vector<PageFont> readFontMap(const Field& map);

} // namespace lumaris::imaging

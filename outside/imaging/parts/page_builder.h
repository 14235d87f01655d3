// Makes page objects of the two common kinds. Any thread may call.
#pragma once

#include "outside/imaging/parts/page_parts.h"
#include "pages/page/page.h"

namespace lumaris::imaging {

// A page that is just as large as its one image.
EnvErrorValue makeImagePage(Raster pels, Compression compression, PelsPerInch resolution,
                            pages::OwnedPage& page);

// What a text page holds.
inline constexpr size_t kColumnsPerLine = 80;
inline constexpr size_t kLinesPerPage = 66;

// A letter-sized page with these lines of UTF-8 in a font of fixed pitch.
EnvErrorValue makeTextPage(std::span<const std::string> lines, pages::OwnedPage& page);

} // namespace lumaris::imaging

// A printed sheet as a PDF document of one page, at the sheet's own size, for a print queue.
// Any thread may make one.
#pragma once

#include "outside/imaging/raster/raster.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumaris::devices {

struct SheetPdf {
    std::vector<u8> bytes;
    /// The page's size as a queue's PageSize option takes it: "Custom.WIDTHxHEIGHT" in points.
    std::string pageSize;
};

/// A bilevel sheet, 1 for black, at `dpi` pels to the inch; nothing when it cannot be written.
std::optional<SheetPdf> sheetPdf(const imaging::Raster& sheet, u32 dpi, std::string_view title);

} // namespace lumaris::devices

// Codes and decodes pels. The fax codings and Deflate are libtiff's. Any thread may call these.
#pragma once

#include "outside/imaging/compression.h"
#include "outside/imaging/raster/raster.h"

#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace lumaris::imaging {

// Whether pels of this depth can be coded, and decoded, that way.
bool canHold(Compression compression, u16 bitsPerPel);

// Nothing when the shape is invalid, or when the data is cut short or damaged. Uncompressed rows are
// unpadded.
std::optional<Raster> decode(std::span<const u8> data, Compression compression, RasterShape shape);

// The pels of fax data: as runs, or as pels where the runs would take more room, as they do for a dithered
// picture. Nothing when decode() would give nothing.
using FaxPels = std::variant<PelRuns, Raster>;
bool isFaxCoding(Compression compression);
std::optional<FaxPels> decodeFax(std::span<const u8> data, Compression compression, RasterShape shape);

// Nothing when the coding cannot hold the raster. The colour table is no part of the data.
std::optional<std::vector<u8>> encode(const Raster& raster, Compression compression);

// A little-endian TIFF file with one strip for each page, and without colour tables. Empty when the coding
// cannot hold a page.
std::vector<u8> toTiffFile(std::span<const Raster> pages, Compression compression, double pelsPerInch);

} // namespace lumaris::imaging

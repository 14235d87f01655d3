// The pages of a file to convert, whichever of the known kinds it is: TIFF, MO:DCA or PCX, known by their
// first bytes. One thread at a time.
#pragma once

#include "outside/imaging/converter/scan_reader.h"

#include <string>
#include <vector>

namespace lumaris::imaging {

/// Throws ConversionError. `path` is the file that `file` was read from.
std::vector<Scan> readPages(const std::string& path, std::span<const u8> file);

/// One bilevel PCX image with the pages one below the other, so that none is lost.
std::vector<u8> toPcx(std::span<const Scan> pages);
/// A bilevel PCX image of one plane; throws ConversionError.
Scan fromPcx(std::span<const u8> file);

} // namespace lumaris::imaging

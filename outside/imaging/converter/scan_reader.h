// Reads the pages of a bilevel or grey TIFF file, however it is laid out or compressed.
// One thread at a time uses a reader.
#pragma once

#include "outside/imaging/parts/page_parts.h"
#include "outside/imaging/raster/tiff_stream.h"

#include <optional>
#include <stdexcept>

namespace lumaris::imaging {

// Says in plain words why a file cannot be converted.
struct ConversionError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Scan {
    Raster pels; // upright, of 1, 4 or 8 bits, with 0 as white
    PelsPerInch resolution;
};

// Both calls throw ConversionError.
class ScanReader {
public:
    explicit ScanReader(std::vector<u8> file);

    // Nothing behind the last page. Previews are passed over.
    std::optional<Scan> next();

private:
    bool advance();

    TiffStream stream_;
    bool started_ = false;
};

} // namespace lumaris::imaging

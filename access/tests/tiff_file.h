// TIFF files as libtiff writes them.
#pragma once

#include "tests/support/documents.h"
#include "tests/support/isolation.h"

#include <fstream>
#include <functional>

#include <tiffio.h>

namespace lumaris::test {

/// Where the last file that was written lies on the host.
inline std::string libtiffPath()
{
    return scratchDirectory() + "/written.tif";
}

/// One strip a page, at 300 pels to the inch. `adjust` may set other tags for each page.
inline FileBytes writtenByLibtiff(const Pages& pages, const std::function<void(TIFF*)>& adjust = {},
                                  const char* mode = "wl")
{
    const std::string path = libtiffPath();
    TIFF* tiff = TIFFOpen(path.c_str(), mode);
    for (imaging::Raster page : pages) {
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, page.shape.width);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, page.shape.height);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, page.shape.height);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, page.shape.bitsPerPel);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 300.0);
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 300.0);
        if (adjust)
            adjust(tiff);
        for (u32 y = 0; y < page.shape.height; ++y)
            TIFFWriteScanline(tiff, page.row(y).data(), y, 0);
        TIFFWriteDirectory(tiff);
    }
    TIFFClose(tiff);
    std::ifstream file{path, std::ios::binary};
    return {std::istreambuf_iterator<char>{file}, {}};
}

} // namespace lumaris::test

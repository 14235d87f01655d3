// TIFF files that libtiff alone has written or reads, as a check on our own use of it.
#pragma once

#include "outside/imaging/raster/raster.h"

#include <memory>

#include <tiffio.h>

namespace lumaris::imaging {

using TiffFile = std::unique_ptr<TIFF, decltype(&TIFFClose)>;

inline TiffFile openTiff(const char* path, const char* mode)
{
    return {TIFFOpen(path, mode), TIFFClose};
}

// A page of one strip in which 0 is white.
inline void describePage(TIFF* file, RasterShape shape, u16 compression)
{
    TIFFSetField(file, TIFFTAG_IMAGEWIDTH, shape.width);
    TIFFSetField(file, TIFFTAG_IMAGELENGTH, shape.height);
    TIFFSetField(file, TIFFTAG_ROWSPERSTRIP, shape.height);
    TIFFSetField(file, TIFFTAG_BITSPERSAMPLE, shape.bitsPerPel);
    TIFFSetField(file, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(file, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(file, TIFFTAG_COMPRESSION, compression);
}

inline void writeRows(TIFF* file, Raster raster)
{
    for (u32 y = 0; y < raster.shape.height; ++y)
        TIFFWriteScanline(file, raster.row(y).data(), y, 0);
}

inline Raster readRows(TIFF* file, RasterShape shape)
{
    Raster raster = Raster::blank(shape);
    for (u32 y = 0; y < shape.height; ++y)
        TIFFReadScanline(file, raster.row(y).data(), y, 0);
    return raster;
}

} // namespace lumaris::imaging

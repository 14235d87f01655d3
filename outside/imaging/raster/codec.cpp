#include "outside/imaging/raster/codec.h"

#include "outside/imaging/raster/tiff_stream.h"

#include <algorithm>
#include <array>

namespace lumaris::imaging {
namespace {

struct Coding {
    Compression compression;
    u16 tiffCompression;
    u32 group3Options;
};

constexpr std::array<Coding, 8> kCodings{{
    {Compression::None, COMPRESSION_NONE, 0},
    {Compression::Unspecified, COMPRESSION_CCITTFAX4, 0},
    {Compression::Mmr, COMPRESSION_CCITTFAX4, 0},
    {Compression::Group4, COMPRESSION_CCITTFAX4, 0},
    {Compression::ModifiedHuffman, COMPRESSION_CCITTRLE, 0},
    {Compression::Group3OneDimensional, COMPRESSION_CCITTFAX3, 0},
    {Compression::Group3TwoDimensional, COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING},
    {Compression::Deflate, COMPRESSION_ADOBE_DEFLATE, 0},
}};

// The fax decoder looks ahead. When that meets the end of the data it loses its place in the byte, and then
// misreads a short last row of modified Huffman. Zeros are no run, so data that is cut short is still
// noticed.
constexpr std::size_t kLookAheadBytes = 4;

constexpr std::size_t kBestDeflateRatio = 1032;

const Coding* findCoding(Compression compression)
{
    const auto* found = std::ranges::find(kCodings, compression, &Coding::compression);
    return found == kCodings.end() ? nullptr : found;
}

// Keeps a few hostile bytes from claiming gigabytes of pels.
bool canBeEnoughFor(std::size_t length, Compression compression, RasterShape shape)
{
    if (compression == Compression::None)
        return length >= shape.byteCount();
    if (compression == Compression::Deflate)
        return length * kBestDeflateRatio >= shape.byteCount();
    return length * 8 >= shape.height; // a fax row takes one bit at least
}

// Describes an image of one strip.
void describe(TIFF* file, const Coding& coding, RasterShape shape)
{
    const bool colour = shape.bitsPerPel == 24;
    TIFFSetField(file, TIFFTAG_IMAGEWIDTH, shape.width);
    TIFFSetField(file, TIFFTAG_IMAGELENGTH, shape.height);
    TIFFSetField(file, TIFFTAG_ROWSPERSTRIP, shape.height);
    TIFFSetField(file, TIFFTAG_BITSPERSAMPLE, colour ? 8 : shape.bitsPerPel);
    TIFFSetField(file, TIFFTAG_SAMPLESPERPIXEL, colour ? 3 : 1);
    TIFFSetField(file, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(file, TIFFTAG_PHOTOMETRIC, colour ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISWHITE);
    TIFFSetField(file, TIFFTAG_COMPRESSION, coding.tiffCompression);
    if (coding.tiffCompression == COMPRESSION_CCITTFAX3)
        TIFFSetField(file, TIFFTAG_GROUP3OPTIONS, coding.group3Options);
}

std::vector<u8> wrapAsTiff(std::span<const u8> data, const Coding& coding, RasterShape shape)
{
    TiffStream stream;
    if (!stream.handle())
        return {};
    describe(stream.handle(), coding, shape);
    std::array<u8, kLookAheadBytes> zeros{};
    TIFFWriteRawStrip(stream.handle(), 0, const_cast<u8*>(data.data()), static_cast<tmsize_t>(data.size()));
    TIFFWriteRawStrip(stream.handle(), 0, zeros.data(), zeros.size());
    return stream.finish();
}

bool decodeInto(Raster& raster, std::span<const u8> data, const Coding& coding)
{
    TiffStream stream{wrapAsTiff(data, coding, raster.shape)};
    if (!stream.handle())
        return false;
    const auto size = static_cast<tmsize_t>(raster.pels.size());
    // libtiff mends a damaged fax row and only warns. In a record, a made-up row is worse than an error.
    return TIFFReadEncodedStrip(stream.handle(), 0, raster.pels.data(), size) == size &&
           stream.complaint().empty();
}

bool writePels(TIFF* file, const Raster& raster, Compression compression)
{
    if (!file || !raster.shape.isValid() || !canHold(compression, raster.shape.bitsPerPel))
        return false;
    describe(file, *findCoding(compression), raster.shape);
    // Without a predictor or swapped bytes libtiff only reads the pels.
    const auto size = static_cast<tmsize_t>(raster.pels.size());
    return TIFFWriteEncodedStrip(file, 0, const_cast<u8*>(raster.pels.data()), size) == size;
}

} // namespace

bool canHold(Compression compression, u16 bitsPerPel)
{
    if (!RasterShape{.bitsPerPel = bitsPerPel}.hasKnownDepth())
        return false;
    if (compression == Compression::None || compression == Compression::Deflate)
        return true;
    return bitsPerPel == 1 && findCoding(compression) != nullptr;
}

std::optional<Raster> decode(std::span<const u8> data, Compression compression, RasterShape shape)
{
    if (!shape.isValid() || !canHold(compression, shape.bitsPerPel) ||
        !canBeEnoughFor(data.size(), compression, shape))
        return std::nullopt;

    Raster raster = Raster::blank(shape);
    if (compression == Compression::None)
        std::copy_n(data.begin(), raster.pels.size(), raster.pels.begin());
    else if (!decodeInto(raster, data, *findCoding(compression)))
        return std::nullopt;
    return raster;
}

std::optional<std::vector<u8>> encode(const Raster& raster, Compression compression)
{
    if (compression == Compression::None)
        return raster.pels;
    TiffStream stream;
    if (!writePels(stream.handle(), raster, compression))
        return std::nullopt;
    const u8* strip = stream.bytes().data() + TIFFGetStrileOffset(stream.handle(), 0);
    return std::vector<u8>(strip, strip + TIFFGetStrileByteCount(stream.handle(), 0));
}

std::vector<u8> toTiffFile(std::span<const Raster> pages, Compression compression, double pelsPerInch)
{
    TiffStream stream;
    TIFF* file = stream.handle();
    if (!file)
        return {};
    for (const Raster& page : pages) {
        TIFFSetField(file, TIFFTAG_XRESOLUTION, pelsPerInch);
        TIFFSetField(file, TIFFTAG_YRESOLUTION, pelsPerInch);
        TIFFSetField(file, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        if (!writePels(file, page, compression) || TIFFWriteDirectory(file) == 0)
            return {};
    }
    return stream.finish();
}

} // namespace lumaris::imaging

#include "outside/imaging/raster/codec.h"

#include "outside/imaging/raster/tiff_stream.h"

#include <algorithm>
#include <array>
#include <memory>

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

bool isFax(const Coding& coding)
{
    return coding.tiffCompression == COMPRESSION_CCITTFAX4 ||
           coding.tiffCompression == COMPRESSION_CCITTRLE || coding.tiffCompression == COMPRESSION_CCITTFAX3;
}

// What the fax decoder calls with each row that it has decoded, in place of writing its pels: the lengths
// of the row's runs, clear and set by turns and the first one clear.
using FillHook = void (*)(unsigned char* row, uint32_t* lengths, uint32_t* end, uint32_t width);

// Into `pels`, which has room for the whole raster. With a hook, the fax decoder writes none of them.
bool decodeStrip(std::span<const u8> data, const Coding& coding, RasterShape shape, u8* pels,
                 FillHook hook = nullptr)
{
    TiffStream stream{wrapAsTiff(data, coding, shape)};
    if (!stream.handle() || (hook && TIFFSetField(stream.handle(), TIFFTAG_FAXFILLFUNC, hook) != 1))
        return false;
    const auto size = static_cast<tmsize_t>(shape.byteCount());
    // libtiff mends a damaged fax row and only warns. In a record, a made-up row is worse than an error.
    return TIFFReadEncodedStrip(stream.handle(), 0, pels, size) == size && stream.complaint().empty();
}

// Keeps the rows that the fax decoder hands to its hook. The hook runs inside libtiff, where nothing may
// throw, so all room is taken beforehand, and rows are checked rather than trusted.
class RunCollector {
public:
    explicit RunCollector(RasterShape shape) : runs_{.shape = shape}
    {
        // As many runs as the pels take bytes.
        runs_.runs.reserve(shape.byteCount() / sizeof(PelRuns::Run));
        runs_.rowStarts.reserve(std::size_t{shape.height} + 1);
        runs_.rowStarts.push_back(0);
    }

    void take(std::span<const uint32_t> lengths)
    {
        if (tooMany_ || runs_.rowStarts.size() > runs_.shape.height)
            return;
        std::vector<PelRuns::Run>& runs = runs_.runs;
        const u32 width = runs_.shape.width;
        u32 x = 0;
        for (std::size_t index = 0; index + 1 < lengths.size() && x < width; index += 2) {
            const u32 start = x + std::min(lengths[index], width - x);
            const u32 end = start + std::min(lengths[index + 1], width - start);
            if (end > start) {
                if (runs.size() == runs.capacity()) {
                    tooMany_ = true;
                    return;
                }
                runs.push_back({static_cast<u16>(start), static_cast<u16>(end)});
            }
            x = end;
        }
        runs_.rowStarts.push_back(static_cast<u32>(runs.size()));
    }

    // Nothing unless every row came, and fitted.
    std::optional<PelRuns> finish()
    {
        if (tooMany_ || runs_.rowStarts.size() != std::size_t{runs_.shape.height} + 1)
            return std::nullopt;
        return std::move(runs_);
    }

private:
    PelRuns runs_;
    bool tooMany_ = false;
};

// The hook has no argument of its own, so the decoding thread names its collector here.
thread_local RunCollector* tCollector = nullptr;

class Collecting {
public:
    explicit Collecting(RunCollector& collector) { tCollector = &collector; }
    ~Collecting() { tCollector = nullptr; }
    Collecting(const Collecting&) = delete;
    Collecting& operator=(const Collecting&) = delete;
};

void collectRow(unsigned char*, uint32_t* lengths, uint32_t* end, uint32_t)
{
    if (tCollector && lengths && end >= lengths)
        tCollector->take({lengths, end});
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
    else if (!decodeStrip(data, *findCoding(compression), shape, raster.pels.data()))
        return std::nullopt;
    return raster;
}

std::optional<PelRuns> decodeRuns(std::span<const u8> data, Compression compression, RasterShape shape)
{
    if (!shape.isValid() || !canHold(compression, shape.bitsPerPel) ||
        !canBeEnoughFor(data.size(), compression, shape) || !isFax(*findCoding(compression)))
        return std::nullopt;

    RunCollector collector{shape};
    // The decoder wants room for the pels, but with the hook it leaves that room untouched.
    const auto unused = std::make_unique_for_overwrite<u8[]>(shape.byteCount());
    const Collecting collecting{collector};
    if (!decodeStrip(data, *findCoding(compression), shape, unused.get(), collectRow))
        return std::nullopt;
    return collector.finish();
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

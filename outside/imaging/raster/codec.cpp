#include "outside/imaging/raster/codec.h"

#include "outside/imaging/raster/tiff_stream.h"
#include "outside/imaging/raster/transform.h"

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
    // The strip, its tail and a directory.
    constexpr std::size_t kDirectoryRoom = 512;
    TiffStream stream{data.size() + kLookAheadBytes + kDirectoryRoom};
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

// Into `pels`, which has room for the whole raster.
bool decodeStrip(std::span<const u8> data, const Coding& coding, RasterShape shape, u8* pels)
{
    TiffStream stream{wrapAsTiff(data, coding, shape)};
    if (!stream.handle())
        return false;
    const auto size = static_cast<tmsize_t>(shape.byteCount());
    // libtiff mends a damaged fax row and only warns. In a record, a made-up row is worse than an error.
    return TIFFReadEncodedStrip(stream.handle(), 0, pels, size) == size && stream.complaint().empty();
}

// Keeps the rows that the fax decoder hands to its hook. The hook runs inside libtiff, where nothing may
// throw, so the room for a row is made before the row is decoded, and rows are checked rather than trusted.
class RunCollector {
public:
    RunCollector(RasterShape shape, std::size_t runsToReserve)
        : runs_{.shape = shape}, row_(mostRunsInRow() + 1)
    {
        runs_.runs.reserve(std::min(runsToReserve, mostRuns()) + mostRunsInRow());
        runs_.rowStarts.reserve(std::size_t{shape.height} + 1);
        runs_.rowStarts.push_back(0);
    }

    // Whether the runs so far take no more room than the pels would. Then the next row fits.
    bool makeRoom()
    {
        std::vector<PelRuns::Run>& runs = runs_.runs;
        if (runs.size() > mostRuns())
            return false;
        if (runs.capacity() - runs.size() < mostRunsInRow())
            runs.reserve(std::max(runs.capacity() * 2, runs.size() + mostRunsInRow()));
        return true;
    }

    void take(std::span<const uint32_t> lengths)
    {
        if (runs_.rowStarts.size() > runs_.shape.height)
            return;
        PelRuns::Run* const first = row_.data();
        PelRuns::Run* const next = runsOf(lengths, first);
        // Runs are apart and not empty, so they fit in the room that makeRoom made, and this never
        // allocates.
        runs_.runs.insert(runs_.runs.end(), first, next);
        runs_.rowStarts.push_back(static_cast<u32>(runs_.runs.size()));
    }

    u32 rows() const { return static_cast<u32>(runs_.rowStarts.size() - 1); }

    // The rows so far.
    PelRuns finish()
    {
        runs_.shape.height = rows();
        return std::move(runs_);
    }

private:
    // Into `next` on, and then where they end. Without a branch for each run: an empty one is written, and
    // then written over. The lengths are checked against the row once they are added up, and only a row
    // that they overrun is cut to it.
    PelRuns::Run* runsOf(std::span<const uint32_t> lengths, PelRuns::Run* next) const
    {
        const u64 width = runs_.shape.width;
        if (lengths.size() / 2 < row_.size()) {
            PelRuns::Run* const first = next;
            u64 x = 0;
            for (std::size_t index = 0; index + 1 < lengths.size(); index += 2) {
                const u64 start = x + lengths[index];
                x = start + lengths[index + 1];
                *next = {static_cast<u16>(start), static_cast<u16>(x)};
                next += x > start ? 1 : 0;
            }
            if (x <= width)
                return next;
            next = first;
        }
        u64 x = 0;
        for (std::size_t index = 0; index + 1 < lengths.size() && x < width; index += 2) {
            const u64 start = x + lengths[index];
            x = start + lengths[index + 1];
            const u64 end = std::min(x, width);
            *next = {static_cast<u16>(std::min(start, width)), static_cast<u16>(end)};
            next += end > start ? 1 : 0;
        }
        return next;
    }

    // As many as the pels take bytes.
    std::size_t mostRuns() const { return runs_.shape.byteCount() / sizeof(PelRuns::Run); }
    std::size_t mostRunsInRow() const { return (std::size_t{runs_.shape.width} + 1) / 2; }

    PelRuns runs_;
    std::vector<PelRuns::Run> row_; // the runs of the row in hand, and room for an empty one after them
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

// Modified Huffman takes at least six bits for a run, a clear code and a set one. The other fax codings can
// take fewer, and then the room grows as the rows come.
std::size_t runsToReserve(std::size_t dataBytes)
{
    constexpr std::size_t kLeastBitsForRun = 6;
    return dataBytes * 8 / kLeastBitsForRun;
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

bool isFaxCoding(Compression compression)
{
    const Coding* coding = findCoding(compression);
    return coding && isFax(*coding);
}

std::optional<FaxPels> decodeFax(std::span<const u8> data, Compression compression, RasterShape shape)
{
    if (!shape.isValid() || !canHold(compression, shape.bitsPerPel) ||
        !canBeEnoughFor(data.size(), compression, shape) || !isFaxCoding(compression))
        return std::nullopt;

    TiffStream stream{wrapAsTiff(data, *findCoding(compression), shape)};
    TIFF* const file = stream.handle();
    FillHook ownFill = nullptr;
    if (!file || TIFFGetField(file, TIFFTAG_FAXFILLFUNC, &ownFill) != 1 || !ownFill ||
        TIFFSetField(file, TIFFTAG_FAXFILLFUNC, collectRow) != 1)
        return std::nullopt;

    // Row by row, so that the room for the runs can grow between rows. The hook writes nothing here.
    std::vector<u8> unused(shape.rowBytes());
    RunCollector collector{shape, runsToReserve(data.size())};
    u32 y = 0;
    {
        const Collecting collecting{collector};
        for (; y < shape.height && collector.makeRoom(); ++y) {
            if (TIFFReadScanline(file, unused.data(), y, 0) != 1 || collector.rows() != y + 1)
                return std::nullopt;
        }
    }
    // A mended row, as in decodeStrip.
    if (!stream.complaint().empty())
        return std::nullopt;
    if (y == shape.height)
        return collector.finish();

    // The runs would take more room than the pels, as they do for a dithered picture. The rows so far become
    // pels, and libtiff writes the pels of the rest itself.
    Raster raster = rasterOf(collector.finish());
    raster.shape = shape;
    raster.pels.resize(shape.byteCount());
    if (TIFFSetField(file, TIFFTAG_FAXFILLFUNC, ownFill) != 1)
        return std::nullopt;
    for (; y < shape.height; ++y) {
        if (TIFFReadScanline(file, raster.row(y).data(), y, 0) != 1)
            return std::nullopt;
    }
    if (!stream.complaint().empty())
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

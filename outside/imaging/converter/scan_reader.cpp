/*
 * Turns each full-size page of a TIFF file into an upright raster in which 0 is white and higher
 * values are darker. The reader steps through the file's directories; for each page kept, one
 * object maps stored samples to darkness, one maps stored positions to upright ones, and one
 * decodes a strip or tile at a time into a buffer that the next read overwrites. All of them ask
 * libtiff about its current directory, so they are made anew for each page and must not outlive a
 * step to the next. Whatever cannot be converted ends in a ConversionError.
 */
#include "outside/imaging/converter/scan_reader.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace lumaris::imaging {
namespace {

constexpr double kDefaultResolution = 200;
constexpr u32 kLevels = 256;
constexpr u32 kBlack = kLevels - 1;
// The size of a block comes from the file, so this bounds what a damaged header can make the
// program allocate.
constexpr tmsize_t kLargestBlock = tmsize_t{1} << 31;

// A tag's value, else the standard's default, else `fallback`.
template <typename T>
T tagOf(TIFF* file, u32 tag, T fallback = {})
{
    // libtiff writes through the pointer without knowing its type, so T must be exactly the type
    // it uses for the tag: u16, u32 or float here. When it has no value to give, `fallback` keeps
    // what the caller passed.
    TIFFGetFieldDefaulted(file, tag, &fallback);
    return fallback;
}

// Turns the stored samples of a page into darkness, from 0 to kBlack.
class Samples {
public:
    explicit Samples(TIFF* file) : bits_(tagOf<u16>(file, TIFFTAG_BITSPERSAMPLE))
    {
        const auto photometric = tagOf<u16>(file, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        if (photometric != PHOTOMETRIC_MINISWHITE && photometric != PHOTOMETRIC_MINISBLACK &&
            photometric != PHOTOMETRIC_PALETTE)
            throw ConversionError{"it is in colour; only bilevel and grey pages can be converted"};
        const bool whole = tagOf<u16>(file, TIFFTAG_SAMPLEFORMAT) == SAMPLEFORMAT_UINT;
        if (!whole || bits_ == 0 || (bits_ > 16 && bits_ != 32))
            throw ConversionError{"its samples are not whole numbers of up to 16 bits, or of 32"};
        // In separate planes a row holds one sample for each pel, and Blocks reads plane 0 only,
        // so the step stays 1.
        if (tagOf<u16>(file, TIFFTAG_PLANARCONFIG) == PLANARCONFIG_CONTIG)
            perPel_ = tagOf<u16>(file, TIFFTAG_SAMPLESPERPIXEL);

        // One entry for each sample value: 2 for one bit, 65,536 for 16. Samples of 32 bits share
        // the table of 16 and are looked up by their upper half.
        darkness_.resize(size_t{1} << std::min<u16>(bits_, 16));
        for (size_t value = 0; value < darkness_.size(); ++value) {
            // Spreads the values evenly over 0 to 255. A 4-bit sample of 5 gives 5 * 255 / 15 =
            // 85, which is its darkness if 0 means white; if 0 means black, the darkness is 255 -
            // 85 = 170.
            const auto level = static_cast<u8>(value * kBlack / (darkness_.size() - 1));
            darkness_[value] = photometric == PHOTOMETRIC_MINISWHITE ? level : kBlack - level;
        }
        if (photometric == PHOTOMETRIC_PALETTE)
            readPalette(file);
    }

    u16 targetDepth() const
    {
        if (bits_ == 1)
            return 1;
        // Two bits widen to four without loss, as their levels 0, 85, 170 and 255 become 0, 5, 10
        // and 15. Other depths, 3 bits as well as 16 or 32, go to 8.
        return bits_ == 2 || bits_ == 4 ? 4 : 8;
    }

    // Of the pel's first sample; any other is its transparency.
    u8 darknessAt(const u8* row, u32 x) const
    {
        const size_t firstBit = size_t{x} * perPel_ * bits_;
        const u8* bytes = row + firstBit / 8;
        if (bits_ == 16)
            return darkness_[native<u16>(bytes)];
        if (bits_ == 32)
            return darkness_[native<u32>(bytes) >> 16];
        // Gathers the bytes that the sample touches, at most three, then shifts out the bits
        // behind it and masks those before it. For 12 bits at x = 0, endBit is 12, two bytes are
        // read and the shift is 4; at x = 1 the sample starts in the middle of byte 1, endBit is
        // 16 and the shift is 0. The outer remainder turns a shift of 8 into 0.
        const size_t endBit = firstBit % 8 + bits_;
        u32 word = 0;
        for (size_t bit = 0; bit < endBit; bit += 8)
            word = word << 8 | *bytes++;
        return darkness_[(word >> (8 - endBit % 8) % 8) & (darkness_.size() - 1)];
    }

private:
    // libtiff hands out samples of whole words in the host's byte order.
    template <typename Word>
    static Word native(const u8* bytes)
    {
        Word word = 0;
        // Copied rather than read through a cast pointer, since nothing here ensures that the
        // address is aligned for the word.
        std::memcpy(&word, bytes, sizeof word);
        return word;
    }

    void readPalette(TIFF* file)
    {
        const u16* red = nullptr;
        const u16* green = nullptr;
        const u16* blue = nullptr;
        const size_t count = darkness_.size();
        // A palette counts as grey only if its three tables agree in every entry. The tables
        // belong to libtiff and are not freed here.
        if (TIFFGetField(file, TIFFTAG_COLORMAP, &red, &green, &blue) == 0 ||
            !std::equal(red, red + count, green) || !std::equal(red, red + count, blue))
            throw ConversionError{"it is in colour; only bilevel and grey pages can be converted"};
        // Some writers do not scale their table to 16 bits.
        const int shift = *std::max_element(red, red + count) < kLevels ? 0 : 8;
        // The palette states brightness, so it is subtracted: 65,535 >> 8 is 255 and gives
        // darkness 0, which is white.
        for (size_t value = 0; value < count; ++value)
            darkness_[value] = static_cast<u8>(kBlack - (red[value] >> shift));
    }

    u16 bits_;
    u16 perPel_ = 1;
    std::vector<u8> darkness_;
};

// How stored rows and columns lie on the upright page.
struct Orientation {
    // Set for tags 5 to 8, whose stored rows are columns of the upright page. The other two flags
    // apply after this swap and refer to the upright sides.
    bool transposed = false;
    bool fromRight = false;
    bool fromBottom = false;

    explicit Orientation(u16 tag)
        : transposed(tag >= ORIENTATION_LEFTTOP),
          fromRight(tag == ORIENTATION_TOPRIGHT || tag == ORIENTATION_BOTRIGHT ||
                    tag == ORIENTATION_RIGHTTOP || tag == ORIENTATION_RIGHTBOT),
          fromBottom(tag == ORIENTATION_BOTRIGHT || tag == ORIENTATION_BOTLEFT ||
                     tag == ORIENTATION_RIGHTBOT || tag == ORIENTATION_LEFTBOT)
    {}

    template <typename T>
    AxisPair<T> upright(AxisPair<T> stored) const
    {
        return transposed ? AxisPair<T>{stored.y, stored.x} : stored;
    }

    // With tag 6 on an upright page 100 pels wide, stored (2, 5) is swapped to (5, 2) and then
    // counted from the right, which gives (94, 2).
    void set(Raster& page, AxisPair<u32> stored, u32 value) const
    {
        const auto [x, y] = upright(stored);
        page.setPel(fromRight ? page.shape.width - 1 - x : x, fromBottom ? page.shape.height - 1 - y : y,
                    value);
    }
};

// The strips or tiles of a page.
class Blocks {
public:
    Blocks(TiffStream& stream, AxisPair<u32> pageSize)
        : stream_(stream), file_(stream.handle()), tiled_(TIFFIsTiled(file_) != 0)
    {
        // A file that states no rows per strip yields the largest u32, meaning one strip for the
        // page; the limit brings that down to the page's height.
        size_ = {pageSize.x, std::min(tagOf<u32>(file_, TIFFTAG_ROWSPERSTRIP), pageSize.y)};
        if (tiled_)
            size_ = {tagOf<u32>(file_, TIFFTAG_TILEWIDTH), tagOf<u32>(file_, TIFFTAG_TILELENGTH)};
        rowBytes_ = tiled_ ? TIFFTileRowSize(file_) : TIFFScanlineSize(file_);
        const tmsize_t bytes = tiled_ ? TIFFTileSize(file_) : TIFFStripSize(file_);
        // A side of 0 would also keep the loops of readScan() from ever moving on.
        if (size_.x == 0 || size_.y == 0 || bytes <= 0 || bytes > kLargestBlock)
            throw ConversionError{"its strips or tiles have an impossible size"};
        buffer_.resize(bytes);
    }

    AxisPair<u32> size() const { return size_; }
    const u8* row(u32 y) const { return buffer_.data() + static_cast<size_t>(rowBytes_) * y; }

    // Takes the stored position of the block's upper left pel and replaces the buffer's contents.
    // The old complaint is dropped first, so that the test below sees only what this read has
    // caused.
    void read(u32 left, u32 top)
    {
        stream_.forgetComplaint();
        const auto room = static_cast<tmsize_t>(buffer_.size());
        const tmsize_t read =
            tiled_ ? TIFFReadTile(file_, buffer_.data(), left, top, 0, 0)
                   : TIFFReadEncodedStrip(file_, TIFFComputeStrip(file_, top, 0), buffer_.data(), room);
        // The fax decoders make up what they cannot read, and only warn.
        const auto compression = tagOf<u16>(file_, TIFFTAG_COMPRESSION);
        const bool fax = compression >= COMPRESSION_CCITTRLE && compression <= COMPRESSION_CCITTFAX4;
        if (read < 0 || (fax && !stream_.complaint().empty()))
            throw ConversionError{"its data is damaged (" + stream_.complaint() + ")"};
    }

private:
    TiffStream& stream_;
    TIFF* file_;
    // Its initializer uses file_, so it has to stay declared behind it.
    bool tiled_;
    AxisPair<u32> size_;
    tmsize_t rowBytes_;
    std::vector<u8> buffer_;
};

PelsPerInch resolutionOf(TIFF* file)
{
    const auto unit = tagOf<u16>(file, TIFFTAG_RESOLUTIONUNIT);
    // 80 pels to the centimetre become 203.2 to the inch. The threshold below grows by the same
    // factor, so a stated 1 counts as unknown in either unit.
    const double unitsPerInch = unit == RESUNIT_CENTIMETER ? kCentimetresPerInch : 1;
    const PelsPerInch stated{tagOf<float>(file, TIFFTAG_XRESOLUTION) * unitsPerInch,
                             tagOf<float>(file, TIFFTAG_YRESOLUTION) * unitsPerInch};
    // Writers that know no resolution leave it out, or state 0 or 1.
    const bool given = unit != RESUNIT_NONE && stated.x > unitsPerInch && stated.y > unitsPerInch;
    return given ? stated : PelsPerInch{kDefaultResolution, kDefaultResolution};
}

Scan readScan(TiffStream& stream)
{
    TIFF* file = stream.handle();
    const Samples samples{file};
    const Orientation orientation{tagOf<u16>(file, TIFFTAG_ORIENTATION)};
    const AxisPair<u32> stored{tagOf<u32>(file, TIFFTAG_IMAGEWIDTH), tagOf<u32>(file, TIFFTAG_IMAGELENGTH)};
    const RasterShape shape{orientation.upright(stored).x, orientation.upright(stored).y,
                            samples.targetDepth()};
    // Tested before the raster is allocated from these sizes.
    if (!shape.isValid())
        throw ConversionError{"it is empty, or has a side of more than 32,767 pels"};

    Raster page = Raster::blank(shape);
    Blocks blocks{stream, stored};
    const auto copyBlock = [&](u32 left, u32 top) {
        // Blocks at the right and bottom edges can reach past the page. With a width of 1,000 and
        // tiles of 256, the last column starts at 768 and only 232 pels of it are copied.
        for (u32 y = 0; y < std::min(blocks.size().y, stored.y - top); ++y) {
            for (u32 x = 0; x < std::min(blocks.size().x, stored.x - left); ++x) {
                // Keeps the upper bits of the darkness: 170 becomes 10 at 4 bits and 1 at 1 bit.
                // Zeros are skipped because the blank page is white already.
                if (const u32 value = samples.darknessAt(blocks.row(y), x) >> (8 - shape.bitsPerPel);
                    value != 0)
                    orientation.set(page, {left + x, top + y}, value);
            }
        }
    };
    // A strip is as wide as the page, so for strips the inner loop runs once.
    for (u32 top = 0; top < stored.y; top += blocks.size().y) {
        for (u32 left = 0; left < stored.x; left += blocks.size().x) {
            blocks.read(left, top);
            copyBlock(left, top);
        }
    }
    // The resolution is swapped along with the axes, since a page turned on its side exchanges the
    // two values.
    return {std::move(page), orientation.upright(resolutionOf(file))};
}

} // namespace

ScanReader::ScanReader(std::vector<u8> file) : stream_(std::move(file))
{
    if (!stream_.handle())
        throw ConversionError{"it is not a TIFF file that can be read (" + stream_.complaint() + ")"};
}

std::optional<Scan> ScanReader::next()
{
    while (advance()) {
        if ((tagOf<u32>(stream_.handle(), TIFFTAG_SUBFILETYPE) & FILETYPE_REDUCEDIMAGE) == 0)
            return readScan(stream_);
    }
    return std::nullopt;
}

bool ScanReader::advance()
{
    // Opening the file has already read the first directory, so the first call must not step on,
    // or the first page would be lost.
    if (!std::exchange(started_, true))
        return true;
    if (TIFFLastDirectory(stream_.handle()) != 0)
        return false;
    stream_.forgetComplaint();
    if (TIFFReadDirectory(stream_.handle()) == 0)
        throw ConversionError{"it cannot be found (" + stream_.complaint() + ")"};
    return true;
}

} // namespace lumaris::imaging

/*
 * Reads a source into scans and writes scans as one bilevel PCX image. The kind of source is told
 * from its first bytes, never from its path, and each kind has its own reader; TIFF pages come
 * from ScanReader, MO:DCA pages are located, decomposed and searched for an image, and PCX data is
 * unpacked here. All of them deliver the same form of raster with a resolution, so whatever takes
 * the scans need not know where they came from. Bad input is answered with a ConversionError, and
 * no partial list of pages is returned.
 */
#include "outside/imaging/converter/sources.h"

#include "base/environment/block.h"
#include "outside/imaging/data_stream.h"
#include "outside/imaging/parts/page_parts.h"
#include "pages/page/page.h"
#include "platform/kernel/bytes.h"
#include "platform/kernel/file.h"

#include <algorithm>

namespace lumaris::imaging {
namespace {

constexpr u8 kPcxMaker = 0x0A;
constexpr u8 kPcxVersion = 5;
constexpr u8 kPcxRunLength = 1;
constexpr size_t kPcxHeaderSize = 128;
constexpr u8 kRunMark = 0xC0;
constexpr u8 kLongestRun = 0x3F;
constexpr size_t kFieldClassAt = 2; ///< a structured field's length comes first, then its class
constexpr u8 kFieldClass = 0xD3;
constexpr u8 kDarkest = 128; ///< a pel darker than this is black
constexpr double kDefaultResolution = 200;

bool isTiff(std::span<const u8> file)
{
    // The number 42 follows in the byte order that the two letters announce, so its place depends
    // on them.
    return file.size() >= 4 && ((file[0] == 'I' && file[1] == 'I' && file[2] == 42 && file[3] == 0) ||
                                (file[0] == 'M' && file[1] == 'M' && file[2] == 0 && file[3] == 42));
}

std::vector<Scan> tiffPages(std::span<const u8> file)
{
    // Made outside the try block, so a file that cannot be opened as TIFF is reported without a
    // page number.
    ScanReader reader{{file.begin(), file.end()}};
    std::vector<Scan> pages;
    try {
        while (auto scan = reader.next())
            pages.push_back(std::move(*scan));
    } catch (const ConversionError& error) {
        throw ConversionError{"page " + std::to_string(pages.size() + 1) + ": " + error.what()};
    }
    return pages;
}

std::vector<Scan> modcaPages(const std::string& path, std::span<const u8> file)
{
    // The pages are located through a file handle, so the file is opened again, although its bytes
    // are here already and serve for the decomposing below.
    const auto opened = kernel::File::open(path);
    if (!opened)
        throw ConversionError{std::string{kernel::describe(opened.error())}};
    LocatedPage* next = nullptr;
    u16 count = 0;
    if (DsLocateModcaPage(opened->handle(), 0, 0, 0, 0, &next, &count, 0, 0) != 0)
        throw ConversionError{"it is no MO:DCA document that can be read"};
    std::vector<LocatedPage> located;
    while (next) {
        // Takes over the list's node, which is freed at the end of each pass; both the copy and
        // the step to the next node must therefore happen within it. The `next` pointers in the
        // copies are stale afterwards, and only offset and length are used.
        const env::Block<LocatedPage> page{next};
        located.push_back(*next);
        next = next->next;
    }
    std::vector<Scan> pages;
    for (const LocatedPage& at : located) {
        const std::string where = "page " + std::to_string(pages.size() + 1);
        // Added in 64 bits, so that a large offset and length cannot wrap round to a small sum and
        // pass.
        if (u64{at.offset} + at.length > file.size())
            throw ConversionError{where + " lies beyond the end of the file"};
        PageHandle made = nullptr;
        const EnvErrorValue result =
            DsDecomposeModcaPage(0, 1, 0, file.data() + at.offset, at.length, 0, &made, nullptr);
        // Owns the page before the result is looked at, so that it is released when the error
        // below is thrown.
        const pages::OwnedPage page{made};
        PageParts parts;
        if (result != 0 || !page || readPage(page.get(), parts) != 0)
            throw ConversionError{where + " cannot be read"};
        const auto images = parts.all<ImagePart>();
        std::shared_ptr<const Raster> pels;
        // Only the first image of a page is taken; a page without one ends the whole conversion.
        if (images.empty() || ImgGetPels(images.front()->handle, &pels) != 0 || !pels)
            throw ConversionError{where + " has no image that can be read"};
        pages.push_back({*pels, images.front()->resolution()});
    }
    return pages;
}

bool isBlack(const Raster& raster, u32 x, u32 y)
{
    return raster.colourOf(raster.pel(x, y)).luminance() < kDarkest;
}

u16 wordAt(std::span<const u8> bytes, size_t at)
{
    // The low byte comes first: 2C 01 is 300. The caller must have made sure that both bytes are
    // there.
    return static_cast<u16>(bytes[at] | bytes[at + 1] << 8);
}

} // namespace

std::vector<Scan> readPages(const std::string& path, std::span<const u8> file)
{
    std::vector<Scan> pages;
    // The order matters: a MO:DCA file opens with a length, whose high byte may equal the PCX
    // mark, so its class byte is tested before that mark.
    if (isTiff(file))
        pages = tiffPages(file);
    else if (file.size() > kFieldClassAt && file[kFieldClassAt] == kFieldClass)
        pages = modcaPages(path, file);
    else if (!file.empty() && file[0] == kPcxMaker)
        pages.push_back(fromPcx(file));
    else
        throw ConversionError{"it is not a TIFF file, a MO:DCA document or a PCX image"};
    if (pages.empty())
        throw ConversionError{"it has no page"};
    return pages;
}

// In a bilevel PCX image a set bit is white: colour 1 of its table, which the header gives as white.
std::vector<u8> toPcx(std::span<const Scan> pages)
{
    u32 width = 0;
    u64 height = 0;
    for (const Scan& page : pages) {
        width = std::max(width, page.pels.shape.width);
        height += page.pels.shape.height;
    }
    // The header has 16-bit fields for the size. An empty list also stops here, with a height of
    // 0, before pages.front() is used.
    if (width == 0 || height == 0 || width > 0xFFFF || height > 0xFFFF)
        throw ConversionError{"its pages are too large together for one PCX image"};
    // Rounded up to an even number of bytes: 16 pels take 2 bytes and 17 take 4.
    const u16 lineBytes = static_cast<u16>(((width + 15) / 16) * 2);
    ByteWriter out;
    out.writeBytes(std::array<u8, 4>{kPcxMaker, kPcxVersion, kPcxRunLength, 1});
    // The corners are inclusive, hence one less than the width and the height.
    for (const u32 value : {0U, 0U, width - 1, static_cast<u32>(height - 1)})
        out.writeU16(static_cast<u16>(value));
    // The header has room for one resolution, so the first page's stands for all of them.
    const PelsPerInch resolution = pages.front().resolution;
    out.writeU16(static_cast<u16>(resolution.x > 0 ? resolution.x : kDefaultResolution));
    out.writeU16(static_cast<u16>(resolution.y > 0 ? resolution.y : kDefaultResolution));
    std::array<u8, 48> palette{};
    std::fill(palette.begin() + 3, palette.begin() + 6, 0xFF);
    out.writeBytes(palette);
    out.writeBytes(std::array<u8, 2>{0, 1}); // reserved, one plane
    out.writeU16(lineBytes);
    out.writeU16(1); // a palette of black and white
    // The fields so far take 4 + 8 + 4 + 48 + 2 + 2 + 2 = 70 bytes; zeros fill the rest of the
    // header.
    out.writeBytes(std::vector<u8>(kPcxHeaderSize - 70));
    std::vector<u8> line(lineBytes);
    for (const Scan& page : pages) {
        const Raster& pels = page.pels;
        for (u32 y = 0; y < pels.shape.height; ++y) {
            // Starting from white leaves the padding, and the space beside a page narrower than
            // the widest, white.
            std::fill(line.begin(), line.end(), 0xFF);
            for (u32 x = 0; x < pels.shape.width; ++x)
                if (isBlack(pels, x, y))
                    line[x / 8] = static_cast<u8>(line[x / 8] & ~(0x80U >> (x % 8)));
            for (size_t at = 0; at < line.size();) {
                size_t run = 1;
                while (at + run < line.size() && run < kLongestRun && line[at + run] == line[at])
                    ++run;
                // A byte of C0 or more would be taken for a run mark, so even a single one gets a
                // count: one FF is stored as C1 FF. A run of 100 is split into 63 and 37, stored
                // as FF FF E5 FF.
                if (run > 1 || line[at] >= kRunMark)
                    out.writeU8(static_cast<u8>(kRunMark | run));
                out.writeU8(line[at]);
                at += run;
            }
        }
    }
    return out.take();
}

Scan fromPcx(std::span<const u8> file)
{
    // The length is tested first, as it covers every header offset read below.
    if (file.size() < kPcxHeaderSize || file[2] != kPcxRunLength || file[3] != 1 || file[65] != 1)
        throw ConversionError{"it is no bilevel PCX image of one plane"};
    const u32 width = u32{wordAt(file, 8)} - wordAt(file, 4) + 1;
    const u32 height = u32{wordAt(file, 10)} - wordAt(file, 6) + 1;
    const u16 lineBytes = wordAt(file, 66);
    const RasterShape shape{width, height, 1};
    // Corners in the wrong order make the subtractions above wrap round, so they are compared here
    // before the sizes are used.
    if (wordAt(file, 8) < wordAt(file, 4) || wordAt(file, 10) < wordAt(file, 6) || !shape.isValid() ||
        lineBytes < (width + 7) / 8)
        throw ConversionError{"its size is no size of an image"};
    Raster raster = Raster::blank(shape);
    std::vector<u8> line(lineBytes);
    size_t at = kPcxHeaderSize;
    for (u32 y = 0; y < height; ++y) {
        for (size_t filled = 0; filled < line.size();) {
            if (at >= file.size())
                throw ConversionError{"it ends inside its image"};
            size_t run = 1;
            u8 value = file[at++];
            if ((value & kRunMark) == kRunMark) {
                run = value & kLongestRun;
                if (at >= file.size())
                    throw ConversionError{"it ends inside its image"};
                value = file[at++];
            }
            // A run that goes past the end of the line is cut there and its remainder dropped. A
            // run of length 0 adds nothing, but its bytes are consumed, so the loop still comes to
            // an end.
            for (; run > 0 && filled < line.size(); --run)
                line[filled++] = value;
        }
        // A clear bit is black and becomes 1, since a raster has 0 as white. The bytes beyond the
        // width are padding and are ignored.
        for (u32 x = 0; x < width; ++x)
            raster.setPel(x, y, (line[x / 8] & (0x80U >> (x % 8))) == 0 ? 1 : 0);
    }
    // The resolution is passed on as stated, even if it is 0; toPcx() puts 200 in place of a 0.
    return {std::move(raster),
            {static_cast<double>(wordAt(file, 12)), static_cast<double>(wordAt(file, 14))}};
}

} // namespace lumaris::imaging

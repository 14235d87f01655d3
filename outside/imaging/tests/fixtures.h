// Pictures and pages for the imaging tests.
#pragma once

#include "base/environment/block.h"
#include "outside/imaging/data_stream.h"
#include "outside/imaging/parts/page_builder.h"
#include "outside/imaging/ptext.h"
#include "pages/page/messages.h"

#include <random>

#include <gtest/gtest.h>

namespace lumaris::imaging {

using ByteVector = std::vector<u8>;
using pages::OwnedPage;

// GoogleTest looks this up by argument type, so a failed comparison names the shapes, such as 1731
// x 57 x 1, in place of a dump of the bytes.
inline void PrintTo(const Raster& raster, std::ostream* out)
{
    *out << raster.shape.width << " x " << raster.shape.height << " x " << raster.shape.bitsPerPel;
}

inline constexpr EnvErrorValue failure(u16 code)
{
    return env::kErrorBit | code;
}

// Runs of random length and value.
inline Raster pattern(RasterShape shape, u32 seed = 1, u32 longestRun = 12)
{
    // The standard fixes the output of mt19937, so equal arguments give equal pels on any platform
    // and in any run.
    std::mt19937 random{seed};
    Raster raster = Raster::blank(shape);
    // Declared outside both loops, so a run may go on from the end of one row into the next.
    u32 value = 0;
    for (u32 y = 0; y < shape.height; ++y) {
        for (u32 x = 0; x < shape.width; ++x) {
            // A pel has one chance in longestRun of drawing a new value, so longestRun is the
            // average distance between draws and not a limit. It must not be zero. With one bit,
            // about half of the draws repeat the old value.
            if (random() % longestRun == 0)
                value = random() & raster.highestPel();
            raster.setPel(x, y, value);
        }
    }
    return raster;
}

inline Raster withTable(Raster raster)
{
    // The casts wrap on purpose: value 100 gives 300, stored as 44, and value 255 gives 201 as its
    // third byte. As 3 and 7 are odd, no two values of an 8 bit raster share an entry.
    for (u32 value = 0; value <= raster.highestPel(); ++value)
        raster.table.push_back(
            {static_cast<u8>(value * 3), static_cast<u8>(value * 7), static_cast<u8>(200 - value)});
    return raster;
}

inline OwnedPage imagePage(const Raster& pels, Compression compression = Compression::Group4,
                           PelsPerInch resolution = {200, 200})
{
    OwnedPage page;
    // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot stand in a
    // function that returns one.
    EXPECT_EQ(makeImagePage(pels, compression, resolution, page), 0U);
    return page;
}

inline OwnedPage textPage(const std::vector<std::string>& lines)
{
    OwnedPage page;
    EXPECT_EQ(makeTextPage(lines, page), 0U);
    return page;
}

// A text note of two lines, or a shaded box, two inches wide and one high.
inline void annotate(PageHandle page, IncludePosition position, bool withText)
{
    const SizePair box{2880, 1440};
    const PageFont font{.id = 3, .word1 = 697, .codePage = 850, .word2 = 11, .size = {240, 1440}};
    // The literal is in two pieces because a hex escape swallows all hex digits after it, and the
    // e would become part of \xE1. The length counts bytes: five.
    const AnnotTextLine second{"Gr\x81\xE1"
                               "e",
                               5};
    const AnnotTextLine first{"Paid", 4, &second};
    pages::Name name{};
    EXPECT_EQ(PgCreateAnnotate(page, &position, &box, &font, 240, withText ? &first : nullptr, withText, 7, 9,
                               name.data()),
              0U);
}

inline PageParts partsOf(PageHandle page)
{
    PageParts parts;
    EXPECT_EQ(readPage(page, parts), 0U);
    return parts;
}

inline ImagePart firstImage(PageHandle page)
{
    // The part is copied out before the temporary PageParts is destroyed. A page without images
    // makes at() throw, which fails the test.
    return *partsOf(page).all<ImagePart>().at(0);
}

inline Raster pelsOf(ImageHandle image)
{
    std::shared_ptr<const Raster> pels;
    EXPECT_EQ(ImgGetPels(image, &pels), 0U);
    // After a failure the caller gets an empty raster to compare, not a null pointer to follow.
    return pels ? *pels : Raster{};
}

inline ByteVector dataOf(ImageHandle image, u32 rowBytes = 0)
{
    env::Block<u8> data;
    u32 length = 0;
    EXPECT_EQ(ImgGetData(image, data.out(), &length, kOnePlane, rowBytes, kOwnCompression), 0U);
    return {data.get(), data.get() + length};
}

// The runs of all texts of a page.
inline std::vector<std::string> linesOf(PageHandle page)
{
    const PageParts parts = partsOf(page);
    const TextSetting setting{parts.fonts, parts.textSpace()};
    std::vector<std::string> lines;
    for (const TextPart* text : parts.all<TextPart>()) {
        TextLayout layout;
        EXPECT_EQ(PtxGetLayout(text->handle, &setting, &layout), 0U);
        for (const TextLayout::Run& run : layout.runs)
            lines.push_back(run.characters);
    }
    return lines;
}

inline ByteVector composed(PageHandle page)
{
    env::Block<u8> data;
    u32 length = 0;
    EXPECT_EQ(DsComposeModcaPage(page, 0, 0, data.out(), &length), 0U);
    return {data.get(), data.get() + length};
}

inline OwnedPage decomposed(Bytes bytes, u32* pUsed = nullptr)
{
    PageHandle page = nullptr;
    EXPECT_EQ(DsDecomposeModcaPage(0, 1, 0, bytes.data(), static_cast<u32>(bytes.size()), 0, &page, pUsed),
              0U);
    return OwnedPage{page};
}

} // namespace lumaris::imaging

/*
 * Makes a page from a small bitmap at four colour depths and checks that size, resolution and pels
 * come through.
 */
#include "pages/page/tests/page_fixture.h"
#include "platform/window/bitmap.h"

namespace lumaris::test {
namespace {

using namespace pages;

TEST(BitmapPage, ShowsWhatTheBitmapShows)
{
    for (const u16 bitsPerPel : {1, 4, 8, 24}) {
        auto bitmap = win::MemoryBitmap::create(5, 3, bitsPerPel);
        std::ranges::fill(bitmap->row(0), 0xFF);
        bitmap->setPelsPerMetre(10'000, 5'000);

        PageHandle page = nullptr;
        ImageHandle image = nullptr;
        ASSERT_EQ(PgCreatePageFromBitmap(1, &*bitmap, &page, &image), 0U);
        const OwnedPage owner{page};
        const ImageContent content = ask(page, PAGEMSG_GETIMAGECONTENT, image);
        EXPECT_EQ(content.pels, (SizePair{5, 3}));
        // 10,000 pels per metre are 254 per inch, and 5,000 are 127; the numerator is over 1440.
        EXPECT_NEAR(content.resolutions.x.pels.numerator, 254 * kUnitsPerInch, 1);
        EXPECT_NEAR(content.resolutions.y.pels.numerator, 127 * kUnitsPerInch, 1);

        std::shared_ptr<const imaging::Raster> pels;
        ASSERT_EQ(ImgGetPels(image, &pels), 0U);
        // The bitmap's row 0, filled with ones, is the bottom row of the image: row 2 is white and
        // row 0 black.
        EXPECT_EQ(pels->colourOf(pels->pel(4, 0)), imaging::Colour::grey(0)) << bitsPerPel;
        EXPECT_EQ(pels->colourOf(pels->pel(4, 2)), imaging::Colour::grey(255)) << bitsPerPel;
        // `page` and `image` still hold handles from the first call, and results that are already
        // occupied are refused.
        EXPECT_EQ(PgCreatePageFromBitmap(1, &*bitmap, &page, &image), env::kBadArgument);
    }
}

} // namespace
} // namespace lumaris::test

/*
 * Checks how an image object codes, decodes, converts and hands out its data, with libtiff as the
 * independent judge of the fax codings. Most tests draw a pattern, turn it into bytes with coded,
 * build a second image from those bytes with imageOf, and compare what comes back. Fax data can
 * also be had as runs, so several tests ask for the runs and the pels of one image and check which
 * of them it gives. The libtiff test passes its data through fax.tif in the working directory, so
 * two runs at once in the same directory would disturb each other.
 */
#include "outside/imaging/raster/transform.h"
#include "outside/imaging/tests/fixtures.h"
#include "outside/imaging/tests/tiff_file.h"

namespace lumaris::imaging {
namespace {

// Ties one of our compressions to the TIFF compression and Group 3 options under which libtiff
// reads and writes the same bits. Options of 0 mean that the tag is not written.
struct FaxCoding {
    Compression ours;
    u16 tiff;
    u32 options;
};

// Group4, Mmr and Unspecified share one TIFF coding, so fax data whose compression is unspecified
// is expected to decode as Group 4.
constexpr FaxCoding kFaxCodings[] = {
    {Compression::ModifiedHuffman, COMPRESSION_CCITTRLE, 0},
    {Compression::Group3OneDimensional, COMPRESSION_CCITTFAX3, 0},
    {Compression::Group3TwoDimensional, COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING},
    {Compression::Group4, COMPRESSION_CCITTFAX4, 0},
    {Compression::Mmr, COMPRESSION_CCITTFAX4, 0},
    {Compression::Unspecified, COMPRESSION_CCITTFAX4, 0},
};

// Two table entries of three bytes: pel value 0 is shown black and 1 white, the reverse of a
// bilevel image without a table.
constexpr std::array<u8, 6> kZeroIsBlack{0, 0, 0, 255, 255, 255};

TiffFile createFax(const FaxCoding& coding, RasterShape shape)
{
    TiffFile file = openTiff("fax.tif", "w");
    describePage(file.get(), shape, coding.tiff);
    // This tag belongs to the Group 3 codec, and libtiff accepts it only after that compression is
    // set, so it has to follow describePage.
    if (coding.options != 0)
        TIFFSetField(file.get(), TIFFTAG_GROUP3OPTIONS, coding.options);
    return file;
}

env::OwnedObject newImage()
{
    ImageHandle image = nullptr;
    EXPECT_EQ(ImgCreate(&image, nullptr, 0), 0U);
    return env::OwnedObject{image};
}

void setShape(ImageHandle image, RasterShape shape)
{
    EXPECT_EQ(ImgSetBitsPerPel(image, shape.bitsPerPel), 0U);
    EXPECT_EQ(ImgSetWidth(image, shape.width), 0U);
    EXPECT_EQ(ImgSetHeight(image, shape.height), 0U);
}

// The data comes before the size.
env::OwnedObject imageOf(const ByteVector& data, Compression compression, RasterShape shape, u32 rowBytes = 0)
{
    auto image = newImage();
    EXPECT_EQ(
        ImgSetData(image.get(), data.data(), static_cast<u32>(data.size()), kOnePlane, rowBytes, kCopyData),
        0U);
    EXPECT_EQ(ImgSetCompression(image.get(), compression), 0U);
    // The setters take a shape that does not suit the data and still answer 0. The mismatch comes
    // out when the pels are asked for, which the tests of bad sizes rely on.
    setShape(image.get(), shape);
    return image;
}

// Hands back the error itself, for tests that expect a failure; pelsOf would report one as a test
// failure.
EnvErrorValue decoding(ImageHandle image)
{
    std::shared_ptr<const Raster> pels;
    return ImgGetPels(image, &pels);
}

// Null means that the image has no runs to offer. That is no error: the call still has to answer
// 0, even for data that is cut short.
std::shared_ptr<const PelRuns> runsOf(ImageHandle image)
{
    std::shared_ptr<const PelRuns> runs;
    EXPECT_EQ(runsOf(image, &runs), 0U);
    return runs;
}

u8* blockWith(const ByteVector& bytes)
{
    env::Block<u8> block;
    EXPECT_EQ(block.assign(bytes, env::kMemoryModule), 0U);
    // Gives up ownership, so the pointer must go straight to a call that takes the block over.
    return block.release();
}

// Lets the image do the coding: pels go in with the wanted compression, and the data is read back
// in that same compression.
ByteVector coded(const Raster& pels, Compression compression)
{
    const auto image = newImage();
    EXPECT_EQ(ImgSetPels(image.get(), std::make_shared<Raster>(pels), compression), 0U);
    return dataOf(image.get());
}

TEST(Image, LibtiffDecodesWhatWeCodeAndTheReverse)
{
    // 1731 is 216 bytes and 3 pels, so the last byte of a row is partly padding, which the codings
    // must leave out.
    const Raster pels = pattern({1731, 57, 1});
    for (const FaxCoding& coding : kFaxCodings) {
        SCOPED_TRACE(toNumber(coding.ours));
        ByteVector ours = coded(pels, coding.ours);
        // The bytes go into the file as they are, without libtiff coding them. The temporary file
        // object closes at the end of this statement, so the file is complete before it is opened
        // again for reading.
        TIFFWriteRawStrip(createFax(coding, pels.shape).get(), 0, ours.data(),
                          static_cast<tmsize_t>(ours.size()));
        EXPECT_EQ(readRows(openTiff("fax.tif", "r").get(), pels.shape), pels);

        writeRows(createFax(coding, pels.shape).get(), pels);
        const TiffFile file = openTiff("fax.tif", "r");
        ByteVector theirs(TIFFRawStripSize(file.get(), 0));
        // A size of -1 reads the whole strip; the vector was made that long just before.
        TIFFReadRawStrip(file.get(), 0, theirs.data(), -1);
        EXPECT_EQ(pelsOf(imageOf(theirs, coding.ours, pels.shape).get()), pels);
    }
}

TEST(Image, FaxDataAlsoDecodesToRunsOfTheSamePels)
{
    // Long runs, so that they take less room than the pels.
    const Raster pels = pattern({1731, 57, 1}, 2, 60);
    for (const FaxCoding& coding : kFaxCodings) {
        const auto image = imageOf(coded(pels, coding.ours), coding.ours, pels.shape);
        const auto runs = runsOf(image.get());
        ASSERT_TRUE(runs) << toNumber(coding.ours);
        EXPECT_EQ(rasterOf(*runs), pels) << toNumber(coding.ours);
        // Compares pointers, not contents: while the first result is held, a second call must
        // return the same object.
        EXPECT_EQ(runsOf(image.get()), runs) << "kept while held";
    }
}

TEST(Image, OtherDataAndDitheredPelsHaveNoRuns)
{
    Raster dithered = Raster::blank({64, 8, 1});
    // 0x55 is 01010101, so each run is a single pel and a list of runs would be far larger than
    // the eight bytes of a row.
    std::ranges::fill(dithered.pels, 0x55);
    const Raster pels = pattern({64, 8, 1}, 1, 60);
    const std::pair<env::OwnedObject, const char*> cases[] = {
        {imageOf(coded(pels, Compression::None), Compression::None, pels.shape), "uncompressed"},
        {imageOf(coded(pels, Compression::Deflate), Compression::Deflate, pels.shape), "deflated"},
        {imageOf(coded(pattern({64, 8, 8}), Compression::Deflate), Compression::Deflate, {64, 8, 8}), "grey"},
        {imageOf(coded(dithered, Compression::Group4), Compression::Group4, pels.shape), "dithered"},
    };
    for (const auto& [image, what] : cases) {
        EXPECT_EQ(runsOf(image.get()), nullptr) << what;
        // Having no runs must not spoil the image: its pels can still be decoded afterwards.
        EXPECT_EQ(decoding(image.get()), 0U) << what;
    }

    // Here the colour table is under test: with one that shows 0 as black, fax data gives no runs.
    const auto zeroIsBlack = imageOf(coded(pels, Compression::Group4), Compression::Group4, pels.shape);
    ASSERT_EQ(ImgSetCLT(zeroIsBlack.get(), kZeroIsBlack.data()), 0U);
    EXPECT_EQ(runsOf(zeroIsBlack.get()), nullptr);
}

TEST(Image, FaxDataThatTurnsDitheredGivesItsPelsFromOneDecoding)
{
    // As runs, the plain rows at the top take less room than pels, and the dithered ones below them more.
    Raster pels = pattern({64, 40, 1}, 3, 60);
    // Row 20 of 40 is where the dithering begins. 0x5A is 01011010, which breaks into runs of one
    // or two pels.
    std::fill(pels.pels.begin() + pels.shape.rowBytes() * 20, pels.pels.end(), 0x5A);
    for (const FaxCoding& coding : kFaxCodings) {
        SCOPED_TRACE(toNumber(coding.ours));
        const auto image = imageOf(coded(pels, coding.ours), coding.ours, pels.shape);
        std::shared_ptr<const PelRuns> runs;
        std::shared_ptr<const Raster> decoded;
        ASSERT_EQ(runsOrPelsOf(image.get(), &runs, &decoded), 0U);
        EXPECT_EQ(runs, nullptr);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(*decoded, pels);

        // They are kept, and known to have no runs, so neither call decodes again.
        std::shared_ptr<const Raster> again;
        ASSERT_EQ(runsOrPelsOf(image.get(), &runs, &again), 0U);
        EXPECT_EQ(runs, nullptr);
        // The pointers are equal, so this is the first raster again and not a second decoding with
        // the same pels.
        EXPECT_EQ(again, decoded);
        ASSERT_EQ(ImgGetPels(image.get(), &again), 0U);
        EXPECT_EQ(again, decoded);
    }
}

TEST(Image, TinyImagesSurviveEveryFaxCoding)
{
    for (const FaxCoding& coding : kFaxCodings) {
        for (u32 width = 1; width <= 20; ++width) {
            // Widths 1 to 20 pass the byte edges at 8 and 16. The height goes from 1, as at width
            // 5, to 5, as at width 19, and the width is also the seed.
            const Raster pels = pattern({width, 1 + width % 5, 1}, width);
            EXPECT_EQ(pelsOf(imageOf(coded(pels, coding.ours), coding.ours, pels.shape).get()), pels)
                << toNumber(coding.ours);
        }
    }
}

TEST(Image, DataThatIsCutShortIsAFailureAndPrintsNothing)
{
    const Raster pels = pattern({300, 40, 1});
    // Captures must not nest, and this one ends at GetCapturedStderr below. The checks between are
    // EXPECTs, so a failed one cannot leave the test with the capture still on.
    testing::internal::CaptureStderr();
    for (const Compression compression :
         {Compression::None, Compression::ModifiedHuffman, Compression::Group3OneDimensional,
          Compression::Group3TwoDimensional, Compression::Group4, Compression::Deflate}) {
        // The lengths tried start at 1 and grow by 7, and at least nine bytes are dropped: 30
        // coded bytes would be cut to 1, 8 and 15. Adding 8 to the length, not taking it from the
        // size, keeps the unsigned sum from wrapping for short data.
        const ByteVector whole = coded(pels, compression);
        // The last bytes are only an end mark or a checksum.
        for (size_t length = 1; length + 8 < whole.size(); length += 7) {
            const auto image = imageOf({whole.data(), whole.data() + length}, compression, pels.shape);
            EXPECT_EQ(decoding(image.get()), failure(kBadImageData))
                << toNumber(compression) << " cut to " << length;
            EXPECT_EQ(runsOf(image.get()), nullptr) << toNumber(compression) << " cut to " << length;
            // Its runs take more room than its pels from about the middle on, so both kinds of cut rows come.
            std::shared_ptr<const PelRuns> runs;
            std::shared_ptr<const Raster> decoded;
            EXPECT_EQ(runsOrPelsOf(image.get(), &runs, &decoded), failure(kBadImageData))
                << toNumber(compression) << " cut to " << length;
        }
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(Image, SizesThatTheDataCannotFillAreRefused)
{
    const ByteVector data = coded(pattern({64, 64, 1}), Compression::Group4);
    // One row more than was coded is already too many. The uncompressed case of 0xFFFFFFFF squared
    // at three bytes a pel overflows even 64 bits, so a plain product would wrap. The last case
    // needs just four bytes, which the data has, so it is the depth of 2 that is refused there.
    const std::pair<Compression, RasterShape> cases[] = {
        {Compression::Group4, {64, 65, 1}},         {Compression::Group4, {32768, 1, 1}},
        {Compression::Group4, {64, 0, 1}},          {Compression::Group4, {64, 64, 8}},
        {Compression::Opaque, {64, 64, 1}},         {Compression::None, {0xFFFFFFFF, 0xFFFFFFFF, 24}},
        {Compression::Deflate, {32767, 32767, 24}}, {Compression::None, {4, 4, 2}},
    };
    for (const auto& [compression, shape] : cases)
        EXPECT_EQ(decoding(imageOf(data, compression, shape).get()), failure(kBadImageData))
            << shape.width << ' ' << shape.height;
    // Opaque data cannot be decoded but still passes through byte for byte.
    EXPECT_EQ(dataOf(imageOf(data, Compression::Opaque, {64, 64, 1}).get()), data);
}

TEST(Image, RowsArriveAndLeaveInEveryLayout)
{
    // With three bytes stated for a row of two pels, the 99 is padding and is dropped. Asking for
    // rows of four below adds zeros.
    const auto stated = imageOf({1, 2, 99, 3, 4}, Compression::None, {2, 2, 8}, 3);
    EXPECT_EQ(dataOf(stated.get()), (ByteVector{1, 2, 3, 4}));
    EXPECT_EQ(dataOf(stated.get(), 4), (ByteVector{1, 2, 0, 0, 3, 4, 0, 0}));

    const auto padded = newImage();
    // No row length is given here: eight bytes for two rows are taken as four a row, so the 9s are
    // padding.
    ASSERT_EQ(env::send(padded.get(), IMGMSG_SETDATA, blockWith({1, 2, 9, 9, 3, 4, 9, 9}), 8), 0U);
    setShape(padded.get(), {2, 2, 8});
    EXPECT_EQ(dataOf(padded.get()), (ByteVector{1, 2, 3, 4}));

    const auto bitmap = newImage();
    // Bitmap rows run from the bottom up with their colour bytes reversed. So 4 5 6 comes out
    // first, as 6 5 4, and the fourth byte of a row is padding.
    ASSERT_EQ(ImgSetBitmapData(bitmap.get(), blockWith({1, 2, 3, 9, 4, 5, 6, 9}), 8), 0U);
    setShape(bitmap.get(), {1, 2, 24});
    EXPECT_EQ(dataOf(bitmap.get()), (ByteVector{6, 5, 4, 3, 2, 1}));
}

TEST(Image, ABilevelImageLeavesWithOneAsBlackAndNoTable)
{
    const Raster pels = pattern({45, 9, 1});
    for (const Compression compression : {Compression::None, Compression::Group4}) {
        const auto image = imageOf(coded(pels, compression), compression, pels.shape);
        ASSERT_EQ(ImgSetCLT(image.get(), kZeroIsBlack.data()), 0U);
        // The pels are inverted on the way out so that the image looks the same without its table.
        EXPECT_EQ(dataOf(image.get()), coded(inverted(pels), compression));

        ImageFormat format;
        ASSERT_EQ(env::send(image.get(), IMGMSG_QUERYFORMAT, &format), 0U);
        EXPECT_TRUE(format.colours.empty());
        // The length announced must be that of the data as delivered, after the inversion, and
        // Group 4 may well code the inverted pels to another length.
        EXPECT_EQ(format.dataLength, dataOf(image.get()).size());
    }
}

TEST(Image, AConversionKeepsTheColoursShown)
{
    const std::pair<Raster, u16> cases[] = {{pattern({21, 5, 1}), 8},
                                            {pattern({21, 5, 4}), 8},
                                            {withTable(pattern({21, 5, 4})), 8},
                                            {withTable(pattern({21, 5, 8})), 24},
                                            {pattern({21, 5, 24}), 24}};
    for (const auto& [before, depth] : cases) {
        const OwnedPage page = imagePage(before, Compression::None);
        const ImageHandle image = firstImage(page.get()).handle;
        ASSERT_EQ(env::send(image, IMGMSG_CONVERT, conversionTarget(Compression::Deflate, depth), &kSameSize),
                  0U);
        // Group 4 cannot hold 8 bits a pel. The refusal must also leave the image as it was, which
        // the comparison below shows.
        EXPECT_EQ(env::send(image, IMGMSG_CONVERT, conversionTarget(Compression::Group4, 8), &kSameSize),
                  failure(kUnsuitableCoding));

        const Raster after = pelsOf(image);
        ASSERT_EQ(after.shape.bitsPerPel, depth);
        // Walks all 105 pels with one counter: 30 is column 9 of row 1. Colours are compared, not
        // pel values, as each raster looks its pels up in its own way and a conversion may
        // renumber them.
        for (u32 at = 0; at < 21 * 5; ++at)
            ASSERT_EQ(after.colourOf(after.pel(at % 21, at / 21)),
                      before.colourOf(before.pel(at % 21, at / 21)));
    }
}

TEST(Image, ACopyIsIndependentAndAResolutionIsConverted)
{
    const Raster pels = pattern({30, 30, 1});
    auto image = imageOf(coded(pels, Compression::Group4), Compression::Group4, pels.shape);
    // 80 to the centimetre times 2.54 is 203.2, or 1016/5, and 38.5 times 2.54 is 97.79, or
    // 9779/100. The ratios must come out exact and reduced.
    const RatioPair perCentimetre{{80, 1}, {385, 10}};
    ASSERT_EQ(ImgSetResolution(image.get(), pages::kUnitCentimetre, &perCentimetre), 0U);
    ImageHandle copy = nullptr;
    ASSERT_EQ(ImgCopy(image.get(), &copy), 0U);
    // The original goes before the copy is read, so a copy that leaned on it would fail. release
    // keeps the owner from destroying it a second time.
    ASSERT_EQ(ImgDestroy(image.release()), 0U);

    RatioPair perInch;
    ASSERT_EQ(ImgGetResolution(copy, pages::kUnitInch, &perInch), 0U);
    EXPECT_EQ(perInch, (RatioPair{{1016, 5}, {9779, 100}}));
    EXPECT_EQ(pelsOf(copy), pels);
    EXPECT_EQ(ImgDestroy(copy), 0U);
}

} // namespace
} // namespace lumaris::imaging

/*
 * Runs IMGCONV on TIFF files that the tests write as in.tif and examines the out.mod it leaves. A
 * success must exit with 0, print nothing and give a document whose pages can be read back and
 * compared pel for pel. A refusal must exit with another code, name its reason and leave no
 * out.mod. Both file names are shared by the helpers and tests, so each step works on what the one
 * before it left.
 */
#include "outside/imaging/raster/transform.h"
#include "outside/imaging/samples/samples.h"
#include "outside/imaging/structured_field.h"
#include "outside/imaging/tests/fixtures.h"
#include "outside/imaging/tests/tiff_file.h"
#include "platform/kernel/file.h"
#include "tests/support/helper_process.h"

#include <gmock/gmock.h>

namespace lumaris::imaging {
namespace {

test::Outcome convert(const std::string& format = "MO:DCA-P")
{
    return test::run("IMGCONV", {"in.tif", "out.mod", format, "OFF"});
}

std::vector<OwnedPage> convertedPages()
{
    const test::Outcome outcome = convert();
    EXPECT_EQ(outcome.output, "");
    EXPECT_EQ(outcome.exitCode, 0);
    const std::string file = kernel::readWholeFile("out.mod").valueOr({});
    std::vector<OwnedPage> result;
    EXPECT_TRUE(file.starts_with(asText(modca::kBeginDocumentField)));
    // The document ends when exactly the End Document field remains; `used` tells how far each
    // page reached.
    for (Bytes rest = asBytes(file).subspan(modca::kBeginDocumentSize);
         !std::ranges::equal(rest, modca::kEndDocumentField);) {
        u32 used = 0;
        // A page that cannot be read ends the walk, which would otherwise not advance. It stays in
        // the result as a null entry.
        if (!result.emplace_back(decomposed(rest, &used)))
            break;
        rest = rest.subspan(used);
    }
    return result;
}

void expectRefusal(const char* reason, const std::string& format = "MO:DCA-P")
{
    const test::Outcome outcome = convert(format);
    EXPECT_NE(outcome.exitCode, 0);
    EXPECT_THAT(outcome.output, testing::HasSubstr(reason));
    EXPECT_FALSE(kernel::pathExists("out.mod"));
}

// ASSERT leaves only this helper, so the calling test goes on after a failed write.
void writeInput(Bytes bytes)
{
    ASSERT_EQ(kernel::writeWholeFile("in.tif", asText(bytes)), kernel::Error::None);
}

TEST(Converter, HonoursHowEachPageIsStored)
{
    const Raster bilevel = pattern({203, 50, 1});
    const Raster grey = pattern({48, 32, 8});
    const Raster shades = pattern({33, 10, 4});
    {
        // The block closes the file before the converter opens it. Closing also writes the last
        // directory, which has no TIFFWriteDirectory of its own.
        const TiffFile owner = openTiff("in.tif", "wb");
        TIFF* file = owner.get();
        describePage(file, bilevel.shape, COMPRESSION_CCITTFAX3);
        TIFFSetField(file, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(file, TIFFTAG_FILLORDER, FILLORDER_LSB2MSB);
        // Fifty rows make eight strips, the last with a single row.
        TIFFSetField(file, TIFFTAG_ROWSPERSTRIP, 7);
        TIFFSetField(file, TIFFTAG_RESOLUTIONUNIT, RESUNIT_CENTIMETER);
        TIFFSetField(file, TIFFTAG_XRESOLUTION, 80.0);
        TIFFSetField(file, TIFFTAG_YRESOLUTION, 40.0);
        writeRows(file, bilevel);
        TIFFWriteDirectory(file);

        describePage(file, shades.shape, COMPRESSION_NONE);
        // A reduced image is not a page of its own, so four directories give three pages.
        TIFFSetField(file, TIFFTAG_SUBFILETYPE, FILETYPE_REDUCEDIMAGE);
        writeRows(file, shades);
        TIFFWriteDirectory(file);

        describePage(file, shades.shape, COMPRESSION_PACKBITS);
        TIFFSetField(file, TIFFTAG_ORIENTATION, ORIENTATION_RIGHTTOP);
        writeRows(file, shades);
        TIFFWriteDirectory(file);

        describePage(file, {48, 32, 16}, COMPRESSION_LZW);
        TIFFSetField(file, TIFFTAG_TILEWIDTH, 32);
        TIFFSetField(file, TIFFTAG_TILELENGTH, 32);
        for (const u32 left : {0, 32}) {
            std::vector<u16> tile(32 * 32);
            // Two tiles cover 64 columns, so those from 48 on are padding. Times 257 repeats the
            // byte, 0xAB becoming 0xABAB, so the high byte gives the grey back.
            for (u32 at = 0; at < tile.size(); ++at)
                tile[at] =
                    static_cast<u16>(left + at % 32 < 48 ? grey.pel(left + at % 32, at / 32) * 257 : 0);
            TIFFWriteTile(file, tile.data(), left, 0, 0, 0);
        }
    }

    const std::vector<OwnedPage> result = convertedPages();
    ASSERT_EQ(result.size(), 3U);
    EXPECT_EQ(pelsOf(firstImage(result[0].get()).handle), inverted(bilevel));
    // 80 to the centimetre times 2.54 is 203.2 to the inch, and 40 gives 101.6.
    EXPECT_EQ(firstImage(result[0].get()).ownResolution, (RatioPair{{2032, 10}, {1016, 10}}));
    EXPECT_EQ(pelsOf(firstImage(result[1].get()).handle), turned(shades, 1));
    EXPECT_EQ(pelsOf(firstImage(result[2].get()).handle), grey);
    EXPECT_EQ(firstImage(result[2].get()).ownResolution, (RatioPair{{2000, 10}, {2000, 10}}));
}

TEST(Converter, TakesTheSampleDocuments)
{
    const samples::Document invoice = samples::invoice(4711, 2);
    EXPECT_EQ(invoice.reference, "4711");
    EXPECT_EQ(invoice.pages, samples::invoice(4711, 2).pages);
    EXPECT_NE(invoice.pages.at(0), samples::letter(4711).pages.at(0));

    writeInput(samples::toTiff(invoice.pages, Compression::Group4));
    const std::vector<OwnedPage> result = convertedPages();
    ASSERT_EQ(result.size(), 2U);
    // Comparing the second page also proves that the walk found the end of the first.
    EXPECT_EQ(pelsOf(firstImage(result[1].get()).handle), invoice.pages[1]);
}

TEST(Converter, LeavesNoFileWhenItCannotConvertEveryPage)
{
    // Nothing has written in.tif yet, so this has to come first.
    expectRefusal("in.tif");
    writeInput(asBytes("not an image"));
    expectRefusal("not a TIFF file");

    // The first page is good, so the refusal comes after a page that could be converted.
    const std::array colourLast{pattern({64, 64, 1}), pattern({8, 8, 24})};
    writeInput(samples::toTiff(colourLast, Compression::None));
    expectRefusal("page 2: it is in colour");

    const std::array bilevel{pattern({64, 64, 1}), pattern({64, 64, 1})};
    ByteVector file = samples::toTiff(bilevel, Compression::Group4);
    writeInput(file);
    expectRefusal("GIF", "GIF");
    // Two equal pages share the file, so a cut at three quarters spares the first.
    writeInput(Bytes{file}.first(file.size() * 3 / 4));
    expectRefusal("page 2");
    // The cut above was only a view; `file` is still whole here.
    std::fill_n(file.begin() + 40, 20, 0);
    writeInput(file);
    expectRefusal("page 1: its data is damaged");
}

} // namespace
} // namespace lumaris::imaging

#include "outside/imaging/tests/page_record.h"

#include <cstring>

namespace lumaris::imaging {
namespace {

using PageImage = test::BaseMachine;

TEST_F(PageImage, ListsWhatAPageHolds)
{
    Record text{textPage({"words"})};
    annotate(text.page(), {0, 0}, false);
    EXPECT_EQ(text.ask<TextHandle[]>(LmsQueryPagePtxSegs)[0],
              partsOf(text.page()).all<TextPart>()[0]->handle);
    EXPECT_EQ(text.status.usAux, 1);
    EXPECT_EQ(text.ask<PageHandle[]>(LmsQueryPageAdjunct)[0], partsOf(text.page()).overlays[0]);
    EXPECT_NE(text.ask<ImageHandle[]>(LmsQueryPageImgSegs), nullptr) << "an empty list is a segment too";
    EXPECT_EQ(text.status.usAux, 0);
    EXPECT_EQ(text.ask<NormPageAttrs>(LmsQueryPageAttrs)->textOnly, 1);

    Record scan{imagePage(pattern({400, 100, 1}))};
    ASSERT_EQ(PgSetPageName(scan.page(), "ABC", 3), 0U);
    EXPECT_EQ(scan.ask<ImageHandle[]>(LmsQueryPageImgSegs)[0], scan.image().handle);
    const auto attributes = scan.ask<NormPageAttrs>(LmsQueryPageAttrs);
    EXPECT_EQ(attributes->textOnly, 0);
    EXPECT_EQ(attributes->extents, (RatioPair{{2880, 1440}, {720, 1440}}));
    EXPECT_STREQ(attributes->name.data(), "ABC");

    LmsStatus status;
    EXPECT_EQ(callSync(LmsQueryPageImgSegs, &status, nullptr), Code::NullPageRecord);
    EXPECT_EQ(test::loggedChain(status.ulLogEntry).at(0).function, "LmsQueryPageImgSegs");
}

TEST_F(PageImage, DescribesAnImageInThreeNewRecords)
{
    const Raster pels = withTable(pattern({15, 4, 4}));
    Record record{imagePage(pels, Compression::Deflate)};
    const ImageHandle image = record.image().handle;
    const RatioPair perCentimetre{{100, 1}, {50, 1}};
    ASSERT_EQ(ImgSetResolution(image, pages::kUnitCentimetre, &perCentimetre), 0U);

    NormImageDesc* desc = nullptr;
    NormImageContent* content = nullptr;
    NormImageArea* area = nullptr;
    ASSERT_EQ(record.call(LmsQueryImgSegAttrs, image, 0, &desc, &content, &area), Code::Ok);
    EXPECT_EQ(std::tuple(desc->compression, desc->bitsPerPel, desc->rowBytes, desc->width, desc->height),
              std::tuple(Compression::Deflate, 4, 8U, 15U, 4U));
    EXPECT_EQ(desc->dataLength, dataOf(image).size());
    EXPECT_EQ(desc->resolution, (RatioPair{{254, 1}, {127, 1}}));
    EXPECT_EQ(std::memcmp(desc->colourTable, pels.table.data(), 16 * 3), 0);
    EXPECT_EQ(kernel::segmentStart(desc->colourTable).valueOr(nullptr), desc);
    EXPECT_EQ(content->pels, (SizePair{15, 4}));
    EXPECT_EQ(area->sizes, record.image().area.sizes);
    for (const void* segment : std::initializer_list<void*>{desc, content, area})
        EXPECT_EQ(kernel::freeSegment(segment), kernel::Error::None);

    const Record other{imagePage(pels, Compression::None)};
    for (const ImageHandle stranger : {other.image().handle, ImageHandle{}}) {
        EXPECT_EQ(record.call(LmsQueryImgSegAttrs, stranger, 0, &desc, &content, &area),
                  Code::BadImageSegment);
        EXPECT_TRUE(!desc && !content && !area);
    }
}

TEST_F(PageImage, ConvertsAnImageOrLeavesItAlone)
{
    const Raster grey{{4, 1, 8}, {0, 127, 128, 255}};
    Record record{imagePage(grey, Compression::None)};
    const ImageHandle image = record.image().handle;
    EXPECT_EQ(record.call(LmsCopyPageData, image, Compression::Group4, 8, 0, 0), Code::BadCompression);
    EXPECT_EQ(record.call(LmsCopyPageData, image, Compression::Opaque, 1, 0, 0), Code::BadCompression);
    EXPECT_EQ(pelsOf(image), grey);

    EXPECT_EQ(record.call(LmsCopyPageData, image, Compression::ModifiedHuffman, 1, 0, 0), Code::Ok);
    EXPECT_EQ(record.image().format.compression, Compression::ModifiedHuffman);
    EXPECT_EQ(pelsOf(image), (Raster{{4, 1, 1}, {0b0011'0000}}));

    ASSERT_EQ(ImgSetHeight(image, 2), 0U);
    const ByteVector damaged = dataOf(image);
    EXPECT_EQ(record.call(LmsCopyPageData, image, Compression::Group4, 1, 0, 0), Code::BadPageData);
    EXPECT_EQ(dataOf(image), damaged);
}

// The conversion cannot start before the free, since this thread holds the record's lock, as a store does.
TEST_F(PageImage, AFreeWaitsForTheCallsUnderWay)
{
    Record record{imagePage(pattern({800, 800, 1}), Compression::None)};
    ASSERT_EQ(env::send(record.page(), PAGEMSG_ADDREF), 0U);
    const OwnedPage page{record.page()};
    const ImageHandle image = record.image().handle;
    PageMemory* pPage = record.release();
    ASSERT_EQ(pPage->lock.request(), kernel::Error::None);

    LmsStatus converting;
    LmsStatus freeing;
    ASSERT_EQ(
        LmsCopyPageData(pPage, image, Compression::Group4, 1, 0, 0, kAsynchronous, kNoNotify, 0, &converting),
        Code::Ok);
    EXPECT_EQ(callSync(LmsFreePageMem, &freeing, &pPage), Code::Ok);
    EXPECT_EQ(pPage, nullptr);
    EXPECT_EQ(firstImage(page.get()).format.compression, Compression::Group4);
    EXPECT_EQ(test::awaitCompletion(converting), Code::Ok);
    EXPECT_EQ(callSync(LmsFreePageFile, &freeing, &pPage), Code::NullPageRecord);
}

} // namespace
} // namespace lumaris::imaging

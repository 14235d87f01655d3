// How the MO:DCA handlers normalise a page before they store it.

#include "access/modca/page_codec.h"
#include "access/modca/page_measurements.h"
#include "tests/support/documents.h"

namespace lumaris::test {
namespace {

constexpr UnitPair kInches{pages::kUnitInch, pages::kUnitInch};
constexpr UnitPair kCentimetres{pages::kUnitCentimetre, pages::kUnitCentimetre};

class Measurements : public BaseMachine {
protected:
    static Code normalise(const access::PageRecord& page)
    {
        LmsStatus status;
        return access::ModcaValidateData({}, *page, &status);
    }
};

TEST_F(Measurements, ExtentsBecomeInchesOver1440Or240)
{
    struct Case {
        UnitPair units;
        RatioPair given;
        RatioPair stored;
        Code code = Code::Ok;
    };
    const Case cases[]{
        {kInches, {{99999, 1440}, {2640, 240}}, {{99999, 1440}, {2640, 240}}},
        {kCentimetres, {{2100, 100}, {2970, 100}}, {{11906, 1440}, {16838, 1440}}},
        {kInches, {{3000, 100}, {11, 1}}, {{7200, 240}, {2640, 240}}},
        {kInches, {{11, 1}, {3000, 100}}, {{2640, 240}, {7200, 240}}},
        {kInches, {{15000, 100}, {11, 1}}, {{15000, 100}, {11, 1}}, Code::PageTooLarge},
    };
    for (const Case& c : cases) {
        const auto page = makePage(samplePels(1));
        ASSERT_EQ(PgSetPageExtents(page->page, &c.units, &c.given), 0U);
        EXPECT_EQ(normalise(page), c.code);
        Case got{};
        PgGetPageExtents(page->page, &got.units, &got.stored);
        EXPECT_EQ(got.units, kInches);
        EXPECT_EQ(got.stored, c.stored);
    }
}

TEST_F(Measurements, AnImageGetsOneUnitForItsLengthsAndAResolutionOverTen)
{
    const auto page = makePage(samplePels(1));
    const ImageHandle image = firstImage(*page);
    ImageArea area{
        .unitBases = kCentimetres, .offsets = {{254, 100}, {0, 1}}, .sizes = {{7620, 100}, {508, 100}}};
    ASSERT_EQ(
        PgSetImageArea(page->page, image, 1, &area.unitBases, &area.offsets, &area.sizes, &pages::kUpright),
        0U);
    ASSERT_EQ(normalise(page), Code::Ok);

    PgGetImageArea(page->page, image, &area.flag, &area.unitBases, &area.offsets, &area.sizes,
                   &area.orientations);
    EXPECT_EQ(area.unitBases, kInches);
    EXPECT_EQ(area.offsets, (RatioPair{{240, 240}, {0, 240}}));
    EXPECT_EQ(area.sizes, (RatioPair{{7200, 240}, {480, 240}}));
    ImageContent content;
    PgGetImageContent(page->page, image, &content.unitBases, &content.flag, &content.offsets, &content.pels,
                      &content.orientations, &content.resolutions);
    EXPECT_EQ(content.offsets.x.denominator, 240U);
    EXPECT_EQ(content.resolutions.y.pels, (Ratio{2000, 10}));

    area.sizes.y = {200, 1};
    PgSetImageArea(page->page, image, 1, &area.unitBases, &area.offsets, &area.sizes, &pages::kUpright);
    EXPECT_EQ(normalise(page), Code::AreaTooLarge);
}

TEST_F(Measurements, AnImageMayBe22AndThreeQuarterInchesLong)
{
    EXPECT_EQ(normalise(makePage(samplePels(1, {8, 4550, 1}))), Code::Ok);
    EXPECT_EQ(normalise(makePage(samplePels(1, {8, 4551, 1}))), Code::ImageTooLarge);
}

TEST(DataStreamCodes, TellBadDataFromLackOfMemoryAndFromTheRest)
{
    EXPECT_EQ(access::ModcaMapDecomposeError(env::kErrorBit | 4741), Code::BadPageData);
    EXPECT_EQ(access::ModcaMapDecomposeError(4740), Code::SystemFailure);
    EXPECT_EQ(access::ModcaMapDecomposeError(env::kErrorBit | 258), Code::NoMemory);
    EXPECT_EQ(access::ModcaMapComposeError(env::kErrorBit | 4751), Code::BadPageData);
    EXPECT_EQ(access::ModcaMapComposeError(0), Code::SystemFailure);
}

} // namespace
} // namespace lumaris::test

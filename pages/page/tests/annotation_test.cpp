/*
 * Checks how PgCreateAnnotate turns lines of text, or a shading, into an overlay of the page. The
 * tests vary a Request, annotate() links its lines and passes it on for the fixture's page, and
 * the newest include is read back for its text layout or its image. Notes add up on the page
 * within a test, so the include count and the overlay names move on with each accepted call.
 */
#include "outside/imaging/ptext.h"
#include "pages/page/tests/page_fixture.h"

#include <numeric>

namespace lumaris::test {
namespace {

using namespace pages;
using env::send;

struct Request {
    SizePair box{2880, 1440};
    u32 fontSize = 240;
    u16 codePage = 850;
    u16 lineSpacing = 240;
    std::vector<std::string> lines;
    u16 textFlag = 1;

    PageFont font() const { return {.id = 1, .codePage = codePage, .size = {fontSize, kUnitsPerInch}}; }
};

class Annotation : public PageFixture {
protected:
    EnvErrorValue annotate(const Request& request)
    {
        // The vector has its full size from the start, because the entries point at one another
        // and a reallocation would break the chain. It is filled from the last line to the first,
        // so the next entry is ready when it is pointed at. Without lines `first` stays null.
        std::vector<AnnotTextLine> chain(request.lines.size());
        const AnnotTextLine* first = nullptr;
        for (size_t index = chain.size(); index-- > 0; first = &chain[index])
            chain[index] = {request.lines[index].data(), static_cast<u16>(request.lines[index].size()),
                            first};
        const PageFont font = request.font();
        return PgCreateAnnotate(page, &kPosition, &request.box, &font, request.lineSpacing, first,
                                request.textFlag, 22, 33, name.data());
    }

    PageHandle newest() const { return includedBy(page, ask(page, PAGEMSG_INCLUDECOUNT)); }

    // Text flag 0 gives an overlay with an image. If its pels can't be read, an empty raster comes
    // back and the caller's comparisons fail.
    imaging::Raster shadingOf(SizePair box)
    {
        EXPECT_EQ(annotate({.box = box, .textFlag = 0}), 0U);
        std::shared_ptr<const imaging::Raster> pels;
        EXPECT_EQ(ImgGetPels(imagesOf(newest()).at(0), &pels), 0U);
        return pels ? *pels : imaging::Raster{};
    }

    static constexpr IncludePosition kPosition{100, 200};
    std::string name = std::string(kNameLength, '?');
};

void addImageAt(PageHandle page, u32 pelsPerInch)
{
    const RatioPair resolution{{pelsPerInch, 1}, {pelsPerInch, 1}};
    ImgSetResolution(addImage(page), kUnitInch, &resolution);
}

TEST_F(Annotation, ANoteIsAnOverlayWithFramedLines)
{
    const Request request{.lines = {"First", "", "Third"}};
    ASSERT_EQ(annotate(request), 0U);
    EXPECT_EQ(name, overlayNamed(0));
    EXPECT_EQ(ask(page, PAGEMSG_GETINCLUDEPOS, 1), kPosition);
    EXPECT_EQ(ask(page, PAGEMSG_GETINCLUDEATTR1, 1), 1);
    EXPECT_EQ(ask(page, PAGEMSG_GETINCLUDEATTR2, 1), 22);
    EXPECT_EQ(ask(page, PAGEMSG_GETINCLUDEATTR3, 1), 33);
    EXPECT_EQ(ask(newest(), PAGEMSG_GETPAGEFLAG), 1);
    EXPECT_TRUE(imagesOf(newest()).empty());

    env::Block<TextHandle> texts;
    u16 count = 0;
    PgGetPText(newest(), texts.out(), &count);
    ASSERT_EQ(count, 1);
    const PageFont font = request.font();
    const TextSetting setting{{&font, 1}};
    TextLayout layout;
    ASSERT_EQ(PtxGetLayout(texts[0], &setting, &layout), 0U);
    // The empty line makes no run but takes up its spacing: the third line stands at 240 + 3 * 240
    // = 960.
    ASSERT_EQ(layout.runs.size(), 2U);
    EXPECT_EQ(layout.runs[1].characters, "Third");
    EXPECT_DOUBLE_EQ(layout.runs[1].x * kUnitsPerInch, 240);
    EXPECT_DOUBLE_EQ(layout.runs[1].y * kUnitsPerInch, 960);
    ASSERT_FALSE(layout.rules.empty());
    // The frame lies half the font size inside the box: 2880 - 120 = 2760 and 1440 - 120 = 1320.
    EXPECT_NEAR(std::ranges::max(layout.rules, {}, &TextLayout::Rule::right).right * kUnitsPerInch, 2760, 20);
    EXPECT_NEAR(std::ranges::max(layout.rules, {}, &TextLayout::Rule::bottom).bottom * kUnitsPerInch, 1320,
                20);

    ASSERT_EQ(annotate(request), 0U);
    EXPECT_EQ(name, overlayNamed(1));
}

TEST_F(Annotation, WhatDoesNotFitIsRefusedAndLeavesThePageAlone)
{
    const auto line = [](size_t length) { return std::string(length, 'x'); };
    // With 240 units kept free on both sides, the default box has 2400 for text: 10 characters of
    // 240, or 20 of half that width in code page 932. Its height leaves 960, or four lines, and an
    // empty fifth counts too. A spacing of 65535 plus 240 would be 239 in 16 bits and seem to fit.
    // The box 7 units high has a font size of 1, so that its shading of 0.97 rows is what is too
    // small.
    const std::pair<Request, u16> cases[] = {
        {{.lines = {line(10), "2", "3", "4"}}, 0},
        {{.lines = {line(11)}}, kTextDoesNotFit},
        {{.lines = {"1", "2", "3", "4", ""}}, kTextDoesNotFit},
        {{.codePage = 932, .lines = {line(20)}}, 0},
        {{.codePage = 932, .lines = {line(21)}}, kTextDoesNotFit},
        {{.box = {200, 200}, .fontSize = 200}, 0},
        {{.box = {199, 200}, .fontSize = 200}, kBoxTooSmall},
        {{.box = {300, 1440}, .lines = {""}}, 0},
        {{.box = {300, 1440}, .lines = {"x"}}, kTextDoesNotFit},
        {{.box = {2880, 300}, .lines = {"x"}}, kTextDoesNotFit},
        {{.box = {2880, 240}, .lineSpacing = 0xFFFF, .lines = {"x"}}, kTextDoesNotFit},
        {{.box = {1440, 7}, .fontSize = 1, .textFlag = 0}, kBoxTooSmall},
        {{.fontSize = 0}, env::kBadArgument},
        {{.lineSpacing = 0}, env::kBadArgument},
        {{.lines = {"x"}, .textFlag = 0}, env::kBadArgument},
        {{.textFlag = 2}, env::kBadArgument},
    };
    // Accepted notes stay on the page, so the count must rise with them and stand still after a
    // refusal.
    u32 accepted = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(annotate(c.first), c.second) << "case " << &c - cases;
        accepted += c.second == 0;
        EXPECT_EQ(ask(page, PAGEMSG_INCLUDECOUNT), accepted);
    }

    const Request request;
    const PageFont font = request.font();
    EXPECT_EQ(PgCreateAnnotate(page, nullptr, &request.box, &font, 1, nullptr, 1, 0, 0, name.data()),
              env::kBadArgument);
    EXPECT_EQ(PgCreateAnnotate(page, &kPosition, nullptr, &font, 1, nullptr, 1, 0, 0, name.data()),
              env::kBadArgument);
}

TEST_F(Annotation, TheShadingIsExactToTheBit)
{
    const imaging::Raster shading = shadingOf({1440, 6 * 1440});
    ASSERT_EQ(shading.shape, (imaging::RasterShape{224, 1200, 1}));
    // The first row starts at 1 and adds 29 a pel: 233 after eight pels, 262 at the ninth, which
    // sets the top bit of the second byte.
    EXPECT_EQ(std::pair(shading.pels[0], shading.pels[1]), (std::pair<u8, u8>{0x00, 0x80}));
    const auto mix = [](u32 sum, u8 byte) { return sum * 31 + byte; };
    EXPECT_EQ(std::accumulate(shading.pels.begin(), shading.pels.end(), u32{0}, mix), 0x386A01D5U);

    const ImageHandle image = imagesOf(newest()).at(0);
    EXPECT_EQ(ask(newest(), PAGEMSG_GETIMAGEFLAG, image), 0);
    // The 224 padded pels share the one inch of the box, so x has 224 per inch where y has 200.
    EXPECT_EQ(ask(newest(), PAGEMSG_GETIMAGECONTENT, image).resolutions,
              (ResolutionPair{{{224 * 1440, 1440}}, {{200 * 1440, 1440}}}));
}

TEST_F(Annotation, TheShadingHasTheResolutionOfTheImageBeneath)
{
    const PageHandle form = newPage();
    addImageAt(form, 100);
    ask(page, PAGEMSG_INCLUDEOVERLAY, form);
    send(page, PAGEMSG_SETKIND, kInterchangeSet0000);
    EXPECT_EQ(shadingOf({1440, 1440}).shape.height, 100U);

    addImageAt(page, 300);
    // The new image is the last member, behind the form and the first note, yet this kind asks for
    // the page's own images first.
    EXPECT_EQ(shadingOf({1440, 1440}).shape.height, 300U);
    send(page, PAGEMSG_SETKIND, kInterchangeSet0C00);
    // In member order the form comes before the page's image, so its 100 counts again.
    EXPECT_EQ(shadingOf({1440, 1440}).shape.height, 100U);
}

} // namespace
} // namespace lumaris::test

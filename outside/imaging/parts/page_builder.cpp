/*
 * Builds a page by creating it, setting its extents and then adding one image or one text. Lengths
 * in inches become ratios over 1440, and resolutions become ratios over 10. Each step needs the
 * handles made by the steps before it, and the first error ends the work, so the caller's page may
 * then be unfinished.
 */
#include "outside/imaging/parts/page_builder.h"

#include "base/environment/block.h"
#include "outside/imaging/ptext.h"
#include "platform/kernel/scope.h"

#include <algorithm>
#include <cmath>

namespace lumaris::imaging {
namespace {

constexpr u32 kTenths = 10;

// Ten point, twelve characters to the inch. Lengths are in 1/1440 inch.
constexpr PageFont kTextFont{.id = 1, .codePage = kUtf8CodePage, .size = {200, pages::kUnitsPerInch}};
// 0.15 inch. The 66th baseline lies at 960 + 65 * 216 = 15000, or 10.42 inches down an 11 inch
// page.
constexpr u16 kLineSpacing = 216;
// Centres 80 columns of 120 units: 1320 + 9600 + 1320 = 12240, which is 8.5 inches.
constexpr AxisPair<u16> kFirstBaseline{1320, 960};

// Rounds to the nearest step and keeps the numerator from 1 up, because readers take a zero ratio
// as not stated. 8.5 inches over 1440 gives 12240/1440.
RatioPair toRatios(AxisPair<double> values, u32 denominator)
{
    const auto ratio = [denominator](double value) {
        const double numerator = std::clamp<double>(std::round(value * denominator), 1, UINT32_MAX);
        return Ratio{static_cast<u32>(numerator), denominator};
    };
    return {ratio(values.x), ratio(values.y)};
}

// The move places the first line; margin and spacing place those that follow. Nothing is wrapped
// or cut here, so the caller keeps to kColumnsPerLine and kLinesPerPage.
EnvErrorValue putLines(PtxBuffer& buffer, std::span<const std::string> lines)
{
    ENV_TRY(PtxPutFont(&buffer, kTextFont.id));
    ENV_TRY(PtxPutSize(&buffer, kLineSpacing));
    ENV_TRY(PtxPutMargin(&buffer, kFirstBaseline.x));
    ENV_TRY(PtxPutMove(&buffer, &kFirstBaseline));
    for (const std::string& line : lines) {
        ENV_TRY(PtxPutText(&buffer, line.data(), static_cast<u16>(line.size())));
        ENV_TRY(PtxNewLine(&buffer));
    }
    return 0;
}

} // namespace

EnvErrorValue makeImagePage(Raster pels, Compression compression, PelsPerInch resolution,
                            pages::OwnedPage& page)
{
    const RasterShape shape = pels.shape;
    const RatioPair size =
        toRatios({shape.width / resolution.x, shape.height / resolution.y}, pages::kUnitsPerInch);
    const RatioPair tenths = toRatios(resolution, kTenths);
    // The area starts at the origin and has the size of the page's extents, so the image leaves no
    // border.
    ImagePart image{.area = {.offsets = pages::kOrigin, .sizes = size, .orientations = pages::kUpright},
                    .content = {.offsets = pages::kOrigin,
                                .pels = {static_cast<u16>(shape.width), static_cast<u16>(shape.height)},
                                .orientations = pages::kUpright,
                                .resolutions = {{tenths.x}, {tenths.y}}},
                    .ownResolution = tenths};

    ENV_TRY(pages::createPage(page));
    ENV_TRY(PgSetPageExtents(page.get(), &pages::kInchUnits, &size));
    ENV_TRY(PgCreateImage(pages::kDefaultAnchor, page.get(), &image.handle));
    ENV_TRY(ImgSetPels(image.handle, std::make_shared<const Raster>(std::move(pels)), compression));
    return placeImage(page.get(), image);
}

EnvErrorValue makeTextPage(std::span<const std::string> lines, pages::OwnedPage& page)
{
    const RatioPair size = toRatios(kLetterSize, pages::kUnitsPerInch);
    ENV_TRY(pages::createPage(page));
    ENV_TRY(PgSetPageExtents(page.get(), &pages::kInchUnits, &size));
    ENV_TRY(PgSetPTextFont(page.get(), kTextFont, true));
    ENV_TRY(PgSetPTextContent(page.get(), &pages::kInchUnits, 1, &pages::kOrigin, &size, &pages::kUpright));
    TextHandle text = nullptr;
    ENV_TRY(PgCreatePText(pages::kDefaultAnchor, page.get(), &text));

    PtxBuffer buffer;
    // Captures the buffer by reference, because putLines sets its data pointer only later.
    kernel::ScopeExit freeBuffer{[&buffer] { env::freeBlock(buffer.data); }};
    ENV_TRY(putLines(buffer, lines));
    ENV_TRY(PtxSetData(text, buffer.data, buffer.used));
    // The text has the block now; freeing it here would take the data from under the page.
    freeBuffer.dismiss();
    return 0;
}

} // namespace lumaris::imaging

/*
 * Turns a page clockwise by quarter turns or inverts it, by replacing the pels of its images
 * through editPels. A turn then places each image anew and sends the page its new extents. Upright
 * images have their pels turned, while images whose area is already turned only have that area
 * turned further.
 */
#include "outside/imaging/page-image/page_edits.h"

#include "outside/imaging/page-image/scene.h"
#include "outside/imaging/raster/transform.h"
#include "pages/page/messages.h"

#include <algorithm>
#include <cmath>

namespace lumaris::imaging {
namespace {

template <typename T>
void swapAxes(AxisPair<T>& pair)
{
    std::swap(pair.x, pair.y);
}

// The offsets of a box within a space once both have made a quarter turn: what lay below it lies to its left.
void turnOffsets(UnitPair& unitBases, RatioPair& offsets, double boxHeight, double spaceHeight)
{
    const double below = std::max(spaceHeight - inInches(unitBases, offsets).y - boxHeight, 0.0);
    const double inUnits = below * (unitBases.y == pages::kUnitCentimetre ? kCentimetresPerInch : 1);
    offsets = {{static_cast<u32>(std::lround(inUnits * pages::kUnitsPerInch)), pages::kUnitsPerInch},
               offsets.x};
    swapAxes(unitBases);
}

// The area and the pels turn together.
void turnUprightImage(ImagePart& image, double pageHeight)
{
    // Both heights are read before any swap, since they depend on the sizes and units changed
    // below.
    const double areaHeight = image.areaSize().y;
    const double contentHeight = image.mapping == kMapPositionAndTrim ? image.naturalSize().y : areaHeight;
    turnOffsets(image.content.unitBases, image.content.offsets, contentHeight, areaHeight);
    turnOffsets(image.area.unitBases, image.area.offsets, areaHeight, pageHeight);
    swapAxes(image.area.sizes);
    swapAxes(image.content.pels);
    swapAxes(image.content.resolutions);
    swapAxes(image.ownResolution);
    std::swap(image.format.shape.width, image.format.shape.height);
}

// An area that the page already turns around its origin is turned further that way, and its pels stay.
void turnTurnedImage(ImagePart& image, double pageHeight)
{
    ImageArea& area = image.area;
    const UnitPair unitsOfSizes = area.unitBases;
    // The area turns around its origin, so that point alone is moved and the box height is 0.
    turnOffsets(area.unitBases, area.offsets, 0, pageHeight);
    area.unitBases = unitsOfSizes;
    // An area at three quarter turns reaches four, which wraps to orientations of 0 and 90
    // degrees.
    const u32 turns = quarterTurnsOf(area) + 1;
    area.orientations = {static_cast<u16>(turns % kQuartersPerTurn * pages::kDegrees90),
                         static_cast<u16>((turns + 1) % kQuartersPerTurn * pages::kDegrees90)};
}

template <typename Edit>
EnvErrorValue editPels(const std::vector<const ImagePart*>& images, EditedPels& edited, Edit edit)
{
    // A failure in this loop leaves the page as it was; one in the next loop can leave some images
    // changed. The list must be empty on entry, because the next loop indexes it from 0.
    for (const ImagePart* image : images) {
        std::shared_ptr<const Raster> pels;
        ENV_TRY(ImgGetPels(image->handle, &pels));
        edited.push_back(std::make_shared<const Raster>(edit(*image, *pels)));
    }
    for (size_t index = 0; index < images.size(); ++index)
        ENV_TRY(ImgSetPels(images[index]->handle, edited[index], images[index]->format.compression));
    return 0;
}

} // namespace

EnvErrorValue turnPage(PageHandle page, u32 quarterTurns, EditedPels& edited)
{
    if (quarterTurns == 0)
        return 0;
    PageParts parts;
    ENV_TRY(readPage(page, parts));
    const auto images = parts.all<ImagePart>();
    const auto isUpright = [](const ImagePart& image) { return quarterTurnsOf(image.area) == 0; };
    ENV_TRY(editPels(images, edited, [&](const ImagePart& image, const Raster& pels) {
        return turned(pels, isUpright(image) ? quarterTurns : 0);
    }));

    for (const ImagePart* original : images) {
        ImagePart image = *original;
        // Chosen once for all turns. An area that comes round to 0 on the way must still be turned
        // as an area, because its pels were left alone.
        const auto turnOnce = isUpright(image) ? turnUprightImage : turnTurnedImage;
        // The page's height alternates: a page of 8.5 by 11 inches is 11 high for the first turn
        // and 8.5 for the second.
        for (u32 turn = 0; turn < quarterTurns; ++turn)
            turnOnce(image, turn % 2 == 0 ? parts.size().y : parts.size().x);
        ENV_TRY(placeImage(page, image));
    }
    if (quarterTurns % 2 != 0) {
        swapAxes(parts.unitBases);
        swapAxes(parts.extents);
    }
    return env::send(page, PAGEMSG_SETEXTENTS, &parts.unitBases, &parts.extents);
}

EnvErrorValue invertPage(PageHandle page, EditedPels& edited)
{
    PageParts parts;
    ENV_TRY(readPage(page, parts));
    return editPels(parts.all<ImagePart>(), edited,
                    [](const ImagePart&, const Raster& pels) { return inverted(pels); });
}

} // namespace lumaris::imaging

#include "outside/imaging/page-image/scene.h"

#include "outside/imaging/raster/transform.h"

#include <algorithm>

namespace lumaris::imaging {
namespace {

// Stored sizes are rounded. An image this close to the shape of its area fills it, and leaves no sliver of
// paper.
constexpr double kShapeTolerance = 1.02;

// A few kilobytes of a file can stand for a hundred megabytes of pels, and a page can hold thousands of
// images.
constexpr size_t kMostPelBytes = size_t{1} << 30;

constexpr env::Module kSceneModule{"PAG"};

// A clockwise turn around the origin, and then a shift.
struct Motion {
    u32 quarterTurns = 0;
    Inches shift;

    Inches of(Inches point) const
    {
        for (u32 turn = 0; turn < quarterTurns; ++turn)
            point = {-point.y, point.x};
        return {point.x + shift.x, point.y + shift.y};
    }

    Box of(const Box& box) const
    {
        const Inches a = of(Inches{box.left, box.top});
        const Inches b = of(Inches{box.right, box.bottom});
        return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    }
};

Box boxAt(Inches corner, Inches size)
{
    return {corner.x, corner.y, corner.x + size.x, corner.y + size.y};
}

Inches turnedSize(Inches size, u32 quarterTurns)
{
    return quarterTurns % 2 == 0 ? size : Inches{size.y, size.x};
}

Raster turnedPels(const Picture& picture, u32 quarterTurns)
{
    if (picture.runs)
        return turned(rasterOf(*picture.runs), quarterTurns);
    return turned(*picture.pels, quarterTurns);
}

void add(Scene& scene, const Scene& part, const Motion& motion)
{
    for (Picture picture : part.pictures) {
        if (motion.quarterTurns != 0) {
            picture.pels = std::make_shared<const Raster>(turnedPels(picture, motion.quarterTurns));
            picture.runs.reset();
        }
        picture.box = motion.of(picture.box);
        picture.area = motion.of(picture.area);
        scene.pictures.push_back(std::move(picture));
    }
    for (TextLayout::Run run : part.text.runs) {
        const Inches start = motion.of(Inches{run.x, run.y});
        run.x = start.x;
        run.y = start.y;
        run.quarterTurns = (run.quarterTurns + motion.quarterTurns) % kQuartersPerTurn;
        scene.text.runs.push_back(std::move(run));
    }
    for (const Box& rule : part.text.rules)
        scene.text.rules.push_back(motion.of(rule));
}

// Measured from the origin of the image's area.
Box boxInArea(const ImagePart& image)
{
    const Inches area = image.areaSize();
    Inches size = image.naturalSize();
    if (image.mapping == kMapPositionAndTrim)
        return boxAt(image.contentOffset(), size);
    if (image.mapping != kMapCentreAndTrim) {
        const auto [least, most] = std::minmax({area.x / size.x, area.y / size.y});
        size = most <= least * kShapeTolerance ? area : Inches{size.x * least, size.y * least};
    }
    return boxAt({(area.x - size.x) / 2, (area.y - size.y) / 2}, size);
}

EnvErrorValue addImages(Scene& scene, const PageParts& parts, bool ofOverlay, size_t& pelBytes)
{
    for (const ImagePart* image : parts.all<ImagePart>()) {
        pelBytes += image->format.shape.isValid() ? image->format.shape.byteCount() : 0;
        if (pelBytes > kMostPelBytes)
            return kSceneModule.fail(env::kNoMemory);
        std::shared_ptr<const PelRuns> runs;
        std::shared_ptr<const Raster> pels;
        ENV_TRY(runsOrPelsOf(image->handle, &runs, &pels));
        const Picture picture{std::move(pels), std::move(runs), boxInArea(*image),
                              boxAt({}, image->areaSize()), ofOverlay};
        add(scene, {.pictures = {picture}}, {quarterTurnsOf(image->area), image->areaOffset()});
    }
    return 0;
}

EnvErrorValue addTexts(Scene& scene, const PageParts& parts)
{
    const TextSetting setting{parts.fonts, parts.textSpace()};
    for (const TextPart* text : parts.all<TextPart>()) {
        Scene set;
        ENV_TRY(PtxGetLayout(text->handle, &setting, &set.text));
        add(scene, set, {.shift = inInches(parts.textContent.unitBases, parts.textContent.offsets)});
    }
    return 0;
}

// The includes of an overlay are not followed: no stored page has any, and they could form a cycle.
EnvErrorValue addOverlays(Scene& scene, const PageParts& parts, size_t& pelBytes)
{
    for (const IncludePart* include : parts.all<IncludePart>()) {
        if (!include->overlay)
            continue;
        PageParts overlayParts;
        ENV_TRY(readPage(include->overlay, overlayParts));
        Scene overlay;
        ENV_TRY(addImages(overlay, overlayParts, true, pelBytes));
        ENV_TRY(addTexts(overlay, overlayParts));
        add(scene, overlay, {.shift = include->offset()});
    }
    return 0;
}

} // namespace

Scene Scene::turned(u32 quarterTurns) const
{
    const Box moved = Motion{quarterTurns}.of(boxAt({}, size));
    Scene result{turnedSize(size, quarterTurns)};
    add(result, *this, {quarterTurns, {-moved.left, -moved.top}});
    return result;
}

EnvErrorValue buildScene(PageHandle page, u32 markTurns, Scene& scene)
{
    PageParts parts;
    ENV_TRY(readPage(page, parts));
    Scene built{parts.size()};
    size_t pelBytes = 0;
    ENV_TRY(addImages(built, parts, false, pelBytes));

    Scene marks{turnedSize(parts.size(), markTurns)};
    ENV_TRY(addTexts(marks, parts));
    ENV_TRY(addOverlays(marks, parts, pelBytes));
    add(built, marks.turned(markTurns), {});

    // Only now is the old scene let go, so that images that it kept decoded were not decoded again.
    scene = std::move(built);
    return 0;
}

u32 quarterTurnsOf(const ImageArea& area)
{
    return area.orientations.x / pages::kDegrees90 % kQuartersPerTurn;
}

} // namespace lumaris::imaging

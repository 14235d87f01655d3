// What a page shows, as decoded pictures, text and rules. Lengths are in inches, from the page's top left
// corner. A scene is a plain value that does not refer to its page.
#pragma once

#include "outside/imaging/parts/page_parts.h"
#include "outside/imaging/ptext.h"

namespace lumaris::imaging {

using Box = TextLayout::Rule;

// Its pels come as runs or as a raster, whichever the image gave.
struct Picture {
    std::shared_ptr<const Raster> pels;
    std::shared_ptr<const PelRuns> runs;
    Box box;  // what the pels are scaled into
    Box area; // what may be seen of that
    bool ofOverlay = false;
};

struct Scene {
    Inches size;
    std::vector<Picture> pictures;
    TextLayout text;

    // Clockwise, with its top left corner at the origin again.
    Scene turned(u32 quarterTurns) const;
};

// The page's images hold their turns themselves. Its text and overlays do not, and are turned by `markTurns`.
EnvErrorValue buildScene(PageHandle page, u32 markTurns, Scene& scene);

// How far an image's area is turned around its own origin.
u32 quarterTurnsOf(const ImageArea& area);

} // namespace lumaris::imaging

// Turns a part of a scene into pixels. Its memory and time follow that part, not the scale. Any thread may
// call; a large part is drawn by threads of its own beside the caller's.
#pragma once

#include "outside/imaging/page-image/scene.h"
#include "platform/window/image.h"

namespace lumaris::imaging {

// In real pixels.
struct Viewport {
    win::Size page;      // the whole scene
    AxisPair<int> start; // of the wanted part, from the scene's top left corner
    win::Size size;
};

struct Polarity {
    bool imagesAreNegative =
        false; // the page's own images were inverted, unlike its paper, text and overlays
    bool showNegative = false;
};

// Sets every pixel of `canvas`, which has the viewport's size.
void render(const Scene& scene, const Viewport& viewport, Polarity polarity, const win::PixelRows& canvas);
win::Image render(const Scene& scene, const Viewport& viewport, Polarity polarity);

// The nearest pixel, within a range that leaves room for sums.
int toPixel(double position);

} // namespace lumaris::imaging

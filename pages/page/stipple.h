// The light shading of an annotation box: about one pel in nine, placed so that no pattern shows.
// One thread at a time uses the target page.
#pragma once

#include "base/environment/block.h"
#include "pages/page/records.h"

namespace lumaris::pages {

// One bit to a pel. The padding of the rows is shaded too, and counts as width.
struct Stipple {
    env::Block<u8> data;
    u32 length = 0;
    u32 width = 0;
    u32 rows = 0;
};

// For a box in 1/1440 inch, at the resolution of the first image that shows on `target`.
EnvErrorValue makeStipple(PageHandle target, SizePair box, Stipple& stipple);

} // namespace lumaris::pages

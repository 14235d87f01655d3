// Turns, inverts and changes the depth of rasters. Any thread may call these.
#pragma once

#include "outside/imaging/raster/raster.h"

namespace lumaris::imaging {

constexpr u32 kQuartersPerTurn = 4;

// Turned clockwise by that many right angles.
Raster turned(const Raster& raster, u32 quarterTurns);

// The pels that the runs stand for.
Raster rasterOf(const PelRuns& runs);

// The negative: of the pels, or of the colour table when there is one.
Raster inverted(Raster raster);

// The same picture at another depth. Going deeper keeps every colour; going shallower gives grey, and at one
// bit black and white by a threshold.
Raster atDepth(const Raster& raster, u16 bitsPerPel);

} // namespace lumaris::imaging

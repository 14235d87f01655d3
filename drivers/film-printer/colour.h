// The film printer's colour: a 3 x 3 correction of each picture pel, then a tone curve for each of red,
// green and blue over the whole frame.
#pragma once

#include "platform/kernel/types.h"

#include <array>

namespace lumaris::drivers::film {

/// The correction's tables, made once per process.
struct ColourTables {
    /// [output][input][level], in sixteenths.
    std::array<std::array<std::array<i16, 256>, 3>, 3> correction;
};
ColourTables makeColourTables();

/// The corrected red, green and blue of one pel, in place.
void correct(const ColourTables& tables, u8* pel);

/// The tone curves of red, green and blue: 0 stays 0, 255 stays 255, and they rise in between.
const std::array<std::array<u8, 256>, 3>& toneCurves();

} // namespace lumaris::drivers::film

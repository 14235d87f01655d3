// The codes that the imaging libraries add to those of base/environment/error.h.
#pragma once

#include "platform/kernel/types.h"

namespace lumaris::imaging {

// Image data is missing, cut short or damaged, or its coding cannot be decoded.
inline constexpr u16 kBadImageData = 1400;
// The coding cannot hold pels of that depth.
inline constexpr u16 kUnsuitableCoding = 1401;
// The bytes are no page, overlay or document.
inline constexpr u16 kBadDataStream = 4741;
// The page lacks something that its stored form needs, or holds something that this form cannot.
inline constexpr u16 kCannotCompose = 4751;

} // namespace lumaris::imaging

// The codes that the page and document libraries add to those of base/environment/error.h.
#pragma once

#include "platform/kernel/types.h"

namespace lumaris::pages {

inline constexpr u16 kTextBufferOverrun = 1;
inline constexpr u16 kBadPosition = 279;
inline constexpr u16 kBadUnitBase = 282;
inline constexpr u16 kBoxTooSmall = 285;
inline constexpr u16 kWindowSystemFailure = 286;
inline constexpr u16 kBadInterchangeSet = 1643;
inline constexpr u16 kPageWithoutData = 1645;
inline constexpr u16 kOutOfOrder = 1649;
inline constexpr u16 kMalformedField = 4688;
inline constexpr u16 kBufferNotOwned = 4690;
inline constexpr u16 kNotAField = 4694;
inline constexpr u16 kNoFreeOverlayName = 4695;
inline constexpr u16 kBadNesting = 4703;
inline constexpr u16 kObjectDestroyed = 9296;
inline constexpr u16 kFontExists = 9360;
inline constexpr u16 kNoSuchFont = 9361;
inline constexpr u16 kBadNameLength = 9363;
inline constexpr u16 kNoImageMade = 9364;
inline constexpr u16 kNoPageMade = 9368;
inline constexpr u16 kNoSuchMember = 9370;
inline constexpr u16 kNoList = 9371;
inline constexpr u16 kNoListOfKind = 9372;
inline constexpr u16 kNoIncludeList = 9374;
inline constexpr u16 kIncludeValueSet = 9375;
inline constexpr u16 kNoTextMade = 9376;
inline constexpr u16 kTextDoesNotFit = 9378;

} // namespace lumaris::pages

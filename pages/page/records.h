// The records in which pages, their images and their texts are described. A page stores them as they are
// given and converts nothing.
#pragma once

#include "base/environment/object.h"
#include "base/environment/rational.h"

#include <array>

namespace lumaris {

struct PtxText;

using PageHandle = OmObject*;
using ImageHandle = OmObject*;
using TextHandle = PtxText*;

namespace pages {

inline constexpr u16 kUnitInch = env::kInches;
inline constexpr u16 kUnitCentimetre = env::kCentimetres;

// The denominator of the lengths that the libraries themselves make up.
inline constexpr u32 kUnitsPerInch = 1440;

inline constexpr u16 kDegrees0 = 0;
inline constexpr u16 kDegrees90 = 0x2D00;

// The anchor value that the system's own programs give to a page.
inline constexpr uptr kDefaultAnchor = 1;

// Names have no terminator; what was never set of one is filler.
inline constexpr u16 kNameLength = 8;
inline constexpr char kNameFiller = '\xFF';
using Name = std::array<char, kNameLength>;
inline constexpr Name kNoName{kNameFiller, kNameFiller, kNameFiller, kNameFiller,
                              kNameFiller, kNameFiller, kNameFiller, kNameFiller};

inline constexpr u16 kDefaultMappingOption = 1;
inline constexpr u16 kLargestMappingOption = 2;

// As the id of a font request: every font.
inline constexpr u8 kAllFonts = 0;

// The interchange sets of a document, which are the kinds of its pages too.
inline constexpr u16 kInterchangeSet0900 = 1;
inline constexpr u16 kInterchangeSet0C00 = 4;
inline constexpr u16 kInterchangeSet0000 = 5;

// The values of PAGEMSG_GETMEMBER.
inline constexpr u32 kImageMember = 0;
inline constexpr u32 kTextMember = 1;
inline constexpr u32 kIncludeMember = 2;

} // namespace pages

// A value for each axis.
template <typename T>
struct AxisPair {
    T x{};
    T y{};

    friend constexpr bool operator==(const AxisPair&, const AxisPair&) = default;
};

// Pels per unit.
struct Resolution {
    Ratio pels = kZeroRatio;
    u16 unitBase = pages::kUnitInch;

    friend constexpr bool operator==(const Resolution&, const Resolution&) = default;
};

using UnitPair = AxisPair<u16>;
using OrientationPair = AxisPair<u16>;
using SizePair = AxisPair<u16>;
using RatioPair = AxisPair<Ratio>;
using ResolutionPair = AxisPair<Resolution>;
using IncludePosition = AxisPair<u32>;
using IncludeBytes = std::array<u8, 2>;

namespace pages {

inline constexpr RatioPair kZeroRatios{kZeroRatio, kZeroRatio};
inline constexpr UnitPair kInchUnits{kUnitInch, kUnitInch};
inline constexpr RatioPair kOrigin{{0, kUnitsPerInch}, {0, kUnitsPerInch}};
inline constexpr OrientationPair kUpright{kDegrees0, kDegrees90};

} // namespace pages

// Where an image stands on its page.
struct ImageArea {
    u8 flag = 1;
    UnitPair unitBases;
    RatioPair offsets = pages::kZeroRatios;
    RatioPair sizes = pages::kZeroRatios;
    OrientationPair orientations;

    friend constexpr bool operator==(const ImageArea&, const ImageArea&) = default;
};

// How an image's pels lie in its area.
struct ImageContent {
    UnitPair unitBases;
    u8 flag = 1;
    RatioPair offsets = pages::kZeroRatios;
    SizePair pels;
    OrientationPair orientations;
    ResolutionPair resolutions;

    friend constexpr bool operator==(const ImageContent&, const ImageContent&) = default;
};

// Where all the texts of a page stand.
struct TextContent {
    UnitPair unitBases;
    u8 flag = 0;
    RatioPair offsets = pages::kZeroRatios;
    RatioPair sizes = pages::kZeroRatios;
    OrientationPair orientations;

    friend constexpr bool operator==(const TextContent&, const TextContent&) = default;
};

struct PageFont {
    u8 id = 0;
    u16 word1 = 0;
    u16 codePage = 0;
    u16 word2 = 0;
    Ratio size = kZeroRatio; // in inches

    friend constexpr bool operator==(const PageFont&, const PageFont&) = default;
};

// A name to set or to look for.
struct NameRequest {
    const char* name = nullptr;
    u16 length = 0;
};

// Room for a name to be read.
struct NameBuffer {
    char* name = nullptr;
    u16 length = 0;
};

struct FontRequest {
    u8 id = pages::kAllFonts;
    PageFont** ppFonts = nullptr;
    u16* pCount = nullptr;
};

struct MappingRequest {
    ImageHandle image = nullptr;
    u16* pGiven = nullptr;
    u16* pOption = nullptr;
};

// One line of an annotation, in the code page of its font.
struct AnnotTextLine {
    const char* text = nullptr;
    u16 length = 0;
    const AnnotTextLine* next = nullptr;
};

} // namespace lumaris

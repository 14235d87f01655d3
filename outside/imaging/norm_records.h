// The plain records in which a page and its images are described to code that does not drive the page
// library. Each starts with a size word, which is a constant of the record's kind and is never checked.
#pragma once

#include "outside/imaging/compression.h"
#include "pages/page/records.h"

#include <array>

namespace lumaris {

// At most eight characters and a NUL.
using NormName = std::array<char, pages::kNameLength + 1>;

// How an image is brought into its area.
inline constexpr u16 kMapScaleToFit = 0;
inline constexpr u16 kMapPositionAndTrim = 1;
inline constexpr u16 kMapCentreAndTrim = 2;

struct NormPageAttrs {
    u16 size = 33;
    UnitPair unitBases;
    RatioPair extents = pages::kZeroRatios;
    NormName name{};
    u16 textOnly = 0; // set by LmsQueryPageAttrs alone: 1 for a page with text and no image
};

struct NormImageDesc {
    u16 size = 53;
    Compression compression = Compression::None;
    u16 bitsPerPel = 1;
    u16 planes = 1;   // not read
    u32 rowBytes = 0; // the data attribute word: the length of an uncompressed row
    u32 dataLength = 0;
    u32 width = 0;
    u32 height = 0;
    u16 resolutionUnitBase = pages::kUnitInch;
    RatioPair resolution = pages::kZeroRatios;
    const u8* colourTable = nullptr; // blue, green and red for each pel value, or null
    NormName name{};
};

struct NormImageContent {
    u16 size = 31;
    u8 flag = 0;
    UnitPair unitBases;
    RatioPair offsets = pages::kOrigin;
    SizePair pels;
    OrientationPair orientations = pages::kUpright;
};

struct NormImageArea {
    u16 size = 45;
    u8 flag = 1;
    u16 mappingOption = kMapScaleToFit;
    UnitPair unitBases;
    RatioPair offsets = pages::kOrigin;
    RatioPair sizes = pages::kZeroRatios;
    OrientationPair orientations = pages::kUpright;
};

// The characters in front of a name's filler.
constexpr NormName toNormName(const pages::Name& name)
{
    NormName result{};
    for (std::size_t at = 0; at < name.size() && name[at] != pages::kNameFiller; ++at)
        result[at] = name[at];
    return result;
}

} // namespace lumaris

// A page object read out into plain values, for the code that composes, describes or draws pages.
// The handles in them stay the page's. One thread at a time uses a page.
#pragma once

#include "outside/imaging/image.h"
#include "outside/imaging/norm_records.h"

#include <string>
#include <variant>
#include <vector>

namespace lumaris::imaging {

// Lengths in inches, or pels to the inch.
using Inches = AxisPair<double>;
using PelsPerInch = AxisPair<double>;

inline constexpr Inches kLetterSize{8.5, 11};
inline constexpr double kCentimetresPerInch = 2.54;

// A ratio with a denominator of 0 counts as 0.
Inches inInches(const UnitPair& unitBases, const RatioPair& lengths);

struct ImagePart {
    ImageHandle handle = nullptr;
    pages::Name name = pages::kNoName;
    ImageArea area;
    ImageContent content;
    u16 mapping = kMapScaleToFit;
    u16 flag = 1;
    ImageFormat format;
    RatioPair ownResolution = pages::kZeroRatios; // the image object's, per inch

    // The content record's, else the image's own, else that of a common scanner.
    PelsPerInch resolution() const;
    // What the pels measure at that resolution.
    Inches naturalSize() const;
    // The natural size, where the area has none.
    Inches areaSize() const;
    Inches areaOffset() const { return inInches(area.unitBases, area.offsets); }
    Inches contentOffset() const { return inInches(content.unitBases, content.offsets); }
};

struct TextPart {
    TextHandle handle = nullptr;
    pages::Name name = pages::kNoName;
    u16 flag = 0;
};

struct IncludePart {
    std::string name;
    IncludePosition position; // in 1/1440 inch
    std::array<u16, 3> attributes{0, 1, 0};
    IncludeBytes bytes{};
    PageHandle overlay = nullptr; // null for a bare name

    Inches offset() const
    {
        return {position.x / double{pages::kUnitsPerInch}, position.y / double{pages::kUnitsPerInch}};
    }
};

using Member = std::variant<ImagePart, TextPart, IncludePart>;

struct PageParts {
    pages::Name name = pages::kNoName;
    UnitPair unitBases;
    RatioPair extents = pages::kZeroRatios;
    u16 kind = 0;
    u16 flag = 0;
    TextContent textContent;
    std::vector<PageFont> fonts;
    std::vector<Member> members;
    std::vector<PageHandle> overlays; // those that the page holds, whether or not it includes them

    bool hasExtents() const;
    // The extents; without them what the images cover, else a letter.
    Inches size() const;
    // The size of the text content, else the page's.
    Inches textSpace() const;

    template <typename Part>
    std::vector<const Part*> all() const
    {
        std::vector<const Part*> parts;
        for (const Member& member : members) {
            if (const auto* part = std::get_if<Part>(&member))
                parts.push_back(part);
        }
        return parts;
    }
};

EnvErrorValue readPage(PageHandle page, PageParts& parts);

// Fails when the image is not the page's.
EnvErrorValue readImage(PageHandle page, ImageHandle image, ImagePart& part);

// Gives the page the part's name, area, content, mapping and flag for its image, and the image that
// resolution.
EnvErrorValue placeImage(PageHandle page, const ImagePart& part);

// Appends the include. It takes no reference on its overlay.
EnvErrorValue addInclude(PageHandle page, const IncludePart& part);

} // namespace lumaris::imaging

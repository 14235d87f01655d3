/*
 * Writes the fields that tie a page's fonts and overlays to one-byte local identifiers, and reads
 * the font field back. Every font or overlay is a repeating group of triplets: a reference, the
 * identifier and, for a font, a descriptor with its height. The reader starts each group from a
 * common font and lets the triplets overwrite it in whatever order they come.
 */
#include "outside/imaging/data-stream/resource_maps.h"

#include <algorithm>

namespace lumaris::imaging {
namespace {

// The type of a fully qualified name: for a font its four global identifiers, for an overlay its name.
constexpr u8 kResourceReference = 0x84;
constexpr u8 kCharacterString = 0x00;

constexpr u8 kOverlayResource = 0x02;
constexpr u8 kFontResource = 0x05;
constexpr size_t kMostLocalIds = 254;

constexpr u8 kMediumClass = 5; // of a font's weight and of its width
constexpr size_t kDescriptorBytesAfterHeight = 14;

// Its denominator also holds for fonts that state a height, because applyTriplet replaces the
// numerator alone.
constexpr PageFont kCommonFont{.codePage = 500, .size = {240, pages::kUnitsPerInch}};

template <typename WriteName>
void writeReference(FieldWriter& out, u8 resourceType, u8 localId, WriteName writeName)
{
    out.writeTriplet(TripletId::FullyQualifiedName, [&] {
        out.writeU8(kResourceReference);
        out.writeU8(kCharacterString);
        writeName();
    });
    out.writeTriplet(TripletId::ResourceLocalId, [&] {
        out.writeU8(resourceType);
        out.writeU8(localId);
    });
}

void writeFont(FieldWriter& out, const PageFont& font)
{
    writeReference(out, kFontResource, font.id, [&] {
        out.writeU16(font.word1); // the character set
        out.writeU16(font.codePage);
        out.writeU16(font.word2); // the typeface
        out.writeU16(0);          // the width, which the descriptor's height stands in for
    });
    out.writeTriplet(TripletId::FontDescriptor, [&] {
        // A size without a denominator is written as height 0 instead of being divided. At 1440
        // units to the inch, 10/72 of an inch becomes 200.
        const double inches =
            font.size.denominator == 0 ? 0 : double(font.size.numerator) / font.size.denominator;
        out.writeU8(kMediumClass);
        out.writeU8(kMediumClass);
        out.writeU16(out.fitted(inches * pages::kUnitsPerInch));
        out.fill(kDescriptorBytesAfterHeight);
    });
}

// Reads what writeFont writes, except the zero width. A local identifier or name of another type
// changes nothing.
void applyTriplet(PageFont& font, TripletId id, ByteReader in)
{
    if (id == TripletId::ResourceLocalId && in.readU8() == kFontResource) {
        font.id = in.readU8();
    } else if (id == TripletId::FullyQualifiedName && in.readU8() == kResourceReference) {
        // Passes over the one format byte that writeReference puts ahead of the name.
        in.skip(sizeof kCharacterString);
        font.word1 = in.readU16();
        font.codePage = in.readU16();
        font.word2 = in.readU16();
    } else if (id == TripletId::FontDescriptor) {
        // Weight and width class are one byte each; the height follows them.
        in.skip(2 * sizeof kMediumClass);
        font.size.numerator = in.readU16();
    }
}

} // namespace

void writeFontMap(FieldWriter& out, std::span<const PageFont> fonts)
{
    if (fonts.empty())
        return;
    out.writeField(FieldId::MapCodedFont, [&] {
        for (const PageFont& font : fonts)
            out.writeRepeatingGroup([&] { writeFont(out, font); });
    });
}

void writeOverlayMap(FieldWriter& out, std::span<const pages::Name> names)
{
    if (names.empty())
        return;
    out.writeField(FieldId::MapPageOverlay, [&] {
        u8 localId = 0;
        // Identifiers follow the list's order from 1, as the counter is raised before use, and end
        // at 254; names behind that get no group. Whoever refers to an overlay by its identifier
        // must count in the same order.
        for (const pages::Name& name : names.first(std::min(names.size(), kMostLocalIds)))
            out.writeRepeatingGroup(
                [&] { writeReference(out, kOverlayResource, ++localId, [&] { out.writeName(name); }); });
    });
}

std::vector<PageFont> readFontMap(const Field& map)
{
    std::vector<PageFont> fonts;
    for (const auto& group : readRepeatingGroups(map.reader())) {
        PageFont font = kCommonFont;
        for (const Triplet& triplet : group)
            applyTriplet(font, triplet.id, triplet.contents);
        // Groups with this identifier are dropped, so the list can be shorter than the map.
        if (font.id != pages::kAllFonts)
            fonts.push_back(font);
    }
    return fonts;
}

} // namespace lumaris::imaging

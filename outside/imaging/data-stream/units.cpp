/*
 * Converts the lengths of structured fields, counted in units to ten inches or ten centimetres, to
 * inches and back, and turns inches into a page's ratios. Lengths in either direction are scaled
 * by perInch, which is why a count of zero must be ruled out with isValid before any are read.
 */
#include "outside/imaging/data-stream/units.h"

#include <algorithm>

namespace lumaris::imaging {
namespace {

constexpr u32 kCoarsePerInch = 240;
constexpr double kLongestInches = 10'000;

// 14400 to ten inches gives 1440; 5670 to ten centimetres gives 567 * 2.54, about 1440.
double unitsPerInch(u8 base, u16 perTenBases)
{
    return perTenBases / 10.0 * (base == pages::kUnitCentimetre ? kCentimetresPerInch : 1);
}

i32 readSigned24(ByteReader& in)
{
    // The shift up brings the sign to bit 31 and the signed shift down spreads it: 0xFFFFFF
    // becomes -1.
    return static_cast<i32>(in.readU24() << 8) >> 8;
}

} // namespace

Units Units::read(ByteReader& in)
{
    return {{in.readU8(), in.readU8()}, {in.readU16(), in.readU16()}};
}

void Units::write(ByteWriter& out) const
{
    out.writeU8(bases.x);
    out.writeU8(bases.y);
    out.writeU16(perTenBases.x);
    out.writeU16(perTenBases.y);
}

bool Units::isValid() const
{
    return std::max(bases.x, bases.y) <= pages::kUnitCentimetre && perTenBases.x != 0 && perTenBases.y != 0;
}

AxisPair<double> Units::perInch() const
{
    return {unitsPerInch(bases.x, perTenBases.x), unitsPerInch(bases.y, perTenBases.y)};
}

Inches Units::readLengths(ByteReader& in) const
{
    return {readSigned24(in) / perInch().x, readSigned24(in) / perInch().y};
}

void Units::writeLengths(FieldWriter& out, Inches lengths) const
{
    out.writeU24(out.fitted(lengths.x * perInch().x));
    out.writeU24(out.fitted(lengths.y * perInch().y));
}

bool Units::canHold(Inches lengths) const
{
    return std::round(std::max(lengths.x * perInch().x, lengths.y * perInch().y)) <= kLargestValue;
}

std::optional<RatioPair> Units::toRatios(Inches lengths) const
{
    // The limit also keeps the cast below in range: 10,000 inches over 1440 are 14,400,000.
    if (std::min(lengths.x, lengths.y) < 0 || std::max(lengths.x, lengths.y) > kLongestInches)
        return std::nullopt;
    const u32 denominator =
        *this != kCoarseUnits && kFineUnits.canHold(lengths) ? pages::kUnitsPerInch : kCoarsePerInch;
    const auto ratio = [denominator](double inches) {
        const auto nearest = static_cast<u32>(std::lround(inches * denominator));
        // A positive length never vanishes: 0.0001 inch rounds to 0 and is raised to 1, while an
        // exact 0 stays 0.
        return Ratio{std::max<u32>(nearest, inches > 0 ? 1 : 0), denominator};
    };
    return RatioPair{ratio(lengths.x), ratio(lengths.y)};
}

OrientationPair orUpright(OrientationPair orientations)
{
    // Any equal pair is replaced, as two axes in one direction span no area.
    return orientations.x == orientations.y ? pages::kUpright : orientations;
}

OrientationPair readOrientations(ByteReader& in)
{
    return {in.readU16(), in.readU16()};
}

void writeOrientations(ByteWriter& out, OrientationPair orientations)
{
    out.writeU16(orUpright(orientations).x);
    out.writeU16(orUpright(orientations).y);
}

} // namespace lumaris::imaging

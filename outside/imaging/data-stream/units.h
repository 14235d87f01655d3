// The units in which structured fields measure, and the way between them and a page's ratios. Plain values.
#pragma once

#include "outside/imaging/data-stream/field_writer.h"
#include "outside/imaging/parts/page_parts.h"

namespace lumaris::imaging {

// So many units to ten inches or to ten centimetres, for each axis.
struct Units {
    AxisPair<u8> bases;
    AxisPair<u16> perTenBases;

    static Units read(ByteReader& in);
    void write(ByteWriter& out) const;

    bool isValid() const;
    AxisPair<double> perInch() const;

    // A pair of three-byte lengths. The units must be valid.
    Inches readLengths(ByteReader& in) const;
    void writeLengths(FieldWriter& out, Inches lengths) const;
    bool canHold(Inches lengths) const;

    // Over 240 when these are the coarse units or the lengths are too large for 1440. Nothing when a length
    // is negative or absurd.
    std::optional<RatioPair> toRatios(Inches lengths) const;

    bool operator==(const Units&) const = default;
};

inline constexpr Units kFineUnits{{}, {14400, 14400}};
inline constexpr Units kCoarseUnits{{}, {2400, 2400}};

// A page that was never given orientations has 0 for both, which no reader could follow.
OrientationPair orUpright(OrientationPair orientations);
OrientationPair readOrientations(ByteReader& in);
void writeOrientations(ByteWriter& out, OrientationPair orientations);

} // namespace lumaris::imaging

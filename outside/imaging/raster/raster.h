// The decoded pels of an image. A plain value: any thread may use its own.
#pragma once

#include "platform/kernel/types.h"

#include <cstddef>
#include <span>
#include <vector>

namespace lumaris::imaging {

// Sizes come from files, so nothing larger is ever allocated.
constexpr u32 kMaxSide = 32767;

// One entry of a colour table, in the table's byte order.
struct Colour {
    u8 blue = 0;
    u8 green = 0;
    u8 red = 0;

    static constexpr Colour grey(u8 level) { return {level, level, level}; }
    constexpr u8 luminance() const { return static_cast<u8>((77 * red + 150 * green + 29 * blue) >> 8); }
    bool operator==(const Colour&) const = default;
};

struct RasterShape {
    u32 width = 0;
    u32 height = 0;
    u16 bitsPerPel = 1;

    constexpr bool hasKnownDepth() const
    {
        return bitsPerPel == 1 || bitsPerPel == 4 || bitsPerPel == 8 || bitsPerPel == 24;
    }
    constexpr bool isValid() const
    {
        return hasKnownDepth() && width > 0 && width <= kMaxSide && height > 0 && height <= kMaxSide;
    }
    constexpr std::size_t rowBytes() const { return (std::size_t{width} * bitsPerPel + 7) / 8; }
    constexpr std::size_t byteCount() const { return rowBytes() * height; }
    constexpr std::size_t tableEntries() const { return bitsPerPel <= 8 ? std::size_t{1} << bitsPerPel : 0; }
    bool operator==(const RasterShape&) const = default;
};

// Rows are unpadded, the top one first and the most significant bit first. A 24-bit pel is red, green and
// blue. Any other pel is an index into the table; without a table 0 is white and the highest value black.
struct Raster {
    RasterShape shape;
    std::vector<u8> pels;
    std::vector<Colour> table;

    // All pels are 0.
    static Raster blank(RasterShape shape) { return {shape, std::vector<u8>(shape.byteCount()), {}}; }

    std::span<u8> row(u32 y) { return {pels.data() + y * shape.rowBytes(), shape.rowBytes()}; }
    std::span<const u8> row(u32 y) const { return {pels.data() + y * shape.rowBytes(), shape.rowBytes()}; }

    u32 pel(u32 x, u32 y) const
    {
        const u8* bytes = row(y).data();
        if (shape.bitsPerPel == 24) {
            bytes += std::size_t{x} * 3;
            return u32{bytes[0]} << 16 | u32{bytes[1]} << 8 | bytes[2];
        }
        const u32 bit = x * shape.bitsPerPel;
        return (bytes[bit / 8] >> (8 - shape.bitsPerPel - bit % 8)) & highestPel();
    }

    void setPel(u32 x, u32 y, u32 value)
    {
        u8* bytes = row(y).data();
        if (shape.bitsPerPel == 24) {
            bytes += std::size_t{x} * 3;
            bytes[0] = static_cast<u8>(value >> 16);
            bytes[1] = static_cast<u8>(value >> 8);
            bytes[2] = static_cast<u8>(value);
            return;
        }
        const u32 bit = x * shape.bitsPerPel;
        const u32 shift = 8 - shape.bitsPerPel - bit % 8;
        bytes[bit / 8] = static_cast<u8>((bytes[bit / 8] & ~(highestPel() << shift)) | value << shift);
    }

    u32 highestPel() const { return (u32{1} << shape.bitsPerPel) - 1; }

    // The colour that a pel of this value shows.
    Colour colourOf(u32 value) const
    {
        if (shape.bitsPerPel == 24)
            return {static_cast<u8>(value), static_cast<u8>(value >> 8), static_cast<u8>(value >> 16)};
        if (!table.empty())
            return table[value];
        return Colour::grey(static_cast<u8>(255 - value * 255 / highestPel()));
    }

    bool operator==(const Raster&) const = default;
};

// A bilevel raster without a colour table, kept as the runs of set pels in each row: the form in which the
// fax decoder hands out its rows. A page of print takes less room so than as pels, and is scaled run by run
// instead of pel by pel.
struct PelRuns {
    struct Run {
        u16 start; // the first set pel
        u16 end;   // the first clear pel after it
        bool operator==(const Run&) const = default;
    };
    static_assert(kMaxSide <= UINT16_MAX);

    RasterShape shape;
    // Row after row, each from left to right, apart and not empty: start < end <= width.
    std::vector<Run> runs;
    std::vector<u32> rowStarts; // where each row's runs begin in `runs`, and then where the last one's end

    std::span<const Run> row(u32 y) const
    {
        return std::span{runs}.subspan(rowStarts[y], rowStarts[y + 1] - rowStarts[y]);
    }
};

} // namespace lumaris::imaging

/*
 * Reads and writes the parameter record's little-endian fields and builds a model's default record
 * with them. The 32-bit forms go through the 16-bit ones, low word first, so byte order is settled
 * in one pair of functions. The accessors take any offset as given: `at` plus the field's size
 * must lie inside the span.
 */
#include "drivers/adapter-scanner/driver.h"

#include <algorithm>

namespace lumaris::drivers::vxc {

u16 get16(std::span<const u8> bytes, size_t at)
{
    return static_cast<u16>(bytes[at] | bytes[at + 1] << 8);
}

u32 get32(std::span<const u8> bytes, size_t at)
{
    return get16(bytes, at) | u32{get16(bytes, at + 2)} << 16;
}

void put16(std::span<u8> bytes, size_t at, u16 value)
{
    bytes[at] = static_cast<u8>(value);
    bytes[at + 1] = static_cast<u8>(value >> 8);
}

void put32(std::span<u8> bytes, size_t at, u32 value)
{
    put16(bytes, at, static_cast<u16>(value));
    put16(bytes, at + 2, static_cast<u16>(value >> 16));
}

void fillDefaults(Record record, const Model& model, u16 width, u16 lines)
{
    // Clearing first leaves the area at the top left corner and both units at 0, which is inches.
    std::ranges::fill(record, u8{0});
    put16(record, parm::kLength, parm::kSize);
    put16(record, parm::kWidth, width);
    put16(record, parm::kHeight, lines);
    put16(record, parm::kBits, 1);
    // One bit a pel: 1696 pels make rows of 212 bytes.
    put16(record, parm::kRowBytes, static_cast<u16>(width / 8));
    record[parm::kFormat] = parm::kRawFormat;
    const u32 dpi = model.adapterType == 2 ? 240 : 200;
    for (const size_t at : {parm::kXResolution, parm::kYResolution}) {
        put32(record, at, dpi);
        put32(record, at + 4, 1);
    }
    put16(record, parm::kLevelB, 1);
    put16(record, parm::kLevelA, 1);
}

} // namespace lumaris::drivers::vxc

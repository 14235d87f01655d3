/*
 * Builds new rasters from old ones pel by pel, or flips the bytes of one in place. Turning and
 * expanding runs start from a blank raster and write only the pels that are not 0, so they rely on
 * blank pels being 0. Pels with a colour table are indexes into it, so the table has to travel
 * with them or be resolved to colours.
 */
#include "outside/imaging/raster/transform.h"

#include <algorithm>
#include <utility>

namespace lumaris::imaging {
namespace {

// Calls `visit(x, y, value)` for every pel that is not 0. Most bytes of a page are blank, and cost one test.
template <typename Visit>
void forEachInkedPel(const Raster& raster, Visit visit)
{
    // At 1 bit a byte holds 8 pels, at 4 bits 2. At 24 bits the division gives 0, which is raised
    // to 1; `byte` then counts pels, not bytes, so the blank test below is left to packed depths.
    const u32 pelsPerByte = std::max(1, 8 / raster.shape.bitsPerPel);
    const bool packed = raster.shape.bitsPerPel <= 8;
    for (u32 y = 0; y < raster.shape.height; ++y) {
        const auto row = raster.row(y);
        for (u32 first = 0, byte = 0; first < raster.shape.width; first += pelsPerByte, ++byte) {
            if (packed && row[byte] == 0)
                continue;
            const u32 end = std::min(first + pelsPerByte, raster.shape.width);
            for (u32 x = first; x < end; ++x) {
                if (const u32 value = raster.pel(x, y); value != 0)
                    visit(x, y, value);
            }
        }
    }
}

// Equal pictures should have equal bytes, so the bits behind a row's last pel stay 0.
void clearRowPadding(Raster& raster)
{
    // For example, 13 pels of 1 bit in 2 bytes leave 3 spare bits, and the mask is 0xF8. It
    // touches the last byte only, which suits rows padded to whole bytes.
    const std::size_t spareBits =
        raster.shape.rowBytes() * 8 - std::size_t{raster.shape.width} * raster.shape.bitsPerPel;
    for (u32 y = 0; y < raster.shape.height; ++y)
        raster.row(y).back() &= static_cast<u8>(0xFF << spareBits);
}

u32 pelShowing(Colour colour, const Raster& target)
{
    if (target.shape.bitsPerPel == 24)
        return u32{colour.red} << 16 | u32{colour.green} << 8 | colour.blue;
    // Without a table 0 is white and the highest pel black. Adding 127 rounds to the nearest: with
    // a highest pel of 1, luminance 127 gives (128 + 127) / 255 = 1, and luminance 128 gives 254 /
    // 255 = 0.
    const u32 darkness = 255 - colour.luminance();
    return (darkness * target.highestPel() + 127) / 255;
}

} // namespace

Raster rasterOf(const PelRuns& runs)
{
    Raster raster = Raster::blank(runs.shape);
    for (u32 y = 0; y < runs.shape.height; ++y) {
        const std::span<u8> row = raster.row(y);
        for (const PelRuns::Run run : runs.row(y)) {
            // The end of a run is exclusive, and the leftmost pel is the top bit: x = 10 sets 0x20
            // in byte 1.
            for (u32 x = run.start; x < run.end; ++x)
                row[x / 8] |= static_cast<u8>(0x80U >> x % 8);
        }
    }
    return raster;
}

Raster turned(const Raster& raster, u32 quarterTurns)
{
    quarterTurns %= kQuartersPerTurn;
    if (quarterTurns == 0)
        return raster;

    RasterShape shape = raster.shape;
    if (quarterTurns != 2)
        std::swap(shape.width, shape.height);
    Raster result = Raster::blank(shape);
    result.table = raster.table;

    const u32 lastX = raster.shape.width - 1;
    const u32 lastY = raster.shape.height - 1;
    // In a raster 3 wide and 2 high, one quarter turn takes the top left pel (0, 0) to (1, 0), the
    // top right of a result 2 wide.
    forEachInkedPel(raster, [&](u32 x, u32 y, u32 value) {
        if (quarterTurns == 1)
            result.setPel(lastY - y, x, value);
        else if (quarterTurns == 2)
            result.setPel(lastX - x, lastY - y, value);
        else
            result.setPel(y, lastX - x, value);
    });
    return result;
}

Raster inverted(Raster raster)
{
    const auto flip = [](u8 byte) { return static_cast<u8>(~byte); };
    for (Colour& colour : raster.table)
        colour = {flip(colour.blue), flip(colour.green), flip(colour.red)};
    // With a table the pels keep their indexes, as flipping both would undo the negative. Without
    // one, flipping the bytes also sets the spare bits, which are cleared again.
    if (raster.table.empty()) {
        std::ranges::transform(raster.pels, raster.pels.begin(), flip);
        clearRowPadding(raster);
    }
    return raster;
}

Raster atDepth(const Raster& raster, u16 bitsPerPel)
{
    if (bitsPerPel == raster.shape.bitsPerPel)
        return raster;

    Raster result = Raster::blank({raster.shape.width, raster.shape.height, bitsPerPel});
    // The table is kept only if the new depth has more entries than it, so that every index stays
    // valid; the rest is filled up. Otherwise each pel goes through its colour.
    const bool keepsTable = !raster.table.empty() && result.shape.tableEntries() > raster.table.size();
    if (keepsTable) {
        result.table = raster.table;
        result.table.resize(result.shape.tableEntries());
    }
    for (u32 y = 0; y < raster.shape.height; ++y) {
        for (u32 x = 0; x < raster.shape.width; ++x) {
            const u32 value = raster.pel(x, y);
            result.setPel(x, y, keepsTable ? value : pelShowing(raster.colourOf(value), result));
        }
    }
    return result;
}

} // namespace lumaris::imaging

// A bitmap in memory, with the resolution of the device it was made for. Needs no display. One thread at a
// time.
#pragma once

#include "platform/kernel/types.h"

#include <optional>
#include <span>
#include <vector>

namespace lumaris::win {

class MemoryBitmap {
public:
    static constexpr u32 kScreenPelsPerMetre = 3780; ///< 96 to the inch.
    static constexpr std::size_t kBytesPerColor = 3;

    /// All pels are 0, and the colour table is a ramp from black to white.
    /// Nothing, with Error::InvalidArgument, for an empty size or a depth other than 1, 4, 8 or 24.
    static std::optional<MemoryBitmap> create(u16 width, u16 height, u16 bitsPerPel);

    u16 width() const { return width_; }
    u16 height() const { return height_; }
    u16 bitsPerPel() const { return bitsPerPel_; }
    /// A multiple of 4.
    std::size_t rowBytes() const { return bits_.size() / height_; }

    /// All rows, the bottom one first. The leftmost pel is in the highest bits; a 24-bit pel is blue, green,
    /// red.
    std::span<const u8> bits() const { return bits_; }
    /// Row 0 is the bottom one.
    std::span<u8> row(u16 y) { return std::span{bits_}.subspan(y * rowBytes(), rowBytes()); }

    /// Blue, green, red for each pel value. Empty at 24 bits.
    std::span<const u8> colorTable() const { return colorTable_; }
    std::span<u8> colorTable() { return colorTable_; }

    u32 horizontalPelsPerMetre() const { return horizontalPelsPerMetre_; }
    u32 verticalPelsPerMetre() const { return verticalPelsPerMetre_; }
    void setPelsPerMetre(u32 horizontal, u32 vertical)
    {
        horizontalPelsPerMetre_ = horizontal;
        verticalPelsPerMetre_ = vertical;
    }

private:
    MemoryBitmap(u16 width, u16 height, u16 bitsPerPel);

    u16 width_;
    u16 height_;
    u16 bitsPerPel_;
    u32 horizontalPelsPerMetre_ = kScreenPelsPerMetre;
    u32 verticalPelsPerMetre_ = kScreenPelsPerMetre;
    std::vector<u8> bits_;
    std::vector<u8> colorTable_;
};

} // namespace lumaris::win

// Pixels for a Painter to draw, or to draw on. Needs no display. One thread at a time.
#pragma once

#include "platform/window/color.h"
#include "platform/window/geometry.h"

#include <span>
#include <vector>

namespace lumaris::win {

enum class PixelFormat {
    Mono,  ///< One bit a pixel, the leftmost in the highest bit; 1 is black.
    Gray8, ///< 0 is black.
    Rgb24, ///< Red, green, blue.
    Rgb32, ///< A native u32 0xFFRRGGBB.
};

/// Someone else's pixels, the TOP row first.
struct ImageView {
    const u8* pixels = nullptr;
    Size size = {};
    std::size_t rowBytes = 0;
    PixelFormat format = PixelFormat::Rgb32;
};

/// Someone else's pixels of the format Rgb32, to draw on: the TOP row first.
struct PixelRows {
    u32* first = nullptr;
    Size size = {};
    std::size_t stride = 0; ///< In pixels, from the start of one row to the start of the next.

    std::span<u32> row(int y) const
    {
        return {first + static_cast<std::size_t>(y) * stride, static_cast<std::size_t>(size.width)};
    }
};

/// Owns pixels of the format Rgb32, the TOP row first.
class Image {
public:
    Image() = default;
    explicit Image(Size size, Color fill = kWhite);

    Size size() const { return size_; }
    bool empty() const { return pixels_.empty(); }
    std::span<u32> pixels() { return pixels_; }
    std::span<const u32> pixels() const { return pixels_; }
    ImageView view() const;
    PixelRows rows() { return {pixels_.data(), size_, static_cast<std::size_t>(size_.width)}; }

    /// In a Painter's coordinates, with the origin at the lower left. No colour outside the image.
    Color at(Point point) const;

private:
    Size size_;
    std::vector<u32> pixels_;
};

} // namespace lumaris::win

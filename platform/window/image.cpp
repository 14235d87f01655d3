/*
 * Stores pixels top row first, while points count from the lower left.
 */
#include "platform/window/image.h"

namespace lumaris::win {

// Negative sizes become 0, which gives an empty image.
Image::Image(Size size, Color fill) : size_{std::max(size.width, 0), std::max(size.height, 0)}
{
    const u32 pixel = 0xFF000000U | fill.red << 16 | fill.green << 8 | fill.blue;
    pixels_.assign(static_cast<size_t>(size_.width) * size_.height, pixel);
}

ImageView Image::view() const
{
    return {reinterpret_cast<const u8*>(pixels_.data()), size_, size_.width * sizeof(u32),
            PixelFormat::Rgb32};
}

Color Image::at(Point point) const
{
    if (!Rect::at({}, size_).contains(point))
        return {};
    // Flips y: at height 10, y = 0 reads row 9.
    return Color::rgb(pixels_[static_cast<size_t>(size_.height - 1 - point.y) * size_.width + point.x]);
}

} // namespace lumaris::win

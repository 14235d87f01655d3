/*
 * Checks a requested size and depth, then allocates zeroed rows and a grey colour table for them.
 */
#include "platform/window/bitmap.h"

#include "platform/window/core/state.h"

namespace lumaris::win {

namespace {

constexpr u16 kTrueColorBits = 24;
constexpr size_t kRowAlignmentBits = 32;

} // namespace

std::optional<MemoryBitmap> MemoryBitmap::create(u16 width, u16 height, u16 bitsPerPel)
{
    const bool knownDepth =
        bitsPerPel == 1 || bitsPerPel == 4 || bitsPerPel == 8 || bitsPerPel == kTrueColorBits;
    if (width == 0 || height == 0 || !knownDepth) {
        core::setLastError(Error::InvalidArgument);
        return std::nullopt;
    }
    return MemoryBitmap{width, height, bitsPerPel};
}

MemoryBitmap::MemoryBitmap(u16 width, u16 height, u16 bitsPerPel)
    : width_(width), height_(height), bitsPerPel_(bitsPerPel)
{
    // Rounds each row up to whole 32-bit words: 10 pels of 24 bits are 240 bits, so 8 words or 32
    // bytes.
    const size_t rowWords = (size_t{width} * bitsPerPel + kRowAlignmentBits - 1) / kRowAlignmentBits;
    bits_.resize(rowWords * sizeof(u32) * height);
    // At 4 bits, value 3 of 16 becomes 3 * 255 / 15 = 51. At 24 bits there are 0 colours, and
    // neither the loop nor its division runs.
    const unsigned colors = bitsPerPel == kTrueColorBits ? 0 : 1U << bitsPerPel;
    for (unsigned value = 0; value < colors; ++value)
        colorTable_.insert(colorTable_.end(), kBytesPerColor,
                           static_cast<u8>(value * UINT8_MAX / (colors - 1)));
}

} // namespace lumaris::win

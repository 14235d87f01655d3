// A display driver for the tests of display contexts. It supports two escapes: one that answers a call in the
// input's first word, and one that marks the input's second word as done and echoes the input.
#include "platform/window/display_context.h"

#include <algorithm>

using namespace lumaris;
using namespace lumaris::win;

namespace {

constexpr u32 kCall = 0x7FFE;
constexpr u32 kExchange = 0x7FFF;
constexpr u16 kDoneBit = 0x8000;

u16 wordAt(std::span<const u8> bytes, size_t index)
{
    return static_cast<u16>(bytes[2 * index] | bytes[2 * index + 1] << 8);
}

void setWordAt(std::span<u8> bytes, size_t index, u16 value)
{
    bytes[2 * index] = static_cast<u8>(value);
    bytes[2 * index + 1] = static_cast<u8>(value >> 8);
}

} // namespace

extern "C" i32 DisplayEscape(u32 code, std::span<u8> input, std::span<u8> output, size_t* outputCount)
{
    switch (code) {
    case escape::kQuerySupport: {
        if (input.size() < 4)
            return escape::kFailed;
        const u32 asked = wordAt(input, 0) | u32{wordAt(input, 1)} << 16;
        return asked == kCall || asked == kExchange ? escape::kDone : escape::kNotSupported;
    }
    case kCall:
        // The answer to the call goes back in the input, and the record that the output holds is filled.
        if (input.size() < 2 || output.size() < 4)
            return escape::kFailed;
        setWordAt(output, 0, 0x1234);
        setWordAt(output, 1, wordAt(input, 0));
        setWordAt(input, 0, 0);
        return escape::kDone;
    case kExchange: {
        if (input.size() < 4 || !outputCount)
            return escape::kFailed;
        setWordAt(input, 1, wordAt(input, 1) | kDoneBit);
        const size_t count = std::min(*outputCount, input.size());
        std::copy_n(input.begin(), count, output.begin());
        *outputCount = count;
        return escape::kDone;
    }
    default:
        return escape::kNotSupported;
    }
}

extern "C" bool DisplayConfiguration(VideoConfiguration* configuration)
{
    *configuration = {8, 3'000'000};
    return true;
}

// The PTOCA control sequences that this library writes or follows.
//
// A chain of controls starts with the two prefix bytes. Each control is a length that counts itself, a type
// and big-endian parameters; an odd type says that another control follows. Bytes between chains are
// characters.
#pragma once

#include "base/environment/error.h"

#include <array>

namespace lumaris::imaging {

inline constexpr env::Module kTextModule{"PTX"};

inline constexpr std::array<u8, 2> kControlPrefix{0x2B, 0xD3};
inline constexpr u8 kChainedBit = 0x01;
inline constexpr u8 kControlHeaderSize = 2;

// "Inline" is along a line of text, "baseline" from one line to the next.
enum class Control : u8 {
    SetInlineMargin = 0xC0,
    AbsoluteMoveInline = 0xC6,
    RelativeMoveInline = 0xC8,
    SetBaselineIncrement = 0xD0,
    AbsoluteMoveBaseline = 0xD2,
    RelativeMoveBaseline = 0xD4,
    BeginLine = 0xD8,
    TransparentData = 0xDA,
    DrawInlineRule = 0xE4,
    DrawBaselineRule = 0xE6,
    SetFont = 0xF0,
    SetOrientation = 0xF6,
};

// One pel at a page's actual size, in 1/1440 inch.
inline constexpr i16 kRuleWidth = 15;

} // namespace lumaris::imaging

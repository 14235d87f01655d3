// Colours. Plain values, usable from any thread.
#pragma once

#include "platform/kernel/types.h"

namespace lumaris::win {

struct Color {
    u8 red = 0;
    u8 green = 0;
    u8 blue = 0;
    u8 alpha = 0; ///< 0 is invisible, so `Color{}` means "none".

    /// From 0xRRGGBB.
    static constexpr Color rgb(u32 value, u8 alpha = 0xFF)
    {
        return {static_cast<u8>(value >> 16), static_cast<u8>(value >> 8), static_cast<u8>(value), alpha};
    }

    friend constexpr bool operator==(Color, Color) = default;
};

constexpr Color kBlack = Color::rgb(0x000000);
constexpr Color kWhite = Color::rgb(0xFFFFFF);

enum class SystemColor {
    Window, ///< Behind documents, lists and icons.
    Text,
    Dialog, ///< Behind controls. A window's area has this colour until it is painted.
    Highlight,
    HighlightedText,
    DisabledText,
    Border,
    Workspace, ///< Behind inner frames and around pages.
};

/// From the user's theme.
Color systemColor(SystemColor which);

} // namespace lumaris::win

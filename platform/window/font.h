// Fonts and the measures of text. Any thread; they work without a display too.
#pragma once

#include "platform/window/geometry.h"

#include <string>
#include <string_view>
#include <vector>

namespace lumaris::win {

struct FontMetrics {
    int averageWidth = 0;
    int emIncrement = 0; ///< The width of "M".
    int emHeight = 0;
    int ascent = 0;
    int descent = 0;
    int lineHeight = 0; ///< The maximum baseline extent: ascent and descent.
};

/// `Font{}` is the system font.
struct Font {
    std::string face = {}; ///< Empty: the system's, or its fixed-pitch one.
    double pixelSize = 0;  ///< The em height; 0: the system font's.
    bool fixedPitch = false;
    bool bold = false;
    bool italic = false;

    FontMetrics metrics() const;
    int textWidth(std::string_view text) const;
    /// How many bytes of `text` make the first line when it is wrapped to `width`: whole words with the
    /// blanks and the line end after them, or else as many characters as fit, but at least one.
    std::size_t fitLine(std::string_view text, int width) const;
};

struct FontInfo {
    Font font;
    int decipoints = 0; ///< The nominal size in tenths of a point.
    int widthClass = 0; ///< 1 to 9; 5 is normal.
};

/// The installed sizes of a face. Empty if there is no such face.
std::vector<FontInfo> listFonts(std::string_view face);

} // namespace lumaris::win

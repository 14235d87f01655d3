// Icons are drawn from outlines, so they are sharp at any size. Plain values, usable from any thread.
#pragma once

#include "platform/window/color.h"

#include <string>
#include <vector>

namespace lumaris::win {

/// One outline on a grid of 48 by 48 whose origin is the UPPER left corner, as drawing programs have it.
struct IconShape {
    static constexpr int kGrid = 48;

    /// SVG path data with the commands M, L, H, V, C, Q and Z, absolute or relative.
    std::string path;
    Color fill = {};
    Color stroke = {};
    double strokeWidth = 1.5;
};

/// Path data for the two shapes that are tedious to write.
std::string roundedRectPath(double x, double y, double width, double height, double radius);
std::string circlePath(double centerX, double centerY, double radius);

/// The shapes, the hindmost first. Icons are passed as `const Icon*` and live as long as their Resources.
struct Icon {
    std::vector<IconShape> shapes;
};

enum class SystemIcon { Information = 11, Warning = 14, Error = 100, Question, Application };

const Icon* systemIcon(SystemIcon which);

} // namespace lumaris::win

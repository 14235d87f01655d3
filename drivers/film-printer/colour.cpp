#include "drivers/film-printer/colour.h"

#include <algorithm>
#include <cmath>

namespace lumaris::drivers::film {
namespace {

/// Row by row for the red, green and blue outputs, in ten-thousandths.
constexpr std::array<std::array<i32, 3>, 3> kMatrix{{
    {18'110, -7'000, -1'110},
    {-2'700, 14'520, -1'820},
    {1'730, -4'300, 12'770},
}};
constexpr std::array<i32, 3> kInputOffsets{0, 0, 0};
constexpr std::array<i32, 3> kOutputOffsets{0, 0, 0};

/// The film's response: each curve passes its level at the middle of the range.
constexpr std::array<double, 3> kMiddleLevels{95, 69, 59};

} // namespace

ColourTables makeColourTables()
{
    ColourTables tables{};
    for (size_t out = 0; out < 3; ++out)
        for (size_t in = 0; in < 3; ++in)
            for (i32 level = 0; level < 256; ++level) {
                i32 entry = (16 * level + 16 * kInputOffsets[in]) * kMatrix[out][in] / 10'000;
                // The rounding and the output's offset ride on the red input.
                if (in == 0)
                    entry += 16 * kOutputOffsets[out] + 8;
                tables.correction[out][in][static_cast<size_t>(level)] = static_cast<i16>(entry);
            }
    return tables;
}

void correct(const ColourTables& tables, u8* pel)
{
    const u8 input[3] = {pel[0], pel[1], pel[2]};
    for (size_t out = 0; out < 3; ++out) {
        const auto& row = tables.correction[out];
        const i32 sum = row[0][input[0]] + row[1][input[1]] + row[2][input[2]];
        pel[out] = static_cast<u8>(std::clamp(sum / 16, 0, 255));
    }
}

const std::array<std::array<u8, 256>, 3>& toneCurves()
{
    static const auto curves = [] {
        std::array<std::array<u8, 256>, 3> made{};
        for (size_t colour = 0; colour < 3; ++colour) {
            const double power = std::log(kMiddleLevels[colour] / 255) / std::log(128.0 / 255);
            for (size_t level = 0; level < 256; ++level)
                made[colour][level] =
                    static_cast<u8>(std::lround(255 * std::pow(static_cast<double>(level) / 255, power)));
        }
        return made;
    }();
    return curves;
}

} // namespace lumaris::drivers::film

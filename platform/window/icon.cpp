/*
 * Builds icon outlines as SVG path text and keeps one set of system icons for the whole process.
 * Circles are rounded rectangles whose radius is half the side, so one function makes all the
 * curves. The icons are drawn at the first request, and later requests only look them up.
 */
#include "platform/window/icon.h"

#include "platform/kernel/scope.h"

#include <charconv>
#include <map>

namespace lumaris::win {

namespace {

/// How far along the tangents a cubic curve's control points lie for a quarter circle.
constexpr double kQuarterCircle = 0.5523;

// Gives a letter and its numbers with a blank before each and one at the end, as in "H 36 ".
// std::to_chars ignores the locale, so the decimal sign is always a point; the narrowing to float
// keeps the digits few, well within the buffer.
std::string command(char letter, std::initializer_list<double> numbers)
{
    std::string text{letter};
    for (const double number : numbers) {
        char digits[32];
        text.append(" ").append(
            digits, std::to_chars(std::begin(digits), std::end(digits), static_cast<float>(number)).ptr);
    }
    return text + ' ';
}

std::map<SystemIcon, Icon> drawSystemIcons()
{
    constexpr Color kBlue = Color::rgb(0x2F7FD6);
    constexpr Color kRed = Color::rgb(0xD9453D);
    constexpr Color kAmber = Color::rgb(0xF5B326);
    constexpr Color kInk = Color::rgb(0x3A2E10);
    constexpr Color kLine = Color::rgb(0x9DB8D9);
    const std::string disc = circlePath(24, 24, 21);
    return {
        {SystemIcon::Information,
         {{{disc, kBlue}, {circlePath(24, 14, 2.8), kWhite}, {"M24 22V35", {}, kWhite, 4.5}}}},
        {SystemIcon::Warning,
         {{{"M24 7L43 40H5Z", kAmber, kAmber, 5},
           {"M24 17V28", {}, kInk, 4},
           {circlePath(24, 35, 2.4), kInk}}}},
        {SystemIcon::Error, {{{disc, kRed}, {"M16 16L32 32M32 16L16 32", {}, kWhite, 4.5}}}},
        {SystemIcon::Question,
         {{{disc, kBlue},
           {"M17 19C17 10 31 10 31 18C31 24 24 23 24 28", {}, kWhite, 4},
           {circlePath(24, 36, 2.6), kWhite}}}},
        {SystemIcon::Application,
         {{{roundedRectPath(3, 3, 42, 42, 9), kBlue},
           {"M14 10H28L35 17V38H14Z", kWhite, kWhite},
           {"M19 22H30M19 27H30M19 32H26", {}, kLine, 2}}}},
    };
}

} // namespace

std::string roundedRectPath(double x, double y, double width, double height, double radius)
{
    const double r = radius;
    const double k = radius * kQuarterCircle;
    // Runs clockwise from the left end of the top edge, y growing downwards. Corners are relative
    // curves, edges absolute lines. A radius above half a side would make the edges run backwards.
    return command('M', {x + r, y}) + command('H', {x + width - r}) + command('c', {k, 0, r, r - k, r, r}) +
           command('V', {y + height - r}) + command('c', {0, k, k - r, r, -r, r}) + command('H', {x + r}) +
           command('c', {-k, 0, -r, k - r, -r, -r}) + command('V', {y + r}) +
           command('c', {0, -k, r - k, -r, r, -r}) + 'Z';
}

std::string circlePath(double centerX, double centerY, double radius)
{
    return roundedRectPath(centerX - radius, centerY - radius, 2 * radius, 2 * radius, radius);
}

const Icon* systemIcon(SystemIcon which)
{
    // Initialised once even if several threads ask together, and constant afterwards, so the
    // pointers into the map stay valid.
    static const kernel::Immortal<std::map<SystemIcon, Icon>> icons{drawSystemIcons()};
    const auto found = icons->find(which);
    return found == icons->end() ? nullptr : &found->second;
}

} // namespace lumaris::win

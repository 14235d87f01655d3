/*
 * Draws text, rules, halftones and discs pel by pel on a one-bit raster of kPageShape. All of it
 * ends in ink(), which clips to the sheet and sets pels but never clears them, so later drawing
 * adds to what is there. Text goes through Fonts, which renders a character once for each face and
 * size and keeps the positions of its inked pels. Widths are summed in subpels and cut to whole
 * pels last. take() moves the paper out, so it has to follow all drawing.
 */
#include "outside/imaging/samples/sheet.h"

#include "outside/imaging/samples/samples.h"

#include <array>
#include <map>
#include <stdexcept>
#include <tuple>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace lumaris::samples {
namespace {

// In the order of Face.
constexpr std::array kFontFiles{"LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf",
                                "LiberationSerif-Regular.ttf", "LiberationSerif-Italic.ttf"};

// FreeType measures in 64ths of a pel.
constexpr int kSubpels = 64;
// A scanner makes strokes a little heavier than they were printed.
constexpr u8 kInkThreshold = 110;
// Has to stay even, because shade() sets its rows half a cell apart.
constexpr int kHalftoneCell = 6;

struct Glyph {
    int advance = 0;                        // in subpels
    // The second value grows downwards, so pels above the baseline have a negative one.
    std::vector<std::pair<int, int>> inked; // from the start of its baseline
};

} // namespace

class Sheet::Fonts {
public:
    Fonts()
    {
        FT_Library library = nullptr;
        if (FT_Init_FreeType(&library) != 0)
            throw std::runtime_error{"the font engine cannot be started"};
        // If a font fails to open and the constructor throws, this member is still destroyed and
        // closes the library with the faces opened so far.
        library_.reset(library);
        for (size_t face = 0; face < faces_.size(); ++face) {
            const std::string path = std::string{LUMARIS_SAMPLE_FONTS "/"} + kFontFiles[face];
            if (FT_New_Face(library, path.c_str(), 0, &faces_[face]) != 0)
                throw std::runtime_error{"the font " + path + " cannot be read; install fonts-liberation"};
        }
    }

    // The reference stays good while other glyphs are added, because a std::map does not move its
    // entries.
    const Glyph& glyph(char character, Type type)
    {
        const auto [entry, isNew] = glyphs_.try_emplace({character, type.face, type.size});
        if (isNew)
            entry->second = render(character, type);
        return entry->second;
    }

private:
    Glyph render(char character, Type type) const
    {
        FT_Face face = faces_[toNumber(type.face)];
        // One face serves every size, so the size is set anew before each rendering.
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(type.size));
        // The cast keeps a negative char from widening into a huge character code. A failed load
        // gives a glyph without ink or width.
        if (FT_Load_Char(face, static_cast<u8>(character), FT_LOAD_RENDER | FT_LOAD_NO_HINTING) != 0)
            return {};
        const FT_GlyphSlotRec& slot = *face->glyph;
        Glyph glyph{static_cast<int>(slot.advance.x)};
        for (int y = 0; y < static_cast<int>(slot.bitmap.rows); ++y) {
            for (int x = 0; x < static_cast<int>(slot.bitmap.width); ++x) {
                // Rows are `pitch` bytes apart, which may exceed the width.
                if (slot.bitmap.buffer[y * slot.bitmap.pitch + x] >= kInkThreshold)
                    glyph.inked.emplace_back(slot.bitmap_left + x, y - slot.bitmap_top);
            }
        }
        return glyph;
    }

    // The library owns its faces.
    std::unique_ptr<FT_LibraryRec_, decltype(&FT_Done_FreeType)> library_{nullptr, FT_Done_FreeType};
    std::array<FT_Face, kFontFiles.size()> faces_{};
    std::map<std::tuple<char, Face, int>, Glyph> glyphs_;
};

Sheet::Sheet() : paper_(imaging::Raster::blank(kPageShape)), fonts_(std::make_unique<Fonts>()) {}

Sheet::~Sheet() = default;

void Sheet::print(int x, int y, std::string_view text, Type type, Align align)
{
    // Align counts half widths: with a width of 101 at x 500, Centre starts at 450 and Right at
    // 399.
    int pen = (x - widthOf(text, type) * toNumber(align) / 2) * kSubpels;
    for (const char character : text) {
        const Glyph& glyph = fonts_->glyph(character, type);
        for (const auto& [across, down] : glyph.inked)
            ink(pen / kSubpels + across, y + down);
        // The pen keeps its fractions: two advances of 480 subpels end at pel 15, where rounding
        // each down would give 14.
        pen += glyph.advance;
    }
}

int Sheet::printWrapped(int left, int right, int y, std::string_view text, Type type)
{
    const auto endOfWord = [&text](size_t from) { return std::min(text.find(' ', from), text.size()); };
    while (!text.empty()) {
        size_t end = endOfWord(0);
        // The first word is taken even if it is too wide, so every round makes progress.
        while (end < text.size() && widthOf(text.substr(0, endOfWord(end + 1)), type) <= right - left)
            end = endOfWord(end + 1);
        print(left, y, text.substr(0, end), type);
        // Drops the space after the line too; the last line has none, hence the limit.
        text.remove_prefix(std::min(end + 1, text.size()));
        y += type.lineHeight();
    }
    return y;
}

void Sheet::fill(int left, int top, int right, int bottom)
{
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x)
            ink(x, y);
    }
}

void Sheet::frame(int left, int top, int right, int bottom, int thickness)
{
    fill(left, top, right, top + thickness);
    fill(left, bottom - thickness, right, bottom);
    fill(left, top, left + thickness, bottom);
    fill(right - thickness, top, right, bottom);
}

void Sheet::shade(int left, int top, int right, int bottom)
{
    // Alternate rows shift by half a cell. Each dot inks 2 of 18 pels, about 11 per cent.
    constexpr int kHalf = kHalftoneCell / 2;
    for (int y = top; y < bottom; y += kHalf) {
        for (int x = left + (y - top) % kHalftoneCell; x < right; x += kHalftoneCell)
            fill(x, y, x + 2, y + 1);
    }
}

void Sheet::disc(int x, int y, int radius)
{
    for (int down = -radius; down <= radius; ++down) {
        for (int across = -radius; across <= radius; ++across) {
            if (across * across + down * down <= radius * radius)
                ink(x + across, y + down);
        }
    }
}

void Sheet::ink(int x, int y)
{
    // A negative position becomes a huge u32, so one comparison covers both edges.
    if (static_cast<u32>(x) < kPageShape.width && static_cast<u32>(y) < kPageShape.height)
        paper_.setPel(static_cast<u32>(x), static_cast<u32>(y), 1);
}

int Sheet::widthOf(std::string_view text, Type type)
{
    int width = 0;
    for (const char character : text)
        width += fonts_->glyph(character, type).advance;
    return width / kSubpels;
}

} // namespace lumaris::samples

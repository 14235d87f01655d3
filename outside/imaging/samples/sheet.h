// A bilevel sheet of paper to print on. Positions are pels from its top left corner, and whatever falls off
// the sheet is lost. One thread at a time uses a sheet.
#pragma once

#include "outside/imaging/raster/raster.h"

#include <memory>
#include <string_view>

namespace lumaris::samples {

enum class Face : u8 { Sans, SansBold, Serif, SerifItalic };
enum class Align : u8 { Left, Centre, Right };

struct Type {
    Face face;
    int size; // the em, in pels

    int lineHeight() const { return size * 4 / 3; }
};

class Sheet {
public:
    Sheet();
    ~Sheet();
    Sheet(const Sheet&) = delete;
    Sheet& operator=(const Sheet&) = delete;

    // Texts are ASCII, and `y` is their baseline.
    void print(int x, int y, std::string_view text, Type type, Align align = Align::Left);
    // Gives the baseline of the line that would follow.
    int printWrapped(int left, int right, int y, std::string_view text, Type type);

    void fill(int left, int top, int right, int bottom);
    void frame(int left, int top, int right, int bottom, int thickness);
    // A light halftone.
    void shade(int left, int top, int right, int bottom);
    void disc(int x, int y, int radius);

    imaging::Raster take() { return std::move(paper_); }

private:
    class Fonts;

    void ink(int x, int y);
    int widthOf(std::string_view text, Type type);

    imaging::Raster paper_;
    std::unique_ptr<Fonts> fonts_;
};

} // namespace lumaris::samples

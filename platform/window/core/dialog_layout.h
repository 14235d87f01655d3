// A loaded dialog, and the arithmetic that turns its rows and columns into rectangles. For the dialog's
// thread.
#pragma once

#include "platform/window/dialog.h"

namespace lumaris::win::core {

/// A template's item together with its control, once that exists.
struct Cell {
    const LayoutItem* item = nullptr;
    Window window = {};
    Rect rect = {};
    std::vector<Cell> cells = {};

    // Set by measure()
    Size natural = {};
    bool shown = true;
    bool growsAcross = false;
    bool growsDown = false;

    explicit Cell(const LayoutItem& source);
};

/// Works out the natural size of the cell and of all inside it, from the controls' present texts.
void measure(Cell& cell);
/// Gives a measured cell and all inside it their rectangles.
void arrange(Cell& cell, const Rect& room);

struct DialogData {
    explicit DialogData(const LayoutItem& content) : root(content) {}

    Cell root;
    bool ready = false; ///< Its controls exist.
    std::optional<int> result;
};

} // namespace lumaris::win::core

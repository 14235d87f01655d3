// Dialog templates: controls in rows and columns, whose sizes follow from their texts and the system font.
//
//     using namespace win::layout;
//     resources.addDialog(kLogonDialog, "Log on", column({
//         grid(2, {label("~User id"),  entry(kUserId).chars(20),
//                  label("~Password"), entry(kPassword).with(EntryField::kMasked)}),
//         buttons({button(kLogon, "~Log on").asDefault(), button(kCancel, "Cancel"), helpButton()}),
//     }));
//
// Tab visits the controls in the order written. A hidden control gives its room to the others, and a dialog
// grows when a label gets a longer text. A dialog with a list, a table or a multi-line field can be resized.
#pragma once

#include "platform/window/controls.h"

namespace lumaris::win {

struct LayoutItem {
    enum class Kind { Control, Grid, Space };

    Kind kind = Kind::Control;
    std::string className = {}; ///< A grid with a class is a titled box.
    WindowId id = 0;
    std::string text = {};
    u32 style = style::kVisible;
    int widthInChars = 0;
    int heightInLines = 0;
    bool growsAcross = false;
    bool growsDown = false;
    u16 iconId = 0;
    std::vector<u16> data = {};
    int columns = 1;
    std::vector<LayoutItem> items = {};

    /// At least so many average characters wide, or lines of text high.
    LayoutItem chars(int count) &&;
    LayoutItem lines(int count) &&;
    /// Takes spare width, or spare height. Fields and lists do so by themselves.
    LayoutItem wide() &&;
    LayoutItem tall() &&;
    /// Keeps its own size.
    LayoutItem fixed() &&;
    /// Adds style bits of the control's class.
    LayoutItem with(u32 bits) &&;
    LayoutItem asDefault() &&;
};

struct DialogTemplate {
    std::string title;
    LayoutItem content;
};

namespace layout {

using Items = std::vector<LayoutItem>;

LayoutItem column(Items items);
LayoutItem row(Items items);
/// Filled row by row.
LayoutItem grid(int columns, Items items);
/// A column in a titled box.
LayoutItem group(std::string title, Items items, WindowId id = 0);
/// A row at the right edge.
LayoutItem buttons(Items items);
/// An empty cell, and one that takes the spare room of its row or column.
LayoutItem blank();
LayoutItem stretch();

/// Its mnemonic leads to the next control.
LayoutItem label(std::string text, WindowId id = 0);
/// A line that the program fills in. A '~' is shown as it is.
LayoutItem value(WindowId id, std::string text = {});
/// Wrapped text, 50 characters wide unless chars() says otherwise.
LayoutItem paragraph(std::string text, WindowId id = 0);
LayoutItem heading(std::string text, WindowId id = 0);
/// Shows the icon `iconId` of the dialog's resources, or what the program gives it.
LayoutItem icon(WindowId id, u16 iconId = 0);

LayoutItem button(WindowId id, std::string text);
LayoutItem helpButton(WindowId id = 0, std::string text = "Help");
LayoutItem checkBox(WindowId id, std::string text);
/// The radio buttons of one row, column or grid are one group.
LayoutItem radio(WindowId id, std::string text);
LayoutItem entry(WindowId id);
LayoutItem multiLine(WindowId id);
LayoutItem list(WindowId id);
LayoutItem combo(WindowId id);
LayoutItem table(WindowId id);
/// A window of a registered class. With a text it has a push button's size, else give chars() and lines().
LayoutItem custom(std::string className, WindowId id, std::string text = {}, std::vector<u16> data = {});

} // namespace layout

} // namespace lumaris::win

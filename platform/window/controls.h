// The standard controls, each a typed view of a Window: `EntryField{dialog.child(kName)}.setLimit(8)`. Any
// thread.
//
// Outside a dialog template a control is made with `createControl<EntryField>({.parent = client, .id =
// 100})`. A control acts on a key or a click only when its class procedure gets the message, so a subclass
// that keeps a message really keeps it. Limits and positions count bytes of the code page.
#pragma once

#include "platform/window/control_messages.h"
#include "platform/window/icon.h"
#include "platform/window/image.h"

#include <span>

namespace lumaris::win {

class Painter;

/// Fills in the class, and the parent as the owner unless one is given. Null on failure.
template <typename Control>
Control createControl(WindowSpec spec)
{
    spec.className = Control::kClass;
    if (!spec.owner)
        spec.owner = spec.parent;
    return Control{createWindow(spec)};
}

enum class Case { Sensitive, Ignored };

/// A text, an icon, a picture, a titled box around other controls, or a rule.
class StaticControl : public Window {
public:
    static constexpr std::string_view kClass = "#static";
    // The kind, in the low seven bits of the style
    static constexpr u32 kKindMask = 0x7F;
    static constexpr u32 kText = 0;
    static constexpr u32 kGroupBox = 1;
    static constexpr u32 kRule = 2;
    static constexpr u32 kIcon = 3;
    static constexpr u32 kImage = 4;
    // Styles of a text
    static constexpr u32 kCentered = 0x100;
    static constexpr u32 kRightAligned = 0x200;
    static constexpr u32 kWrapped = 0x400;
    static constexpr u32 kMnemonic = 0x800; ///< Without it a '~' is shown as it is.
    static constexpr u32 kBold = 0x1000;
    static constexpr u32 kHeading = 0x2000;
    /// A heading's text is this much larger than the font's, where it is laid out and where it is drawn.
    static constexpr double kHeadingScale = 1.5;

    StaticControl() = default;
    explicit StaticControl(Window window) : Window(window) {}

    /// Also changes the kind.
    void setIcon(const Icon* icon) const;
};

/// A push button posts msg::kCommand; a check box or radio button changes and sends Notice::Clicked.
class Button : public Window {
public:
    static constexpr std::string_view kClass = "#3";
    // The kind, which is fixed at creation
    static constexpr u32 kKindMask = 0x3;
    static constexpr u32 kPush = 0;
    static constexpr u32 kCheckBox = 1;
    static constexpr u32 kRadio = 2;
    // Styles that setStyle may change
    static constexpr u32 kDefault = 0x10;
    static constexpr u32 kHelp = 0x20; ///< Posts msg::kHelp instead of msg::kCommand.

    Button() = default;
    explicit Button(Window window) : Window(window) {}

    void click() const;
    bool isChecked() const;
    /// Checking a radio button clears the others of its group.
    void setChecked(bool checked = true) const;
    bool isDefault() const { return (style() & kDefault) != 0; }
    void setDefault(bool isDefault = true) const;
};

struct TextSelection {
    int anchor = 0;
    int cursor = 0;

    bool empty() const { return anchor == cursor; }
    friend bool operator==(TextSelection, TextSelection) = default;
};

/// One line of text. The user changes it only through msg::kKey, kCut, kPaste and kClear.
/// `setColor(ColorRole::Border, ...)` gives it a coloured border.
class EntryField : public Window {
public:
    static constexpr std::string_view kClass = "#entry";
    static constexpr u32 kReadOnly = 0x1; ///< setStyle may change it.
    static constexpr u32 kMasked = 0x2;   ///< Shows dots, and nothing can be copied from it.
    /// As a position: the end of the text. As a limit: none, which is how a field starts.
    static constexpr int kEnd = 0x7FFFFFFF;

    EntryField() = default;
    explicit EntryField(Window window) : Window(window) {}

    /// Limits what the user can enter. The program's own texts are never cut.
    void setLimit(int bytes) const;
    void setReadOnly(bool readOnly = true) const { setStyle(readOnly ? kReadOnly : 0, kReadOnly); }
    TextSelection selection() const;
    void select(int anchor, int cursor) const;
    void selectAll() const { select(0, kEnd); }
    void setFirstVisible(int position) const;

    void cut() const;
    void copy() const;
    void paste() const;
    /// Deletes the selection.
    void clear() const;

    /// Whether the user has changed the text since setText() or setChanged(false).
    bool isChanged() const;
    void setChanged(bool changed) const;
};

enum class UndoKind { None, Typing, Cut, Paste, Clear };

/// Many lines. LF and CR LF both end a line, and Enter types CR LF. text() gives back exactly the bytes that
/// were put in. The program can change a read-only field too.
class MultiLineField : public EntryField {
public:
    static constexpr std::string_view kClass = "#multiline";
    static constexpr u32 kWordWrap = 0x4;
    static constexpr u32 kFixedPitch = 0x8;
    static constexpr u32 kIgnoreTab = 0x10; ///< Tab goes on to the owner. Dialog templates set it.

    MultiLineField() = default;
    explicit MultiLineField(Window window) : EntryField(window) {}

    int length() const { return static_cast<int>(text().size()); }
    /// Replaces the selection and leaves the cursor after the new text.
    void insert(std::string_view text) const;
    void insertAt(int position, std::string_view text) const;
    /// The count may reach beyond the end.
    void erase(int position, int count) const;
    /// As displayed, after wrapping.
    int lineCount() const;
    UndoKind undoKind() const;
    void undo() const;
    /// Searches from the cursor to the end, and selects and shows the match.
    bool find(std::string_view text, Case sensitivity) const;
};

/// The second parameter of msg::kDrawItem. The line's background and text colour are set already.
struct DrawItem {
    Painter& painter;
    Rect rect;
    int index;
    std::string_view text;
    Param handle;
    bool selected;
};

/// What lists and combination boxes have in common.
class ItemList : public Window {
public:
    static constexpr int kNone = -1;
    // Positions for insert()
    static constexpr int kAtEnd = -1;
    static constexpr int kAscending = -4;
    static constexpr int kDescending = -5;

    ItemList() = default;
    explicit ItemList(Window window) : Window(window) {}

    int count() const;
    /// Gives the item's index, or kNone for a dead window.
    int insert(std::string_view text, int position = kAtEnd, Param handle = {}) const;
    void remove(int index) const;
    void removeAll() const;
    std::string itemText(int index) const;
    bool setItemText(int index, std::string_view text) const;
    Param itemHandle(int index) const;
    bool setItemHandle(int index, Param handle) const;
    /// The first item whose whole text is `text`, or kNone.
    int find(std::string_view text, Case sensitivity = Case::Sensitive) const;

    /// Selects an item and brings it into view, without a notice. kNone clears the selection.
    bool select(int index, bool selected = true) const;
    /// The first selected item after `after`, or kNone.
    int selected(int after = kNone) const;
};

/// In a dialog with a default button, Enter presses that button and gives no Notice::Enter.
class ListBox : public ItemList {
public:
    static constexpr std::string_view kClass = "#list";
    static constexpr u32 kMultiple = 0x1; ///< A click or Space toggles an item.
    static constexpr u32 kOwnerDrawn =
        0x2; ///< The owner gets msg::kMeasureItem and kDrawItem; invalidate() asks again.

    using ItemList::ItemList;
};

/// An entry field with a drop-down list. This one window holds the focus and gets all keys and clicks, also
/// those on its open list. Its height includes the list; only the entry part at its top, whose size its first
/// child has, shows while it is closed. Selecting an item sets the text.
class ComboBox : public ItemList {
public:
    static constexpr std::string_view kClass = "#combo";
    static constexpr u32 kChoiceOnly = 0x4; ///< No typing: a letter picks the next item that starts with it.

    using ItemList::ItemList;

    /// The same window, for the calls on its text.
    EntryField entry() const { return EntryField{*this}; }
    void showList(bool show = true) const;
    bool isListShowing() const;
};

struct ScrollState {
    i32 position = 0;
    i32 minimum = 0;
    i32 maximum = 0;
};

/// Posts ScrollEvents to its owner. Setting it sends nothing. The minimum is at the top or left.
class ScrollBar : public Window {
public:
    static constexpr std::string_view kClass = "#scrollbar";
    static constexpr u32 kVertical = 0x1;

    ScrollBar() = default;
    explicit ScrollBar(Window window) : Window(window) {}

    void set(i32 position, i32 minimum, i32 maximum) const;
    void setPosition(i32 position) const;
    void setThumbSize(i32 visible, i32 total) const;
    ScrollState state() const;
    i32 position() const { return state().position; }
};

/// The owner's own name for a row of a table, unique within it.
using RowKey = uptr;

struct TableColumn {
    std::string heading;
    int characters = 16; ///< Its width at first. The last column takes the room that is left.
    bool rightAligned = false;
};

/// The second parameter of msg::kQueryRowText, which a table sends to its owner when a row first comes into
/// view.
struct RowText {
    RowKey row = 0;
    std::vector<std::string> cells = {}; ///< To be filled, one for each column.
    const Icon* icon = nullptr;          ///< Shown in the first column.
};

/// Rows under column headings, any number of which can be selected. It holds only keys, and stays quick with
/// very many. Sends Notice::Selected and Notice::Enter.
class Table : public Window {
public:
    static constexpr std::string_view kClass = "#table";

    Table() = default;
    explicit Table(Window window) : Window(window) {}

    void setColumns(const std::vector<TableColumn>& columns) const;
    void append(std::span<const RowKey> rows) const;
    /// Keys that the table does not hold are ignored, here and below.
    void remove(std::span<const RowKey> rows) const;
    void removeAll() const;
    /// Asks for the rows' texts again.
    void refresh(std::span<const RowKey> rows) const;
    /// Selects exactly these rows, without a notice, and brings the first into view.
    void select(std::span<const RowKey> rows) const;

    int count() const;
    /// Both in the table's order.
    std::vector<RowKey> rows() const;
    std::vector<RowKey> selectedRows() const;
};

} // namespace lumaris::win

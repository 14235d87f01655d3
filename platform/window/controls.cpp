// The typed handles: each call is one request to the control's procedure.
#include "platform/window/controls.h"

#include "platform/window/toolkit.h"

namespace lumaris::win {

namespace {

/// An index travels plus one, so that a dead window's answer of 0 means "none".
int indexFrom(Answer answer)
{
    // An answer of 3 is index 2, and 0 becomes -1, the lists' kNone.
    return answer.as<int>() - 1;
}

std::vector<RowKey> queryRows(Table table, bool selectedOnly)
{
    // The control fills the vector through the pointer before send() returns, so it can be a
    // local. If nothing fills it, the result is empty.
    std::vector<RowKey> rows;
    table.send(msg::kQueryRows, &rows, selectedOnly);
    return rows;
}

} // namespace

void StaticControl::setIcon(const Icon* icon) const
{
    send(msg::kSetIcon, icon);
}

void Button::click() const
{
    // The false says that the click does not come from the pointer.
    send(msg::kClick, false);
}

bool Button::isChecked() const
{
    return send(msg::kQueryCheck).as<bool>();
}

void Button::setChecked(bool checked) const
{
    send(msg::kSetCheck, checked);
}

void Button::setDefault(bool isDefault) const
{
    send(msg::kSetDefault, isDefault);
}

void EntryField::setLimit(int bytes) const
{
    send(msg::kSetLimit, bytes);
}

TextSelection EntryField::selection() const
{
    // Starts as 0, 0, which is the result if nothing fills it in.
    TextSelection selection;
    send(msg::kQuerySelection, &selection);
    return selection;
}

void EntryField::select(int anchor, int cursor) const
{
    send(msg::kSetSelection, anchor, cursor);
}

void EntryField::setFirstVisible(int position) const
{
    send(msg::kSetFirstVisible, position);
}

void EntryField::cut() const
{
    send(msg::kCut);
}

void EntryField::copy() const
{
    send(msg::kCopy);
}

void EntryField::paste() const
{
    send(msg::kPaste);
}

void EntryField::clear() const
{
    send(msg::kClear);
}

bool EntryField::isChanged() const
{
    return send(msg::kQueryChanged).as<bool>();
}

void EntryField::setChanged(bool changed) const
{
    send(msg::kSetChanged, changed);
}

void MultiLineField::insert(std::string_view text) const
{
    // Position -1 stands for the cursor.
    send(msg::kInsertText, &text, -1);
}

void MultiLineField::insertAt(int position, std::string_view text) const
{
    // Raised to 0, because -1 would mean the cursor: insertAt(-1, text) asks for the start of the
    // field.
    send(msg::kInsertText, &text, std::max(position, 0));
}

void MultiLineField::erase(int position, int count) const
{
    send(msg::kDeleteText, position, count);
}

int MultiLineField::lineCount() const
{
    return send(msg::kQueryLineCount).as<int>();
}

UndoKind MultiLineField::undoKind() const
{
    return send(msg::kQueryUndo).as<UndoKind>();
}

void MultiLineField::undo() const
{
    send(msg::kUndo);
}

bool MultiLineField::find(std::string_view text, Case sensitivity) const
{
    return send(msg::kFindText, &text, sensitivity).as<bool>();
}

int ItemList::count() const
{
    return send(msg::kQueryItemCount).as<int>();
}

int ItemList::insert(std::string_view text, int position, Param handle) const
{
    // The position may be a special value such as kAscending, so only the answer tells where the
    // item went. The handle therefore follows in a second request, which is left out when there is
    // no handle.
    const int index = indexFrom(send(msg::kInsertItem, position, &text));
    if (handle)
        setItemHandle(index, handle);
    return index;
}

void ItemList::remove(int index) const
{
    send(msg::kDeleteItem, index);
}

void ItemList::removeAll() const
{
    send(msg::kDeleteAllItems);
}

std::string ItemList::itemText(int index) const
{
    std::string text;
    send(msg::kQueryItemText, index, &text);
    return text;
}

bool ItemList::setItemText(int index, std::string_view text) const
{
    return send(msg::kSetItemText, index, &text).as<bool>();
}

Param ItemList::itemHandle(int index) const
{
    return send(msg::kQueryItemHandle, index);
}

bool ItemList::setItemHandle(int index, Param handle) const
{
    return send(msg::kSetItemHandle, index, handle).as<bool>();
}

int ItemList::find(std::string_view text, Case sensitivity) const
{
    return indexFrom(send(msg::kFindItem, &text, sensitivity));
}

bool ItemList::select(int index, bool selected) const
{
    return send(msg::kSelectItem, index, selected).as<bool>();
}

int ItemList::selected(int after) const
{
    // The result can be passed back in to walk through the selection: with items 2 and 5 selected,
    // kNone gives 2, then 2 gives 5, and 5 gives kNone.
    return indexFrom(send(msg::kQuerySelectedItem, after));
}

void ComboBox::showList(bool show) const
{
    send(msg::kShowList, show);
}

bool ComboBox::isListShowing() const
{
    return send(msg::kQueryListShowing).as<bool>();
}

void ScrollBar::set(i32 position, i32 minimum, i32 maximum) const
{
    // The range goes first, so that the control has the new limits when the position comes.
    send(msg::kSetScrollRange, minimum, maximum);
    setPosition(position);
}

void ScrollBar::setPosition(i32 position) const
{
    send(msg::kSetScrollPosition, position);
}

void ScrollBar::setThumbSize(i32 visible, i32 total) const
{
    send(msg::kSetThumbSize, visible, total);
}

ScrollState ScrollBar::state() const
{
    ScrollState state;
    send(msg::kQueryScroll, &state);
    return state;
}

void Table::setColumns(const std::vector<TableColumn>& columns) const
{
    send(msg::kSetColumns, &columns);
}

void Table::append(std::span<const RowKey> rows) const
{
    // Sends the address of the span, not of the rows, and the span is this call's own parameter.
    // The receiver has to read it before it answers, as the Qt table does. The same holds for the
    // other calls that take rows.
    send(msg::kAppendRows, &rows);
}

void Table::remove(std::span<const RowKey> rows) const
{
    send(msg::kRemoveRows, &rows);
}

void Table::removeAll() const
{
    // Shares its request with the lists. The Qt table takes out its rows and keeps its columns.
    send(msg::kDeleteAllItems);
}

void Table::refresh(std::span<const RowKey> rows) const
{
    // The Qt table only marks the rows and repaints. Texts are asked for when a marked row is next
    // drawn, so rows out of sight wait until then.
    send(msg::kRefreshRows, &rows);
}

void Table::select(std::span<const RowKey> rows) const
{
    send(msg::kSelectRows, &rows);
}

int Table::count() const
{
    return send(msg::kQueryRowCount).as<int>();
}

std::vector<RowKey> Table::rows() const
{
    return queryRows(*this, false);
}

std::vector<RowKey> Table::selectedRows() const
{
    return queryRows(*this, true);
}

} // namespace lumaris::win

/*
 * Implements a list window as a thin parent over two children, a static title and an inner table.
 * The parent keeps the cells and handles of the rows in order, while the inner table knows rows
 * only by key, holds the selection and asks back for the cells when it needs them. Requests from
 * the owner use indexes, which are translated to keys here. Selection changes, by request or by
 * the user, are settled in both places before the owner is told. The state lives from the create
 * message to the destroy message.
 */
#include "outside/table-window/table_window.h"

#include "platform/window/all.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace lumaris::table {
namespace {

using win::Answer;
using win::Message;
using win::RowKey;

constexpr int kTitleHeight = 20;

struct Row {
    // Names the row in the inner table. It stays the same when insertions in front move the row to
    // another index.
    RowKey key = 0;
    std::vector<std::string> cells;
    u32 handle = 0;
};

/// What a table window keeps, in its window word. The inner table holds the keys and the selection.
struct TableState {
    std::vector<Row> rows;
    // Only rises, and goes on rising after all rows are deleted, so a key is not given to a second
    // row.
    RowKey nextKey = 1;
    std::vector<RowKey> selected; ///< as the last notice found it, for a table of one row at a time
};

// Null before the create message and after the destroy message; TableProc filters those cases, so
// the handlers use the result unchecked.
TableState* stateOf(win::Window window)
{
    return window.data<TableState>();
}

win::Table rowsOf(win::Window window)
{
    return win::Table{window.child(kRowsId)};
}

// Gives at least one cell: an empty text makes one empty cell, "a", separator, "b" makes two, and
// a separator at the end adds an empty last cell.
std::vector<std::string> cellsOf(std::string_view text)
{
    std::vector<std::string> cells;
    for (size_t start = 0;;) {
        const size_t end = text.find(kColumnSeparator, start);
        cells.emplace_back(text.substr(start, end == text.npos ? text.npos : end - start));
        if (end == text.npos)
            return cells;
        start = end + 1;
    }
}

bool validIndex(const TableState& state, i32 index)
{
    return index >= 0 && static_cast<size_t>(index) < state.rows.size();
}

/// The inner table's rows again in the state's order, with the selection kept.
void reloadRows(win::Window window)
{
    const TableState& state = *stateOf(window);
    const win::Table rows = rowsOf(window);
    // Read before the rows are removed, since the inner table is the only holder of the current
    // selection. Keys survive the move, so the same rows can be selected again whatever their new
    // index.
    const std::vector<RowKey> selected = rows.selectedRows();
    std::vector<RowKey> keys;
    for (const Row& row : state.rows)
        keys.push_back(row.key);
    rows.removeAll();
    rows.append(keys);
    rows.select(selected);
}

void tellOwner(win::Window window, win::Notice notice)
{
    window.owner().send(win::ControlEvent{window.id(), notice, window}.message());
}

/// A table of one row at a time keeps only the row that the change added.
void keepOneRow(win::Window window)
{
    TableState& state = *stateOf(window);
    const win::Table rows = rowsOf(window);
    std::vector<RowKey> selected = rows.selectedRows();
    if ((window.style() & kManyRows) == 0 && selected.size() > 1) {
        // Compares with the selection of the last notice: if it was {1} and is now {1, 3}, row 3
        // is the new one and stays. When no key is new, the first selected one stays.
        const auto added = std::find_if(selected.begin(), selected.end(), [&](RowKey key) {
            return std::find(state.selected.begin(), state.selected.end(), key) == state.selected.end();
        });
        selected = {added != selected.end() ? *added : selected.front()};
        rows.select(selected);
    }
    // Recorded in either style, as the basis of the next comparison.
    state.selected = selected;
}

// An answer other than 0 refuses the window. The state is stored before the children are created,
// so that messages they cause already find it.
Answer created(const Message& m)
{
    const win::Window window = m.window;
    auto* state = new (std::nothrow) TableState;
    if (!state)
        return 1;
    window.setWord(0, state);
    const auto title = win::createControl<win::StaticControl>({.parent = window, .id = kTitleId});
    const auto rows = win::createControl<win::Table>({.parent = window, .id = kRowsId});
    return title && rows ? 0 : 1;
}

Answer destroyed(const Message& m)
{
    delete stateOf(m.window);
    // Messages that still arrive after this find no state and go to the default procedure.
    m.window.setWord(0, nullptr);
    return 0;
}

Answer sized(const Message& m)
{
    const win::Size size = win::SizeEvent::from(m).size;
    // The origin is at the lower left, so the title lies at the top.
    const int titleHeight = std::min(kTitleHeight, size.height);
    // In a window of 480 x 300 the title takes y 280 to 300 and the rows take 0 to 280. If the
    // height is only 15, the title gets all of it and the rows get 0, never a negative height.
    m.window.child(kTitleId).place({0, size.height - titleHeight, size.width, titleHeight});
    rowsOf(m.window).place({0, 0, size.width, size.height - titleHeight});
    return 0;
}

Answer setColumns(const Message& m)
{
    const auto* descriptors = m.first.as<const ColumnDescriptor*>();
    const size_t count = m.second.as<size_t>();
    if (!descriptors || count == 0)
        return 0;
    std::vector<win::TableColumn> columns;
    for (size_t i = 0; i < count; ++i) {
        // Bounded by the array, so a heading that fills all 64 bytes without a NUL is not read
        // past its end.
        const std::string_view heading{descriptors[i].szHeading,
                                       strnlen(descriptors[i].szHeading, sizeof descriptors[i].szHeading)};
        columns.push_back({std::string{heading}});
    }
    rowsOf(m.window).setColumns(columns);
    return 1;
}

// Accepts kAtEnd or 0 up to the number of rows, and answers the index at which the row now stands.
// With 5 rows, position 5 appends and 6 is refused.
Answer insertRow(const Message& m)
{
    TableState& state = *stateOf(m.window);
    const i32 position = m.first.as<i32>();
    const auto* text = m.second.as<const std::string_view*>();
    // Values below kAtEnd are refused first, so the cast to size_t only sees positions from 0 up.
    if (!text || position < kAtEnd ||
        (position != kAtEnd && static_cast<size_t>(position) > state.rows.size()))
        return kFailed;
    const size_t at = position == kAtEnd ? state.rows.size() : static_cast<size_t>(position);
    try {
        state.rows.insert(state.rows.begin() + static_cast<long>(at), Row{state.nextKey++, cellsOf(*text)});
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    // A new last row is simply appended to the inner table, also when it is the first row of all.
    // A row further up needs a full reload to put the keys in order.
    if (at + 1 == state.rows.size())
        rowsOf(m.window).append(std::span{&state.rows.back().key, 1});
    else
        reloadRows(m.window);
    return static_cast<i32>(at);
}

Answer deleteAll(const Message& m)
{
    stateOf(m.window)->rows.clear();
    stateOf(m.window)->selected.clear();
    rowsOf(m.window).removeAll();
    return 1;
}

Answer setHandle(const Message& m)
{
    TableState& state = *stateOf(m.window);
    const i32 index = m.first.as<i32>();
    if (!validIndex(state, index))
        return 0;
    state.rows[static_cast<size_t>(index)].handle = m.second.as<u32>();
    return 1;
}

// The answer 0 stands both for an index out of range and for a row whose handle was not set.
Answer queryHandle(const Message& m)
{
    const TableState& state = *stateOf(m.window);
    const i32 index = m.first.as<i32>();
    return validIndex(state, index) ? state.rows[static_cast<size_t>(index)].handle : 0;
}

Answer selectRow(const Message& m)
{
    const TableState& state = *stateOf(m.window);
    const i32 index = m.first.as<i32>();
    if (!validIndex(state, index))
        return 0;
    const win::Table rows = rowsOf(m.window);
    const RowKey key = state.rows[static_cast<size_t>(index)].key;
    // With many rows the change is made to the current selection; with one row at a time it starts
    // from nothing, so the picked row replaces the old one.
    std::vector<RowKey> selected =
        (m.window.style() & kManyRows) != 0 ? rows.selectedRows() : std::vector<RowKey>{};
    // Erasing first serves both cases: it deselects the row, and it keeps the key from being
    // listed twice when the row is selected again.
    std::erase(selected, key);
    if (m.second.as<bool>())
        selected.push_back(key);
    rows.select(selected);
    // Brought up to date before the owner is told, so that keepOneRow compares the user's next
    // click with this selection.
    stateOf(m.window)->selected = rows.selectedRows();
    tellOwner(m.window, win::Notice::Selected);
    return 1;
}

// Looks for the first selected row after the given index, in row order. With rows 1 and 3
// selected, kNoRow gives 1, then 1 gives 3, then 3 gives kNoRow; a start below kNoRow counts as
// the beginning.
Answer nextSelected(const Message& m)
{
    const TableState& state = *stateOf(m.window);
    const std::vector<RowKey> selected = rowsOf(m.window).selectedRows();
    for (size_t i = static_cast<size_t>(std::max(m.first.as<i32>() + 1, 0)); i < state.rows.size(); ++i)
        if (std::find(selected.begin(), selected.end(), state.rows[i].key) != selected.end())
            return static_cast<i32>(i);
    return kNoRow;
}

// The inner table asks by key for the cells it is to show. The cells are left as they were if the
// key is unknown.
Answer rowText(const Message& m)
{
    auto* text = m.second.as<win::RowText*>();
    for (const Row& row : stateOf(m.window)->rows)
        if (row.key == text->row)
            text->cells = row.cells;
    return 1;
}

Answer rowsNotice(const Message& m)
{
    const win::ControlEvent event = win::ControlEvent::from(m);
    if (event.id != kRowsId)
        return 0;
    // Trimmed before the notice is passed on, so an owner that asks for the selection within the
    // notice sees one row at most in a table of one row at a time.
    if (event.notice == win::Notice::Selected)
        keepOneRow(m.window);
    if (event.notice == win::Notice::Selected || event.notice == win::Notice::Enter)
        tellOwner(m.window, event.notice);
    return 0;
}

Answer focused(const Message& m)
{
    // The window itself does nothing with keys; the inner table has to have the focus for them to
    // work.
    if (win::FocusEvent::from(m).gained)
        rowsOf(m.window).setFocus();
    return 0;
}

Answer TableProc(const Message& m)
{
    // Before creation and after destruction there is no state, and the handlers below would
    // dereference null.
    if (m.id != win::msg::kCreate && !stateOf(m.window))
        return win::defaultProc(m);
    switch (m.id) {
    case win::msg::kCreate:
        return created(m);
    case win::msg::kDestroy:
        return destroyed(m);
    case win::msg::kSize:
        return sized(m);
    case win::msg::kFocus:
        return focused(m);
    case msg::kSetTitle:
        m.window.child(kTitleId).setText(m.first.as<const char*>() ? m.first.as<const char*>() : "");
        return 1;
    case msg::kSetColumns:
        return setColumns(m);
    case win::msg::kInsertItem:
        return insertRow(m);
    case win::msg::kDeleteAllItems:
        return deleteAll(m);
    case win::msg::kSetItemHandle:
        return setHandle(m);
    case win::msg::kQueryItemHandle:
        return queryHandle(m);
    case win::msg::kQueryItemCount:
        return static_cast<i32>(stateOf(m.window)->rows.size());
    case win::msg::kSelectItem:
        return selectRow(m);
    case win::msg::kQuerySelectedItem:
        return nextSelected(m);
    case win::msg::kQueryRowText:
        return rowText(m);
    case win::msg::kControl:
        return rowsNotice(m);
    default:
        return win::defaultProc(m);
    }
}

} // namespace
} // namespace lumaris::table

bool TblRegister()
{
    return lumaris::win::registerClass(lumaris::table::kClass, {lumaris::table::TableProc, 0, 4});
}

// The icon grid: any client window of a frame with a vertical scroll bar becomes a grid of icons with a
// caption under each, filled row by row, with one item selected. The grid subclasses the window; what it
// does not handle, and what it posts to its own window, reaches the window's own procedure.
//
// A grid belongs to its window's thread. Other threads reach it by sending the messages below.
#pragma once

#include "outside/desktop-common/types.h"
#include "platform/window/message.h"

#include <span>
#include <string>

namespace lumaris::grid {

// The grid's functions in the error log, and its failures.
namespace fn {
enum : StringId {
    kMakeGrid = 21907,
    kGridProcedure = 21911,
    kSetItemText = 21930,
    kDeleteItem = 21931,
    kInsertItem = 21932,
};
} // namespace fn

namespace text {
enum : StringId {
    kNoScrollBar = 21916,
    kIndexOutside = 21933,
    kAlreadyGrid = 21934,
    kEmptyText = 21935,
};
} // namespace text

/// The longest caption.
inline constexpr size_t kLongestCaption = 32;

struct PanelItem {
    std::string text; ///< Not empty.
    u16 iconId = 0;   ///< Of QORTRES.
};

/// A window that is a grid answers -1.
inline constexpr win::MessageId kEndAndNotify = 21700;
inline constexpr win::MessageId kQueryIsGrid = 21701;
/// Answers the selected index, -1 for none.
inline constexpr win::MessageId kQuerySelection = 21800;
inline constexpr win::MessageId kEnd = 21801;
/// Posted to the window. first: the selected index.
inline constexpr win::MessageId kSelectionChanged = 21802;
inline constexpr win::MessageId kOpenSelected = 21803;
inline constexpr win::MessageId kEnded = 21804;
inline constexpr win::MessageId kEndFailed = 21805;
inline constexpr win::MessageId kEndedOnRequest = 21806;
/// first: `const char*`; second: the index. Answers a GridResult.
inline constexpr win::MessageId kSetText = 21807;
/// first: the index. Answers a GridResult.
inline constexpr win::MessageId kDelete = 21808;
/// first: `const PanelItem*`; second: the position. Answers a GridResult.
inline constexpr win::MessageId kInsert = 21809;
/// first: the index.
inline constexpr win::MessageId kSelect = 21810;

/// A segment that the receiver of the answer frees.
struct GridResult {
    u16 fSuccess = 0;
    ErrorChain chain = 0;
};

/// Makes the window a grid and lays it out. False, and logged, for a window that is a grid already, whose
/// frame has no vertical scroll bar, for no items and for a selection outside them.
bool makeGrid(win::Window window, std::span<const PanelItem> items, int selection, ErrorChain* pChain);

/// Through kSetText, from any thread. False when it failed or the window is no grid.
bool setItemText(win::Window window, int index, std::string_view text);

/// The number of items, from any thread: they are read on the window's own. 0 for a window that is no
/// grid.
int itemCount(win::Window window);
std::string itemText(win::Window window, int index);

} // namespace lumaris::grid

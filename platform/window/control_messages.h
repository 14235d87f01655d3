// The requests behind the typed handles of controls.h. Only code that subclasses or wraps a control needs
// them.
#pragma once

#include "platform/window/message.h"

namespace lumaris::win {

/// The answer to msg::kQueryDialogCode: how a dialog's keyboard handling treats a control.
namespace dialog_code {
constexpr u32 kPushButton = 0x1;
constexpr u32 kDefault = 0x2;
constexpr u32 kCheckBox = 0x4;
constexpr u32 kRadioButton = 0x8;
constexpr u32 kEntry = 0x10;  ///< Its text is selected when Tab reaches it.
constexpr u32 kStatic = 0x20; ///< Its mnemonic leads to the next control.
} // namespace dialog_code

namespace msg {

// Any control
constexpr MessageId kQueryDialogCode = 0x900;
constexpr MessageId kMatchMnemonic = 0x901; ///< first: a character. Answers whether it is the mnemonic.

// Buttons
constexpr MessageId kSetDefault = 0x126; ///< first: bool
constexpr MessageId kClick = 0x910;      ///< first: whether by the pointer
constexpr MessageId kSetCheck = 0x911;   ///< first: bool
constexpr MessageId kQueryCheck = 0x912;

// Static controls
constexpr MessageId kSetIcon = 0x920;  ///< first: const Icon*
constexpr MessageId kSetImage = 0x921; ///< first: const Image*

// Text, in entry fields, combination boxes and multi-line fields
constexpr MessageId kSetLimit = 0x930;        ///< first: bytes
constexpr MessageId kSetSelection = 0x931;    ///< first: anchor; second: cursor
constexpr MessageId kSetFirstVisible = 0x932; ///< first: position
constexpr MessageId kQuerySelection = 0x933;  ///< first: TextSelection*
constexpr MessageId kCut = 0x934;
constexpr MessageId kCopy = 0x935;
constexpr MessageId kPaste = 0x936;
constexpr MessageId kClear = 0x937;
constexpr MessageId kQueryChanged = 0x938;
constexpr MessageId kSetChanged = 0x939; ///< first: bool

// Multi-line fields
constexpr MessageId kInsertText =
    0x940; ///< first: const std::string_view*; second: position, or -1 for the cursor
constexpr MessageId kDeleteText = 0x941; ///< first: position; second: count
constexpr MessageId kQueryLineCount = 0x942;
constexpr MessageId kQueryUndo = 0x943;
constexpr MessageId kUndo = 0x944;
constexpr MessageId kFindText = 0x945; ///< first: const std::string_view*; second: Case

// Lists and combination boxes. Answers that are an index have one added, so that 0 means none.
constexpr MessageId kInsertItem = 0x950; ///< first: position; second: const std::string_view*
constexpr MessageId kDeleteItem = 0x951; ///< first: index
constexpr MessageId kDeleteAllItems = 0x952;
constexpr MessageId kSelectItem = 0x953;        ///< first: index; second: bool
constexpr MessageId kQuerySelectedItem = 0x954; ///< first: the index after which to look
constexpr MessageId kQueryItemCount = 0x955;
constexpr MessageId kQueryItemText = 0x956;   ///< first: index; second: std::string*
constexpr MessageId kSetItemText = 0x957;     ///< first: index; second: const std::string_view*
constexpr MessageId kQueryItemHandle = 0x958; ///< first: index
constexpr MessageId kSetItemHandle = 0x959;   ///< first: index; second: handle
constexpr MessageId kFindItem = 0x95A;        ///< first: const std::string_view*; second: Case
constexpr MessageId kSetTopItem = 0x95B;      ///< first: index
constexpr MessageId kShowList = 0x95C;        ///< first: bool. Every opening and closing is this request.
constexpr MessageId kQueryListShowing = 0x95D;

// Scroll bars
constexpr MessageId kSetScrollRange = 0x960;    ///< first: minimum; second: maximum
constexpr MessageId kSetScrollPosition = 0x961; ///< first: position
constexpr MessageId kSetThumbSize = 0x962;      ///< first: visible; second: total
constexpr MessageId kQueryScroll = 0x963;       ///< first: ScrollState*

// Tables
constexpr MessageId kSetColumns = 0x970; ///< first: const std::vector<TableColumn>*
constexpr MessageId kAppendRows = 0x971; ///< first: const std::span<const RowKey>*, as in the next three
constexpr MessageId kRemoveRows = 0x972;
constexpr MessageId kRefreshRows = 0x973;
constexpr MessageId kSelectRows = 0x974;
constexpr MessageId kQueryRows =
    0x975; ///< first: std::vector<RowKey>*; second: whether only the selected ones
constexpr MessageId kQueryRowText = 0x976; ///< To the owner. first: the table's id; second: RowText*

} // namespace msg

} // namespace lumaris::win

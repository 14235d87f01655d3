// QORTTBL: the table window "WC_TABLE", in which the fax queue manager shows its lists. A title over rows
// under seven headings; each row is a text whose columns character 29 separates, and carries a 32-bit handle
// of its owner's. Style kManyRows lets any number of rows be selected, otherwise one.
//
// It takes the list requests of control_messages.h (insert, delete all, count, row handles, select, the next
// selected row) with indexes from 0: an answer of kNoRow means none, kNoMemory and kFailed a refused
// insertion. It tells its owner of every selection change (Notice::Selected) and of Enter by msg::kControl,
// also of a change that the owner asked for, before that request returns. Only the thread that made a table
// may use it.
#pragma once

#include "platform/kernel/types.h"
#include "platform/window/message.h"
#include "platform/window/window.h"

#include <string_view>

namespace lumaris::table {

inline constexpr std::string_view kClass = "WC_TABLE";
inline constexpr u32 kManyRows = 1;

/// The title is a static text child of the table window, the rows a win::Table child.
inline constexpr win::WindowId kTitleId = 1;
inline constexpr win::WindowId kRowsId = 2;

inline constexpr char kColumnSeparator = 29;
inline constexpr size_t kColumns = 7;

namespace msg {
/// first: const char* title; second: 16
constexpr win::MessageId kSetTitle = 4098;
/// first: const ColumnDescriptor*; second: their number
constexpr win::MessageId kSetColumns = 4100;
} // namespace msg

struct ColumnDescriptor {
    u16 usFirst = 16;
    char szHeading[64] = {}; ///< ended by NUL
    u16 usSecond = 16;
    u16 usReserved = 0;
};

inline constexpr i32 kNoRow = -1;
inline constexpr i32 kNoMemory = -2;
inline constexpr i32 kFailed = -3;
/// The position of an insertion at the end.
inline constexpr i32 kAtEnd = -1;

} // namespace lumaris::table

extern "C" {

/// Registers the class for the calling process. True on success, also again.
bool TblRegister();

} // extern "C"

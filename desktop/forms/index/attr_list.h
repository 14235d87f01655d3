// The attribute list dialog and its helpers. They belong to the dialog's thread.
#pragma once

#include "outside/desktop-common/types.h"
#include "platform/window/controls.h"

namespace lumaris::indexform {

namespace attrlist {

inline constexpr size_t kLongestList = 254;

enum : int { kSaved = 1, kUnchanged = 2, kFailed = 3 };

enum : u16 {
    kDialog = 6344,
    kList = 6347,
    kLeave = 6499,
    kSave = 6500,
    kUp = 6501,
    kDown = 6502,
};

enum : StringId {
    kDiscardHelp = 6005,
    kUnnamed = 6020,
    kDiscardCaption = 6030,
    kDiscard = 6031, ///< The list's name.
    kEmptyCaption = 6371,
    kEmptyNote = 6372,
    kEmptyInsert = 6373,
    kNotSaved = 6376,
    kName30 = 6378,
    kName5 = 6379,
    kName6 = 6380,
    kName11 = 6381,
    kOtherName = 6382,
    kTooLong = 6393,
    kCaption = 6395,

    kFnAskDiscard = 6078,
    kFnDialog = 6507,
    kFnInsertNames = 6509,
    kFnToText = 6510,
};

} // namespace attrlist

/// Appends the names of the attributes in the text, with their ids as handles. 0, 1 or the item manager's
/// code.
u16 InsertAttrNames(win::ListBox list, std::string_view text, int position, ErrorChain* chain);
/// 0, 1 for an item without an id, 4 for a text that would grow too long.
u16 AttrListToText(win::ListBox list, std::string& text, ErrorChain* chain);
/// True: leave without saving.
bool AskDiscardChanges(win::Window dialog, std::string_view name, ErrorChain* chain);
void SetTabStop(win::Window control, bool stop);

} // namespace lumaris::indexform

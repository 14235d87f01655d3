// QORTFOLD, the folder manager: files the items that are selected in a list window into folders, and takes
// them out. Its window belongs to the list's thread, and asks the list as list_owner.h says.
#pragma once

#include "outside/desktop-common/types.h"
#include "platform/window/window.h"

namespace lumaris {

/// Gives an invisible child of the list's client, or null. It answers the menu initialisation,
/// DOCWIN_QUERYSTATE and DOCWIN_CLOSE.
extern "C" win::Window FOLDERMGRINIT(win::Window owner, ErrorChain* pChain, u16 usUserNumber);

namespace folders {

inline constexpr const char* kModule = "QORTFOLD";
inline constexpr std::string_view kWindowClass = "Folder Manager";

inline constexpr win::MessageId kFindAndFile = 3552;
inline constexpr win::MessageId kFileIntoNewFolder = 3553;
/// first: `const ItemId*`, the folder that the list shows, valid until the operation has ended.
inline constexpr win::MessageId kRemoveFromFolder = 3554;

// The list-object library's notices about the list windows that show filed folders.
inline constexpr win::MessageId kListCreated = 7097;
inline constexpr win::MessageId kListFilled = 7098;
/// first: the AddRequest of folder_block.h, which the add worker frees.
inline constexpr win::MessageId kStartAdd = 7099;

} // namespace folders

} // namespace lumaris

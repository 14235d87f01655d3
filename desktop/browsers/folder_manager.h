// QORTFOLD, the folder manager: files the items that are selected in a list window into folders, and takes
// them out. Its window belongs to the list's thread, and asks the list as list_owner.h says.
#pragma once

#include "outside/desktop-common/types.h"
#include "outside/item-manager/item_id.h"
#include "platform/window/window.h"

namespace lumaris {

/// Gives an invisible child of the list's client, or null. It answers the menu initialisation,
/// DOCWIN_QUERYSTATE and DOCWIN_CLOSE.
extern "C" win::Window FOLDERMGRINIT(win::Window owner, ErrorChain* pChain, u16 usUserNumber);

/// What the list-window choice dialog offers, and what it chose.
struct ListChoice {
    win::Window window;                 ///< In: the folder manager's window. Out: the list window chosen.
    ItemId idFolder;                    ///< The folder that is to be shown, for the title.
    std::span<const win::Window> lists; ///< Their clients.
};

/// The answers of the choice dialog beside 0, for a failed start.
enum class ListChoiceAnswer : int { Chosen = 1, Cancelled = 2, NewList = 16601 };

extern "C" {
/// The select-folder dialog, with the folder manager's window as its data.
win::Answer SELECTFOLDERDLGPROC(const win::Message& message);
/// The list-window choice dialog, with a ListChoice as its data.
win::Answer FMSELECTLOWDLGPROC(const win::Message& message);
}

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

// What the folder manager's window, its dialog and its workers share. The block lives as long as its
// window or a worker that still uses it, whichever is longer.
#pragma once

#include "desktop/browsers/folder_manager.h"
#include "desktop/browsers/query_form.h"
#include "outside/list-window/list_owner.h"
#include "outside/selection/selection.h"

#include <memory>

namespace lumaris::folders {

using BlockPtr = std::shared_ptr<FolderManagerBlock>;

/// Window word 4 of the object window holds a BlockPtr of the heap.
inline constexpr unsigned kBlockWord = 4;

/// How much of an item's description the folder manager shows, and of a list window's title.
inline constexpr size_t kLongestDescription = 128;
inline constexpr size_t kLongestListTitle = 128;

inline BlockPtr blockOf(win::Window objectWindow)
{
    const auto* held = objectWindow.data<BlockPtr>(kBlockWord);
    return held ? *held : BlockPtr{};
}

/// Posted with kStartAdd; the add worker frees it.
struct AddRequest {
    win::Window objectWindow;
    win::Window owner;
    BlockPtr block;
    ErrorChain chain = 0;
    std::vector<ItemId> targets;
    bool fCreate = false; ///< Make a folder first; it becomes the first target.
    bool fShow = false;   ///< Show the targets in list windows afterwards.
};

/// Frees the request of a kStartAdd that its window did not live to take.
inline void dropAddRequest(const win::Message& message)
{
    delete message.first.as<AddRequest*>();
}

struct RemoveRequest {
    ErrorChain chain = 0;
    ItemId idFolder;
    win::Window objectWindow;
    BlockPtr block;
};

/// Claims the operation; the claim is not looked at, as a second operation is refused by the menu states.
inline void claimOperation(FolderManagerBlock& block)
{
    block.semOperation.request(0);
}

inline void endOperation(FolderManagerBlock& block)
{
    block.semOperation.clear();
}

/// The message box's error for a failed operation, by whether the operation made a folder.
StringId failureText(const FolderManagerBlock& block);

/// Runs on the object window's thread.
void startAdd(win::Window objectWindow, std::unique_ptr<AddRequest> request);
void fileIntoNewFolder(win::Window objectWindow, const BlockPtr& block);
void removeFromFolder(win::Window objectWindow, const BlockPtr& block, const ItemId* idFolder);
void deleteNewFolder(FolderManagerBlock& block, ErrorChain* chain);

/// Shows the targets of a finished add in list windows; runs on the add worker's thread.
void showFiledFolders(const AddRequest& request, const std::vector<ItemId>& selection);
win::Answer listCreated(win::Window objectWindow, FolderManagerBlock& block, const win::Message& message);
win::Answer listFilled(win::Window objectWindow, FolderManagerBlock& block, const win::Message& message);

/// The folder search with the manager's own query form, and that form's notices.
void findAndFile(win::Window objectWindow, FolderManagerBlock& block);
void queryNotice(win::Window objectWindow, FolderManagerBlock& block, const win::Message& message);

/// The select-folder dialog; runs the folders of a search's result, which the query form found.
void selectionReady(win::Window objectWindow, FolderManagerBlock& block, u16 code);
bool promptForFolders(win::Window objectWindow, FolderManagerBlock& block, const ItemId& idResult,
                      ErrorChain* chain);

} // namespace lumaris::folders

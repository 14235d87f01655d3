// QORTSEL: the folder lists of the select-folder dialog, and the record that it shares with the folder
// manager. A block belongs to its folder manager's window and that window's thread; the add and remove
// workers touch only the fields that say so.
#pragma once

#include "outside/desktop-common/types.h"
#include "outside/item-manager/records.h"
#include "platform/kernel/semaphore.h"
#include "platform/window/window.h"

#include <array>
#include <atomic>

namespace lumaris {

/// One folder of a search's result.
struct FolderEntry {
    ItemId id;
    u16 usGroup = 0;        ///< Its index in FolderManagerBlock::groups.
    bool fSelected = false; ///< A target of the filing; the dialog keeps it.
    std::string description;
};

/// The folders of one index class.
struct FolderGroup {
    oim::ClassId usClass = 0;
    std::string name;
    u16 usFolders = 0;
    u16 usSelected = 0; ///< How many of its folders are selected; the dialog keeps it.
};

struct HeaderColumn {
    std::string title;
    u16 usWidth = 0;
};

/// What a header window above a list shows.
struct HeaderRecord {
    u16 usLeadingWidth = 0;
    std::vector<HeaderColumn> columns;
};

/// What SelPrompt reads the folders from.
struct PromptRecord {
    oim::ItemHandle hOpenItem = 0; ///< The result item, open for reading.
    ItemId idResult;
};

/// A list window that the folder manager is opening, or null.
using ListSlots = std::array<win::Window, 32>;

struct FolderManagerBlock {
    win::Window objectWindow;
    win::Window groupList; ///< Of the select-folder dialog, while it runs.
    win::Window folderList;
    win::Window groupHeader;
    win::Window folderHeader;
    win::Window textControl;
    u32 selectionValue = 0;

    win::Window hwndQueryForm;
    oim::ClassId usItemClass = 0;
    /// Workers started and list windows being opened. Several threads change it.
    std::atomic<u16> usBusy = 0;
    ItemId idNewFolder;
    std::atomic<bool> fNewFolder = false;
    bool fQueryForm = false;
    bool fOpenFolder = false;
    oim::ItemHandle hOpenItem = 0;
    ItemId idResult;

    std::vector<FolderEntry> folders;
    std::vector<FolderGroup> groups;
    HeaderRecord groupHeaderRecord;
    HeaderRecord folderHeaderRecord;

    u16 usUserNumber = 0;
    // The layout's measures, which SelInit fills.
    u16 usMargin = 0;
    u16 usGap = 0;
    u16 usColumnGap = 0;
    u16 usLeadingWidth = 0;
    u16 usItemHeight = 0;

    ListSlots listWindows{};

    /// Held while a folder operation runs. Clearing it under a worker tells the worker to stop.
    kernel::RamSemaphore semOperation;
};

namespace selection {

/// Posted or sent to the object window when the tables are ready; first: 0 to run the dialog.
inline constexpr win::MessageId kSelectionReady = 7100;
inline constexpr std::string_view kHeaderClass = "FLD_HEADER";

namespace text {
enum : StringId {
    kGroupLine = 16420, ///< The class's name, how many of its folders are selected, and how many it has.
    kGroupColumn = 16421,
    kFolderColumn = 16422,
    kNoFolder = 16423,
};
} // namespace text

namespace fn {
enum : StringId { kPrompt = 16900 };
} // namespace fn

} // namespace selection

extern "C" {

void SelInit(FolderManagerBlock* pBlock);
/// The block in window word 0 of the window, or null.
FolderManagerBlock* SelQueryData(win::Window window);
/// Fills the tables from the result item and posts kSelectionReady. 1 after a failure, which it has told.
u16 SelPrompt(win::Window objectWindow, const PromptRecord* pPrompt, ErrorChain* pChain,
              win::MessageId notice, u16 reserved);
/// Fills the dialog's lists. Nonzero on success.
u16 SelQueryChoice(win::Window dialog, ErrorChain* pChain);
/// For the notices of the group list: the folder list shows the folders of the group selected now.
void SelControlNotify(win::Window dialog, ErrorChain* pChain);
/// The group lines show the counts of the table again.
void SelRefreshGroups(win::Window dialog);
/// 1: the selection has ended, so the lists are emptied and the tables freed. 0 does nothing.
void SelSetState(win::Window window, win::Window objectWindow, u16 flag);
void SelEnd(win::Window dialog, u16 reserved, u16 flag, ErrorChain* pChain);
win::Answer SelHeaderWndProc(const win::Message& message);

} // extern "C"

} // namespace lumaris

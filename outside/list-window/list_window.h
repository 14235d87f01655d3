// The insides of QORTLOBJ: one list window's state, which belongs to the list's own thread.
#pragma once

#include "desktop/common/document_window.h"
#include "desktop/common/item_scopes.h"
#include "outside/list-window/list_object.h"
#include "platform/window/all.h"

#include <memory>
#include <unordered_map>

namespace lumaris::lobj {

/// Posted to the list's client by the calls of list_object.h, after they have queued a Request for it.
inline constexpr win::MessageId kRequestQueued = win::msg::kUser + 300;
/// Posted by the list to itself while it fills.
inline constexpr win::MessageId kFillMore = win::msg::kUser + 302;
/// Posted by the worker of the pre-open hooks when they have run, so that the wait for them wakes.
inline constexpr win::MessageId kHooksDone = win::msg::kUser + 303;
/// Tries the open of List::openWhenIdle again.
inline constexpr u16 kOpenLaterTimer = 7;
inline constexpr std::chrono::milliseconds kOpenLaterDelay{250};
/// Tries a close that came while the item's windows were busy again, at the same pace, this many times
/// (ten seconds) before the list gives up and says so.
inline constexpr u16 kCloseLaterTimer = 8;
inline constexpr int kMostCloseTries = 40;
/// Tries a close of the item that came while its windows were busy again, in the same way.
inline constexpr u16 kCloseItemLaterTimer = 9;

/// Where the frame's last place is kept for each user: under the class of its client.
inline constexpr std::string_view kPlacementSection = "LISTWINDOW";
inline constexpr std::string_view kPlacementKey = kListWindowClass;

/// How much of an item's description the list shows, in its title and in a row.
inline constexpr size_t kLongestDescription = 60;

/// The notices of the lists that a folder's row opens.
inline constexpr win::MessageId kFolderListCreated = win::msg::kUser + 304;
inline constexpr win::MessageId kFolderListFilled = win::msg::kUser + 305;

/// The list's own menus and commands.
enum : u16 {
    kItemMenu = 5700,
    kOpenCommand = 5701,
    kIndexFormCommand = 5702,
    kNoteCommand = 5703,
    kDeleteNoteCommand = 5704,
    kSaveCommand = 5705,
    kCloseItemCommand = 5706,
    kNextItemCommand = 5707,
    kRefreshCommand = 5708,
    kCloseListCommand = 5709,
    kWindowMenu = 5710,
    kCascadeCommand = 5711,
    kTileCommand = 5712,
    kLastFixedWindowCommand = 5713,
    kHelpMenu = 5750,
    kKeysHelpCommand = 5751,
};

struct Request {
    enum class Kind { Open, End };

    Kind kind = Kind::Open;
    win::Window owner;
    win::MessageId notice = 0;
    ListRecord* record = nullptr;
    ItemId id;
    ListDisplay display = ListDisplay::ListOnly;
    bool openFirst = false;
};

struct Row {
    oim::ItemInfo info;
};

/// The entries of a document library that is loaded by name, or nulls while it is not built.
struct PartLibrary {
    PartCreator* create = nullptr;
    PartHook* preOpen = nullptr;
    PartHook* preFree = nullptr;
    PartHook* preClose = nullptr;

    explicit operator bool() const { return create != nullptr; }
};

/// The item that is open in the list, with its windows, which stay for the next item.
struct OpenItemState {
    ItemId id;
    OpenItem item;
    bool readOnly = false;
    std::unique_ptr<PartRecord> part;
    bool pendingViewer = false;
    bool pendingIndex = false;
    bool pendingNote = false;
    bool saving = false;
    bool hooksRunning = false;
};

struct List {
    win::Window frame;
    win::Window client;
    win::Table table;
    u16 userNumber = 0;

    ItemId shown;
    oim::ItemType shownType = oim::ItemType::Workbasket;
    std::unordered_map<win::RowKey, Row> rows;
    std::unordered_map<ItemId, win::RowKey> keys;
    win::RowKey nextKey = 1;

    oim::TocHandle toc = 0;
    std::unique_ptr<Request> fill; ///< Its notice is due when the fill ends or the list dies.
    bool openFirstWhenFilled = false;
    bool endApproved = false;

    win::Window viewer;
    /// The viewer's frame shows the item's key value while there is one, and otherwise the title that the
    /// viewer gave it: the last that it gave, and what the list put there since.
    std::string viewerTitle;
    std::string keyTitle;
    win::Window indexForm;
    win::Window note;
    win::Window processManager;
    win::Window folderManager;
    OpenItemState open;
    /// The part records of the items that were open. A document window may hold on to its last one, so
    /// they live as long as the windows.
    std::vector<std::unique_ptr<PartRecord>> retiredParts;
    std::unordered_map<oim::ClassId, std::string> classNames;
    std::unordered_map<oim::AttrId, std::string> attributeNames;
    u16 documentGroup = 0;
    u16 noteGroup = 0;
    bool reuseLists = false;
    int nesting = 0;              ///< Messages of the list that are being handled.
    bool ended = false;           ///< The client is destroyed, and the last handler deletes this.
    win::RowKey openWhenIdle = 0; ///< A row that the user opened while the item's windows were busy.
    int closeTries = 0;           ///< Nonzero while a close waits for the item's windows to be idle.
    ItemId closeItemWhenIdle;     ///< The item that the user closed while its windows were busy.
    int closeItemTries = 0;
};

List* listOf(win::Window client);

/// Adds rows for the items that the list does not show yet, at the end.
void addRows(List& list, std::span<const oim::ItemInfo> infos);
void removeRow(List& list, const ItemId& id);
void clearRows(List& list);
/// The cells of a row, from the item as it is now.
void rowText(List& list, win::RowText& text);
/// The first selected row, or 0.
win::RowKey selectedKey(const List& list);

/// Shows the request's item in the list; the request's notice comes when the fill ends.
void startFill(List& list, std::unique_ptr<Request> request);
/// One batch; the next comes by a posted message, so that the list answers meanwhile.
void fillBatch(List& list);
/// Ends the fill that runs, if one does, with this code in its notice.
void finishFill(List& list, u16 code);
/// Fills the list again with what it shows. A refresh notifies nobody.
void refresh(List& list);

win::MenuTemplate listMenu();
win::AcceleratorTable listKeys();
void initMenu(List& list, const win::Message& m);
void runCommand(List& list, const win::Message& m);

/// Hands the record back to its owner, and frees it if the owner dies before taking the notice.
void postNotice(win::Window owner, win::MessageId notice, u16 code, ListRecord* record);

/// Queues a request for the list with that client, and gives it back when the list is gone or ending.
std::unique_ptr<Request> queueRequest(win::Window client, std::unique_ptr<Request> request);
/// The list's next request, or null.
std::unique_ptr<Request> nextRequest(win::Window client);
/// Ends the list's queue: each request left there gets its notice with code 0, since the list has ended.
void closeRequests(win::Window client);
void openRequests(win::Window client);

PartLibrary viewerLibrary();
PartLibrary indexFormLibrary();
PartLibrary noteLibrary();

/// Opens the row's item in its windows; a folder opens another list.
void openRow(List& list, win::RowKey key, bool nextItem);
enum class CloseCheck { MayClose, Busy, Cancelled };

/// Asks for the save of a changed item.
CloseCheck checkClose(List& list);
inline bool closeCheck(List& list)
{
    return checkClose(list) == CloseCheck::MayClose;
}
/// Empties the windows of the open item and closes it.
void releaseItem(List& list);
/// Close item. One that finds the item's windows busy, as right after a save, waits for them as the list's
/// own close does. `retry` is the waiting close's own turn; it lapses when another item has been opened
/// since.
void closeItem(List& list, bool retry = false);
bool saveItem(List& list);
/// Files a document window's DOCWIN_OPENED or DOCWIN_REOPENED for the wait that expects it.
void takeResult(const win::Message& message);
/// The user asked to close one of the item's windows.
void closeRequested(List& list, PartKind kind);
/// Shows the open item's note, and makes the window for it first if need be; a new note begins empty.
void showNote(List& list);
/// Asks the note window to delete the note, and links the item to none once that is done.
void deleteNote(List& list);
/// The note window's outcome of a save or a delete: a new handle is written into the item at once.
void noteChanged(List& list, u32 hNote);
/// The part of the client where the document windows go.
win::Rect documentArea(const List& list);
void layout(List& list);

} // namespace lumaris::lobj

// QORTLOBJ's calls, the list's thread and its client window: the table of items, its menus, and the
// messages that the windows it owns send it.
#include "outside/list-window/list_window.h"

#include "desktop/browsers/folder_manager.h"
#include "desktop/browsers/note_window.h"
#include "desktop/common/window_tools.h"
#include "desktop/forms/index_form.h"
#include "desktop/viewer/viewer.h"
#include "desktop/wip/process_manager.h"
#include "outside/desktop-common/items.h"
#include "outside/desktop-common/profile.h"
#include "outside/desktop-common/resource_ids.h"
#include "outside/desktop-common/resources.h"
#include "outside/desktop-common/window_calls.h"
#include "outside/item-manager/item_manager.h"
#include "outside/list-window/icons.h"
#include "outside/list-window/list_menus.h"
#include "outside/list-window/list_owner.h"
#include "outside/list-window/mdi.h"
#include "platform/kernel/module.h"
#include "platform/kernel/text.h"
#include "platform/kernel/thread.h"

#include <atomic>

namespace lumaris {
namespace lobj {
namespace {

constexpr win::WindowId kTableId = 100;
constexpr u16 kRefused = 101;
/// Where the frame's last place is kept for each user: under the class of its client.
constexpr std::string_view kPlacementSection = "LISTWINDOW";
constexpr std::string_view kPlacementKey = kListWindowClass;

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

std::atomic<u16> gUserNumber = 0;

/// Loads a library by name once; its commands are greyed while it is missing.
win::Window createManager(const char* module, const char* entry, win::Window client, u16 userNumber)
{
    const auto loaded = kernel::Module::load(module);
    if (!loaded)
        return {};
    ErrorChain chain = 0;
    if (std::string_view{entry} == "WIPCREATEPROCESSMGR") {
        if (const auto create = loaded->entry<decltype(WIPCREATEPROCESSMGR)>(entry))
            return (*create)(client, userNumber, &chain);
    } else if (const auto create = loaded->entry<decltype(FOLDERMGRINIT)>(entry)) {
        return (*create)(client, &chain, userNumber);
    }
    return {};
}

win::MenuTemplate listMenu()
{
    using win::menuItem;
    using win::separator;
    using win::submenu;
    return {
        submenu(kItemMenu, "~Item",
                {menuItem(kOpenCommand, "~Open\tEnter"), menuItem(kNextItemCommand, "~Next item\tCtrl+N"),
                 separator(), menuItem(kIndexFormCommand, "Index ~form"), menuItem(kNoteCommand, "No~te"),
                 menuItem(kDeleteNoteCommand, "~Delete note"), separator(),
                 menuItem(kSaveCommand, "~Save\tCtrl+S"), menuItem(kCloseItemCommand, "~Close item"),
                 separator(), menuItem(kRefreshCommand, "~Refresh\tF5"),
                 menuItem(kCloseListCommand, "E~xit\tF3")}),
        submenu(listmenu::kProcessMenu, "~Process",
                {menuItem(listmenu::kForward, "~Forward..."), menuItem(listmenu::kPend, "~Pend..."),
                 menuItem(listmenu::kActivate, "~Activate"),
                 menuItem(listmenu::kSetPriority, "Set p~riority..."), separator(),
                 menuItem(listmenu::kCheckOut, "Check ~out"), menuItem(listmenu::kCheckIn, "Check ~in"),
                 separator(), menuItem(listmenu::kStartWorkflow, "~Start workflow..."),
                 menuItem(listmenu::kChangeWorkflow, "C~hange workflow..."),
                 menuItem(listmenu::kRemoveFromWorkflow, "Remove from ~workflow"),
                 menuItem(listmenu::kCompleteWorkflow, "Co~mplete workflow"), separator(),
                 menuItem(listmenu::kActivityLog, "Activity ~log")}),
        submenu(listmenu::kFolderMenu, "F~older",
                {menuItem(listmenu::kAddToFolder, "~Add to folder..."),
                 menuItem(listmenu::kAddToNewFolder, "Add to ~new folder..."),
                 menuItem(listmenu::kRemoveFromFolder, "~Remove from folder"),
                 menuItem(listmenu::kRemoveFromWorkbasket, "Remove from ~workbasket")}),
        submenu(listmenu::kOptionsMenu, "Op~tions",
                {menuItem(listmenu::kRememberValues, "~Remember values"),
                 menuItem(listmenu::kEditAttributeList, "~Attribute list..."),
                 menuItem(listmenu::kSaveLogPlacement, "~Save activity log placement"),
                 {.id = listmenu::kReuseLists, .text = "Re~use list windows"}}),
        submenu(kWindowMenu, "~Window",
                {menuItem(kCascadeCommand, "~Cascade"), menuItem(kTileCommand, "~Tile"),
                 separator(kLastFixedWindowCommand)}),
        submenu(kHelpMenu, "~Help", {menuItem(kKeysHelpCommand, "~Keys help")}),
    };
}

win::AcceleratorTable listKeys()
{
    return {
        {win::KeyEvent::of('n', win::key::kCtrl), kNextItemCommand},
        {win::KeyEvent::of('s', win::key::kCtrl), kSaveCommand},
        {win::KeyEvent::of(win::Key::F5), kRefreshCommand},
        {win::KeyEvent::of(win::Key::F3), kCloseListCommand},
    };
}

void finishFill(List& list, u16 code)
{
    if (list.toc) {
        oim::Reply{}.call(OIMCLOSETOC, list.toc);
        list.toc = 0;
    }
    std::unique_ptr<Request> request = std::move(list.fill);
    if (!request)
        return;
    request->record->code = code;
    postNotice(request->owner, request->notice, code, request->record);
    if (code == 0 && list.openFirstWhenFilled && list.table.count() > 0) {
        list.openFirstWhenFilled = false;
        openRow(list, list.table.rows().front(), false);
    }
}

/// One batch; the next comes by a posted message, so that the list answers meanwhile.
void fillBatch(List& list)
{
    if (!list.fill)
        return;
    oim::Reply reply;
    const Code code = reply.call(OIMGETTOC, list.shown, &list.toc, oim::Filter{});
    if (code == Code::EndOfContents)
        return finishFill(list, 0);
    if (code != Code::Ok) {
        list.fill->record->chain = reply.logEntry();
        return finishFill(list, static_cast<u16>(std::max<u16>(toNumber(code), kFirstListFailure)));
    }
    addRows(list, reply.list<oim::ItemInfo>());
    if (list.table.count() > 0 && list.table.selectedRows().empty()) {
        const win::RowKey first = list.table.rows().front();
        list.table.select({&first, 1});
    }
    list.client.post(kFillMore);
}

void startFill(List& list, std::unique_ptr<Request> request)
{
    finishFill(list, 0);
    list.shown = request->id;
    list.fill = std::move(request);
    list.openFirstWhenFilled = list.fill->display == ListDisplay::OpenFirstDocument || list.fill->openFirst;

    oim::Reply type;
    if (type.call(OIMGETITEMTYPE, list.shown) != Code::Ok) {
        list.fill->record->chain = type.logEntry();
        return finishFill(list, static_cast<u16>(std::max<u16>(toNumber(type.code()), kFirstListFailure)));
    }
    list.shownType = static_cast<oim::ItemType>(type.aux());
    std::string title;
    LibItemDescription(list.shown, 60, title, nullptr);
    list.frame.setText(title.empty() ? "Items" : title);
    clearRows(list);

    if (!list.frame.isVisible()) {
        if (!LibRestorePlacement(list.userNumber, kPlacementSection, kPlacementKey, list.frame, nullptr))
            list.frame.place(win::Rect{80, 60, 900, 560}, win::place::kMove | win::place::kSize);
        list.frame.place(win::Placement{win::place::kShow | win::place::kActivate});
        list.table.setFocus();
    }
    if (list.shownType == oim::ItemType::Document) {
        oim::Reply info;
        if (info.call(OIMGETITEMINFO, list.shown) == Code::Ok)
            addRows(list, {info.as<oim::ItemInfo>(), 1});
        list.openFirstWhenFilled = true;
        return finishFill(list, 0);
    }
    fillBatch(list);
}

void endRequest(List& list, std::unique_ptr<Request> request)
{
    const bool mayClose = closeCheck(list);
    request->record->list = list.client;
    request->record->code = mayClose ? 0 : kRefused;
    list.endApproved = mayClose;
    postNotice(request->owner, request->notice, request->record->code, request->record);
}

/// The managers are asked too; a busy one stops the close unless the user lets it stop its work.
bool managersMayClose(List& list)
{
    for (const win::Window manager : {list.processManager, list.folderManager}) {
        if (!manager.alive() || queryState(manager) != WindowState::Busy)
            continue;
        win::BoxSpec box{
            .owner = list.client,
            .title = "Lumaris",
            .text = "Some work on the selected items is still under way. Stop it and close the list?",
            .style = win::box::kYesNo | win::box::kQuestion};
        if (win::messageBox(box) != win::BoxAnswer::Yes)
            return false;
    }
    return true;
}

/// A close that finds the item's windows busy waits for them, once however often it is asked for.
/// `retry` is the waiting close's own turn.
void closeList(List& list, bool retry = false)
{
    if (list.closeTries != 0 && !retry)
        return;
    if (!list.endApproved) {
        const CloseCheck check = checkClose(list);
        if (check == CloseCheck::Busy) {
            if (list.closeTries < kMostCloseTries) {
                ++list.closeTries;
                list.client.startTimer(kCloseLaterTimer, kOpenLaterDelay);
                return;
            }
            list.closeTries = 0;
            win::messageBox({.owner = list.client,
                             .title = "Lumaris",
                             .text = "The open item is still busy, so the list stays open. Close it again "
                                     "in a moment.",
                             .style = win::box::kInformation});
            return;
        }
        list.closeTries = 0;
        if (check == CloseCheck::Cancelled || !managersMayClose(list))
            return;
    }
    list.closeTries = 0;
    releaseItem(list);
    for (const win::Window manager : {list.processManager, list.folderManager})
        if (manager.alive())
            sendClose(manager, CloseKind::Destroy);
    LibSaveWindowState(list.client);
    LibSavePlacement(list.userNumber, kPlacementSection, kPlacementKey, list.frame, nullptr);
    LibHelpDetach(list.frame, nullptr);
    list.frame.destroy();
}

win::RowKey selectedKey(const List& list)
{
    const auto selected = list.table.selectedRows();
    return selected.empty() ? 0 : selected.front();
}

void refresh(List& list)
{
    if (list.fill || list.shown.empty())
        return;
    auto request = std::make_unique<Request>();
    request->id = list.shown;
    // A refresh that nobody asked for notifies nobody.
    static ListRecord unused;
    request->record = &unused;
    startFill(list, std::move(request));
}

void initMenu(List& list, const win::Message& m)
{
    const win::Menu menu = win::Frame{list.frame}.menu();
    const bool haveRow = selectedKey(list) != 0;
    const bool itemOpen = static_cast<bool>(list.open.item);
    menu.enableItem(kOpenCommand, haveRow && static_cast<bool>(viewerLibrary()));
    menu.enableItem(kNextItemCommand, list.table.count() > 0 && static_cast<bool>(viewerLibrary()));
    menu.enableItem(kIndexFormCommand, itemOpen && list.indexForm.alive());
    menu.enableItem(kNoteCommand, itemOpen && static_cast<bool>(noteLibrary()));
    menu.enableItem(kDeleteNoteCommand,
                    itemOpen && list.note.alive() && list.open.part && list.open.part->hNote);
    menu.enableItem(kSaveCommand, itemOpen && !list.open.readOnly);
    menu.enableItem(kCloseItemCommand, itemOpen);
    menu.checkItem(listmenu::kReuseLists, list.reuseLists);
    const u16 pulldown = m.first.low();
    if (pulldown == kWindowMenu)
        MDIREFRESHWINDOWMENU(list.client);
    for (const u16 id :
         {listmenu::kForward, listmenu::kPend, listmenu::kActivate, listmenu::kSetPriority,
          listmenu::kCheckOut, listmenu::kCheckIn, listmenu::kStartWorkflow, listmenu::kChangeWorkflow,
          listmenu::kRemoveFromWorkflow, listmenu::kCompleteWorkflow, listmenu::kActivityLog,
          listmenu::kRemoveFromWorkbasket, listmenu::kSaveLogPlacement})
        menu.enableItem(id, list.processManager.alive());
    for (const u16 id : {listmenu::kAddToFolder, listmenu::kAddToNewFolder, listmenu::kRemoveFromFolder})
        menu.enableItem(id, list.folderManager.alive());
    for (const u16 id : {listmenu::kRememberValues, listmenu::kEditAttributeList})
        menu.enableItem(id, list.indexForm.alive());
    if (pulldown == listmenu::kProcessMenu)
        list.processManager.send(m);
    if (pulldown == listmenu::kFolderMenu) {
        list.processManager.send(m);
        list.folderManager.send(m);
    }
    if (pulldown == listmenu::kOptionsMenu)
        list.indexForm.send(m);
    for (const auto& [window, menuId] :
         {std::pair{list.viewer, viewer::kMenu}, std::pair{list.indexForm, indexform::kMenu}})
        if (pulldown == menuId && window.alive())
            window.send(m);
}

void command(List& list, const win::Message& m)
{
    const u16 id = win::CommandEvent::from(m).id;
    switch (id) {
    case kOpenCommand:
        if (const win::RowKey key = selectedKey(list))
            openRow(list, key, false);
        return;
    case kNextItemCommand: {
        const auto rows = list.table.rows();
        if (rows.empty())
            return;
        auto at = std::ranges::find(rows, selectedKey(list));
        const win::RowKey next = at == rows.end() || ++at == rows.end() ? rows.front() : *at;
        list.table.select({&next, 1});
        openRow(list, next, true);
        return;
    }
    case kSaveCommand:
        saveItem(list);
        return;
    case kCloseItemCommand:
        if (closeCheck(list))
            releaseItem(list);
        return;
    case kNoteCommand:
        showNote(list);
        return;
    case kDeleteNoteCommand:
        deleteNote(list);
        return;
    case kIndexFormCommand:
        if (list.indexForm.alive())
            if (const win::Window session{list.indexForm.send(indexform::kQuerySession).value()})
                bringForward(win::Frame::around(session));
        return;
    case kRefreshCommand:
        refresh(list);
        return;
    case kCloseListCommand:
        list.client.post(win::msg::kClose);
        return;
    case kCascadeCommand:
        MDIARRANGEWINDOWS(list.client, Arrangement::Cascade);
        return;
    case kTileCommand:
        MDIARRANGEWINDOWS(list.client, Arrangement::Tile);
        return;
    case kKeysHelpCommand:
        showHelp(list.client, shared::kListKeysHelp);
        return;
    case listmenu::kReuseLists:
        list.reuseLists = !list.reuseLists;
        return;
    case listmenu::kSaveLogPlacement:
        list.processManager.send(m);
        return;
    case listmenu::kRememberValues:
    case listmenu::kEditAttributeList:
        list.indexForm.send(m);
        return;
    case listmenu::kAddToFolder:
        list.folderManager.post(folders::kFindAndFile);
        return;
    case listmenu::kAddToNewFolder:
        list.folderManager.post(folders::kFileIntoNewFolder);
        return;
    case listmenu::kRemoveFromFolder:
        list.folderManager.post(folders::kRemoveFromFolder, &list.shown);
        return;
    default:
        break;
    }
    if (id >= listmenu::kCheckIn && id <= listmenu::kActivityLogIfAvailable) {
        list.processManager.post(id, m.first, m.second);
        return;
    }
    if (id > kLastFixedWindowCommand && id <= kLastFixedWindowCommand + kMostWindowEntries) {
        MDISELECTCHILDWIN(list.client, id);
        return;
    }
    // The document windows' own pull-downs.
    if (id >= viewer::kFirstCommand && id <= viewer::kLastCommand)
        list.viewer.post(m);
    else if (id >= indexform::kFirstCommand && id <= indexform::kLastCommand)
        list.indexForm.post(m);
    else if (id >= note::kFirstCommand && id <= note::kLastCommand)
        list.note.post(m);
}

void itemResults(List& list, const win::Message& m)
{
    for (const ItemResultEntry& entry : takeItemResults(m)) {
        switch (entry.code) {
        case ItemResult::RemovedFromFolder:
        case ItemResult::Left:
            if (!(list.open.item && list.open.id == entry.id))
                removeRow(list, entry.id);
            break;
        case ItemResult::AddedToFolder:
            if (!list.keys.contains(entry.id)) {
                oim::Reply info;
                if (info.call(OIMGETITEMINFO, entry.id) == Code::Ok)
                    addRows(list, {info.as<oim::ItemInfo>(), 1});
            }
            break;
        default:
            if (const auto found = list.keys.find(entry.id); found != list.keys.end()) {
                oim::Reply info;
                if (info.call(OIMGETITEMINFO, entry.id) == Code::Ok)
                    list.rows[found->second].info = *info.as<oim::ItemInfo>();
                list.table.refresh({&found->second, 1});
            }
            break;
        }
    }
}

std::optional<win::Answer> ownerMessage(List& list, const win::Message& m)
{
    switch (m.id) {
    case listmsg::kQuerySelection: {
        std::vector<ItemId> ids;
        for (const win::RowKey key : list.table.selectedRows())
            ids.push_back(list.rows[key].info.id);
        return answerSelection(m, std::move(ids));
    }
    case listmsg::kQueryContainer: {
        auto* record = m.first.as<ContainerRecord*>();
        record->id = list.shown;
        record->fIsFolder = list.shownType == oim::ItemType::Folder ? 1 : 0;
        return 0;
    }
    case listmsg::kQueryShownId:
        m.first.as<ListRecord*>()->id = list.shown;
        m.first.as<ListRecord*>()->code = 0;
        return 0;
    case DOCWIN_QUERYTYPE:
        return toNumber(OwnerType::Panel);
    case listmsg::kQueryWorkbasket:
        return list.shownType == oim::ItemType::Workbasket && !list.shown.empty() ? &list.shown : nullptr;
    case listmsg::kItemResults:
        itemResults(list, m);
        return 0;
    case listmsg::kDescribeItem: {
        auto* description = m.first.as<ItemDescription*>();
        const auto found = list.keys.find(description->id);
        if (found == list.keys.end())
            return 0;
        win::RowText text{.row = found->second};
        rowText(list, text);
        copyText(description->text, text.cells.empty() ? "" : text.cells.front());
        return 1;
    }
    case listmsg::kQueryStorageGroup:
        return m.first.as<GroupOf>() == GroupOf::Note ? list.noteGroup : list.documentGroup;
    case listmsg::kSetStorageGroup:
        (m.first.as<GroupOf>() == GroupOf::Note ? list.noteGroup : list.documentGroup) = m.second.low();
        return 0;
    case listmsg::kQueryExitRecord:
        if (list.indexForm.alive() && list.open.item && list.open.id == *m.second.as<const ItemId*>())
            return list.indexForm.send(m);
        return 0;
    case listmsg::kCheckAvailability:
        return AvailabilityCheck::kAskUser;
    case listmsg::kQueryRights: {
        auto* rights = m.first.as<UserRights*>();
        const profile::Path section = profile::userSection(list.userNumber);
        rights->fileRoom = profile::readNumber(section, profile::Name::FileRoomRight).value_or(0);
        rights->workbaskets = profile::readNumber(section, profile::Name::WorkbasketRight).value_or(0);
        return 0;
    }
    case listmsg::kKeyValueChanged:
        if (list.viewer.alive() && m.first)
            win::Frame::around(list.viewer).setText(m.first.as<const char*>());
        return 0;
    case viewer::kPagesRenumbered:
    case listmsg::kErrorsWindowHidden:
    case listmsg::kClassChanged:
    case listmsg::kQueryKeysHelpMode:
        return 0;
    default:
        return std::nullopt;
    }
}

win::Answer create(const win::Message& m)
{
    auto* list = new List;
    list->client = m.window;
    list->frame = m.window.parent();
    list->userNumber = gUserNumber;
    openRequests(m.window);
    m.window.setWord(0, list);
    list->table = win::createControl<win::Table>(
        {.parent = m.window, .id = kTableId, .style = win::style::kVisible | win::style::kTabStop});
    list->table.setColumns({{"Item", 22},
                            {"Class", 12},
                            {"Values", 34},
                            {"Received", 10},
                            {"Priority", 7, true},
                            {"State", 10},
                            {"Checked out by", 10}});
    ErrorChain chain = 0;
    MDIPARENTINIT(m.window, kWindowMenu, kLastFixedWindowCommand, &chain);
    list->processManager = createManager(wip::kModule, "WIPCREATEPROCESSMGR", m.window, list->userNumber);
    list->folderManager = createManager(folders::kModule, "FOLDERMGRINIT", m.window, list->userNumber);
    win::Frame{list->frame}.addAccelerators(listKeys());
    return 0;
}

void destroyed(List& list)
{
    list.ended = true;
    list.openFirstWhenFilled = false;
    closeRequests(list.client);
    finishFill(list, 0);
    releaseItem(list);
    // The windows go before the list's record of them, since their part records must outlive them.
    for (const win::Window window :
         {list.viewer, list.note, list.indexForm, list.processManager, list.folderManager})
        if (window.alive())
            win::Frame{window.parent()}.client() == window ? window.parent().destroy() : window.destroy();
    MDIPARENTDESTROY(list.client);
    list.client.setWord(0, nullptr);
    win::postQuit();
}

/// Keeps the list while one of its messages is handled: a nested loop, such as the wait for a window's
/// result or a message box, may see the list destroyed under it.
class Handling {
public:
    explicit Handling(List& list) : list_(list) { ++list_.nesting; }
    Handling(const Handling&) = delete;
    Handling& operator=(const Handling&) = delete;
    ~Handling()
    {
        if (--list_.nesting == 0 && list_.ended)
            delete &list_;
    }

private:
    List& list_;
};

void timerFired(List& list, u16 id)
{
    if (id == kOpenLaterTimer) {
        list.client.stopTimer(kOpenLaterTimer);
        if (const win::RowKey key = std::exchange(list.openWhenIdle, 0))
            openRow(list, key, false);
    } else if (id == kCloseLaterTimer) {
        list.client.stopTimer(kCloseLaterTimer);
        closeList(list, true);
    }
}

void controlNotice(List& list, const win::ControlEvent& event)
{
    if (event.id == kTableId && event.notice == win::Notice::Enter)
        if (const win::RowKey key = selectedKey(list))
            openRow(list, key, false);
}

void takeRequest(List& list)
{
    std::unique_ptr<Request> request = nextRequest(list.client);
    if (!request)
        return;
    if (request->kind == Request::Kind::Open)
        startFill(list, std::move(request));
    else
        endRequest(list, std::move(request));
}

/// A folder's row opened another list; it is filled with the folder once it stands.
void folderListCreated(const win::Message& m)
{
    ListNotice notice = ListNotice::take(m);
    ListRecord* record = notice.record.get();
    if (notice.code == 0 && LobjOpen(m.window, record->list, record->id, ListDisplay::ListOnly, false,
                                     kFolderListFilled, record) == 0)
        notice.record.release();
}

win::Answer clientProc(const win::Message& m)
{
    if (m.id == win::msg::kCreate)
        return create(m);
    List* list = listOf(m.window);
    if (!list)
        return win::defaultProc(m);
    const Handling handling{*list};
    switch (m.id) {
    case win::msg::kDestroy:
        destroyed(*list);
        return 0;
    case win::msg::kSize:
        layout(*list);
        return 0;
    case win::msg::kTimer:
        timerFired(*list, m.first.low());
        return 0;
    case win::msg::kPaint: {
        auto painter = win::Painter::beginPaint(m.window);
        painter.fill(painter.area(), win::systemColor(win::SystemColor::Workspace));
        return 0;
    }
    case win::msg::kActivate:
        if (win::ActivateEvent::from(m).active && !list->open.item)
            list->table.setFocus();
        return win::defaultProc(m);
    case win::msg::kControl:
        controlNotice(*list, win::ControlEvent::from(m));
        return 0;
    case win::msg::kQueryRowText:
        rowText(*list, *m.second.as<win::RowText*>());
        return 0;
    case win::msg::kCommand:
        command(*list, m);
        return 0;
    case win::msg::kInitMenu:
        initMenu(*list, m);
        return 0;
    case win::msg::kClose:
        closeList(*list);
        return 0;
    case kMdiQueryArea:
        *m.first.as<win::Rect*>() = documentArea(*list);
        return 0;
    case kRequestQueued:
        takeRequest(*list);
        return 0;
    case kFillMore:
        fillBatch(*list);
        return 0;
    case win::msg::kQueryKeysHelp:
        return shared::kListKeysHelp;
    case DOCWIN_OPENED:
    case DOCWIN_REOPENED:
    case note::kDeleted:
        takeResult(m);
        return 0;
    case DOCWIN_CLOSEREQUEST:
        closeRequested(*list, m.first.as<PartKind>());
        return 0;
    case kFolderListCreated:
        folderListCreated(m);
        return 0;
    case kHooksDone:
        return 0;
    case kFolderListFilled:
        ListNotice::take(m);
        return 0;
    default:
        break;
    }
    if (const auto answer = ownerMessage(*list, m))
        return *answer;
    return win::defaultProc(m);
}

void listThread(win::Window owner, win::MessageId notice, ListRecord* record)
{
    const win::AnchorBlock anchor;
    const win::MessageQueue queue;
    win::registerClass(kListWindowClass, {clientProc, win::style::kSizeRedraw, 4});
    const win::Frame frame = win::createFrame({
        .flags = win::frame::kStandard,
        .title = "Items",
        .clientClass = kListWindowClass,
        .resources = &desktopResources(),
    });
    if (frame) {
        win::Frame{frame}.menu();
        for (const win::MenuItem& item : listMenu())
            frame.menu().insert(item);
        frame.setIcon(desktopResources().icon(kDocumentRowIcon));
    }
    record->list = frame ? frame.client() : win::Window{};
    record->code = frame ? 0 : kRefused;
    postNotice(owner, notice, record->code, record);
    if (!frame)
        return;
    // Help for the list and for the windows inside it: the viewer, the forms and their dialogs.
    LibHelpAttach(frame, nullptr);
    win::runMessageLoop();
}

} // namespace

void postNotice(win::Window owner, win::MessageId notice, u16 code, ListRecord* record)
{
    owner.post({{}, notice, code, record}, [](const win::Message& m) { ListNotice::take(m); });
}

List* listOf(win::Window client)
{
    return client.className() == kListWindowClass ? client.data<List>(0) : nullptr;
}

} // namespace lobj

u16 LobjInit(u16 usUserNumber, ErrorChain*)
{
    lobj::gUserNumber = usUserNumber;
    return 0;
}

u16 LobjCreate(win::Window owner, u16 usUserNumber, win::MessageId notice, ListRecord* pRecord)
{
    if (!pRecord || !owner.alive())
        return lobj::kRefused;
    if (usUserNumber)
        lobj::gUserNumber = usUserNumber;
    const auto started = kernel::startDetachedThread([=] { lobj::listThread(owner, notice, pRecord); });
    return started ? 0 : lobj::kRefused;
}

u16 LobjOpen(win::Window owner, win::Window list, const ItemId& id, ListDisplay display, bool openFirst,
             win::MessageId notice, ListRecord* pRecord)
{
    if (!pRecord || !list.alive() || list.className() != kListWindowClass)
        return lobj::kRefused;
    pRecord->id = id;
    auto request = std::make_unique<lobj::Request>(
        lobj::Request{lobj::Request::Kind::Open, owner, notice, pRecord, id, display, openFirst});
    return lobj::queueRequest(list, std::move(request)) ? lobj::kRefused : 0;
}

u16 LobjNotifyEnd(win::Window owner, win::Window frame, win::MessageId notice, ListRecord* pRecord)
{
    const win::Window client = win::Frame{frame}.client();
    if (!pRecord || !client.alive() || client.className() != kListWindowClass)
        return lobj::kRefused;
    auto request =
        std::make_unique<lobj::Request>(lobj::Request{lobj::Request::Kind::End, owner, notice, pRecord});
    return lobj::queueRequest(client, std::move(request)) ? lobj::kRefused : 0;
}

u16 LobjRelease(win::Window, u16)
{
    return 0;
}

} // namespace lumaris

// QORTLOBJ's calls, the list's thread and its client window: the window's life, its close, and the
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

// Runs each list window on a thread of its own. LobjCreate starts that thread, while LobjOpen and
// LobjNotifyEnd queue a Request that the thread takes up at kRequestQueued, either to start a fill
// or to run the close check. clientProc receives the client's messages and passes them to the
// helpers here, and those from owned windows to ownerMessage. The List hangs on the client's
// window word from create() to destroyed(), and is deleted when the last handler on the stack
// returns. Callers' threads reach a list only through its queue and messages, so the List itself
// needs no lock.
constexpr win::WindowId kTableId = 100;
// Lies above kFirstListFailure, so callers read it as a failure. It serves both as a call's
// refusal, which no notice follows, and as the code inside a notice.
constexpr u16 kRefused = 101;

// Callers' threads write it and each list's thread reads it in create(), hence the atomic. A list
// then keeps its own copy, so a later change does not reach it.
std::atomic<u16> gUserNumber = 0;

/// Loads a library by name once; its commands are greyed while it is missing.
win::Window createManager(const char* module, const char* entry, win::Window client, u16 userNumber)
{
    const auto loaded = kernel::Module::load(module);
    if (!loaded)
        return {};
    ErrorChain chain = 0;
    // The two entries take the user number and the error chain in opposite order, so the name
    // decides which signature the entry is cast to.
    if (std::string_view{entry} == "WIPCREATEPROCESSMGR") {
        if (const auto create = loaded->entry<decltype(WIPCREATEPROCESSMGR)>(entry))
            return (*create)(client, userNumber, &chain);
    } else if (const auto create = loaded->entry<decltype(FOLDERMGRINIT)>(entry)) {
        return (*create)(client, &chain, userNumber);
    }
    // An empty window stands for a missing library or entry. The code here tests a manager with
    // alive() before using it.
    return {};
}

// Answers an End request in one turn. Unlike closeList it does not wait for busy windows: Busy and
// Cancelled both come back as kRefused.
void endRequest(List& list, std::unique_ptr<Request> request)
{
    const bool mayClose = closeCheck(list);
    request->record->list = list.client;
    request->record->code = mayClose ? 0 : kRefused;
    // Set before the notice goes out, because the owner may send the close as soon as it has it. A
    // refused check also withdraws an approval given earlier.
    list.endApproved = mayClose;
    postNotice(request->owner, request->notice, request->record->code, request->record);
}

/// The managers are asked too; a busy one stops the close unless the user lets it stop its work.
bool managersMayClose(List& list)
{
    for (const win::Window manager : {list.processManager, list.folderManager}) {
        // Only a manager that is alive and busy raises the question, so two busy ones ask twice,
        // and the first answer other than Yes keeps the list open.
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
    // A nonzero count means that a timer is already waiting to try again, so further close
    // messages are dropped and only the timer's own call passes.
    if (list.closeTries != 0 && !retry)
        return;
    if (!list.endApproved) {
        const CloseCheck check = checkClose(list);
        if (check == CloseCheck::Busy) {
            // The first busy check raises the count from 0 to 1 and starts the timer. After 40
            // waits of 250 ms the count is 40, the test fails, and the user is told after about
            // ten seconds.
            if (list.closeTries < kMostCloseTries) {
                ++list.closeTries;
                list.client.startTimer(kCloseLaterTimer, kOpenLaterDelay);
                return;
            }
            // Without this reset the guard at the top would drop the user's next close.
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
    // The placement is saved while the frame still stands, so the saves come before destroy().
    releaseItem(list);
    for (const win::Window manager : {list.processManager, list.folderManager})
        if (manager.alive())
            sendClose(manager, CloseKind::Destroy);
    LibSaveWindowState(list.client);
    LibSavePlacement(list.userNumber, kPlacementSection, kPlacementKey, list.frame, nullptr);
    LibHelpDetach(list.frame, nullptr);
    // This brings kDestroy to clientProc while closeList is still running. The List survives until
    // the outermost Handling is gone.
    list.frame.destroy();
}

void itemResults(List& list, const win::Message& m)
{
    // The loop runs over a copy; the message's segment is already freed by then, so the message
    // must not be taken a second time.
    for (const ItemResultEntry& entry : takeItemResults(m)) {
        switch (entry.code) {
        case ItemResult::RemovedFromFolder:
        case ItemResult::Left:
            // The open item keeps its row even when it has left the container.
            if (!(list.open.item && list.open.id == entry.id))
                removeRow(list, entry.id);
            break;
        case ItemResult::AddedToFolder:
            // An item that is already listed is skipped, so a repeated result adds no second row.
            if (!list.keys.contains(entry.id)) {
                oim::Reply info;
                if (info.call(OIMGETITEMINFO, entry.id) == Code::Ok)
                    addRows(list, {info.as<oim::ItemInfo>(), 1});
            }
            break;
        default:
            if (const auto found = list.keys.find(entry.id); found != list.keys.end()) {
                oim::Reply info;
                // If the query fails, the row keeps its old data and is merely repainted.
                if (info.call(OIMGETITEMINFO, entry.id) == Code::Ok)
                    list.rows[found->second].info = *info.as<oim::ItemInfo>();
                list.table.refresh({&found->second, 1});
            }
            break;
        }
    }
}

/// An emptied key value gives the frame back the viewer's own title rather than none.
void showKeyValue(List& list, std::string_view value)
{
    const win::Frame frame = win::Frame::around(list.viewer);
    // A frame text other than the one last put there must come from the viewer, so it is kept.
    // With the title "Letter", the value "4711" stores "Letter" and shows "4711"; the value "4712"
    // then leaves the stored title alone, and an empty value brings "Letter" back.
    if (std::string shown = frame.text(); shown != list.keyTitle)
        list.viewerTitle = std::move(shown);
    list.keyTitle = value.empty() ? list.viewerTitle : std::string{value};
    frame.setText(list.keyTitle);
}

// Nothing means that the message is not one of these and goes to the default procedure; an answer
// of 0 is a real answer and stops there.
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
        // The answer points into the List, so it holds only while the list shows the same
        // workbasket.
        return list.shownType == oim::ItemType::Workbasket && !list.shown.empty() ? &list.shown : nullptr;
    case listmsg::kItemResults:
        itemResults(list, m);
        return 0;
    case listmsg::kDescribeItem: {
        auto* description = m.first.as<ItemDescription*>();
        const auto found = list.keys.find(description->id);
        // An unknown item answers 0 and leaves the text as it was.
        if (found == list.keys.end())
            return 0;
        win::RowText text{.row = found->second};
        rowText(list, text);
        // The first cell belongs to the Item column, the first that create() sets up.
        copyText(description->text, text.cells.empty() ? "" : text.cells.front());
        return 1;
    }
    case listmsg::kQueryStorageGroup:
        return m.first.as<GroupOf>() == GroupOf::Note ? list.noteGroup : list.documentGroup;
    case listmsg::kSetStorageGroup:
        (m.first.as<GroupOf>() == GroupOf::Note ? list.noteGroup : list.documentGroup) = m.second.low();
        return 0;
    case listmsg::kQueryExitRecord:
        // The message is passed on unchanged, so the index form stores its record directly through
        // the asker's pointer.
        if (list.indexForm.alive() && list.open.item && list.open.id == *m.second.as<const ItemId*>())
            return list.indexForm.send(m);
        return 0;
    case listmsg::kCheckAvailability:
        return AvailabilityCheck::kAskUser;
    case listmsg::kQueryRights: {
        auto* rights = m.first.as<UserRights*>();
        const profile::Path section = profile::userSection(list.userNumber);
        // A right that is absent from the profile counts as 0.
        rights->fileRoom = profile::readNumber(section, profile::Name::FileRoomRight).value_or(0);
        rights->workbaskets = profile::readNumber(section, profile::Name::WorkbasketRight).value_or(0);
        return 0;
    }
    case listmsg::kKeyValueChanged:
        // A null pointer is ignored, whereas an empty string is a value and restores the viewer's
        // title.
        if (list.viewer.alive() && m.first)
            showKeyValue(list, m.first.as<const char*>());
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

// Until the window word is set, listOf() finds nothing and messages get default handling. The List
// is owned by no smart pointer; Handling deletes it.
win::Answer create(const win::Message& m)
{
    auto* list = new List;
    list->client = m.window;
    list->frame = m.window.parent();
    list->userNumber = gUserNumber;
    // The queue opens before listThread posts its notice, so a request made on receiving that
    // notice finds it ready.
    openRequests(m.window);
    // Set before the table and the managers are created, since they may send messages to this
    // client at once.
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
    // Marks the List for deletion, which must wait because handlers further up the stack may still
    // use it.
    list.ended = true;
    list.openFirstWhenFilled = false;
    // Requests still waiting get their notices here and the running fill gets its own from
    // finishFill, which keeps the promise of one notice for each accepted call.
    closeRequests(list.client);
    finishFill(list, 0);
    releaseItem(list);
    // The windows go before the list's record of them, since their part records must outlive them.
    for (const win::Window window :
         {list.viewer, list.note, list.indexForm, list.processManager, list.folderManager})
        if (window.alive())
            win::Frame{window.parent()}.client() == window ? window.parent().destroy() : window.destroy();
    MDIPARENTDESTROY(list.client);
    // From here on listOf() answers null, so late messages cannot reach a List that is about to be
    // deleted.
    list.client.setWord(0, nullptr);
    // Ends the message loop in listThread, and with it the thread.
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
        // If a timer's close destroys the frame, nesting goes from 1 to 2 for kDestroy and back to
        // 1, where nothing is deleted; the List goes when the timer's handler returns and the
        // count reaches 0.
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
        // The key is cleared before the open, so openRow can store it again if the windows are
        // still busy. Key 0 means that no row is waiting.
        if (const win::RowKey key = std::exchange(list.openWhenIdle, 0))
            openRow(list, key, false);
    } else if (id == kCloseLaterTimer) {
        list.client.stopTimer(kCloseLaterTimer);
        closeList(list, true);
    } else if (id == kCloseItemLaterTimer) {
        list.client.stopTimer(kCloseItemLaterTimer);
        closeItem(list, true);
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
    // The record is in this function's hands again, and is freed on return unless the new list has
    // accepted it.
    ListNotice notice = ListNotice::take(m);
    ListRecord* record = notice.record.get();
    if (notice.code == 0 && LobjOpen(m.window, record->list, record->id, ListDisplay::ListOnly, false,
                                     kFolderListFilled, record) == 0)
        notice.record.release();
}

win::Answer clientProc(const win::Message& m)
{
    // Comes before the lookup, because no List exists yet.
    if (m.id == win::msg::kCreate)
        return create(m);
    List* list = listOf(m.window);
    if (!list)
        return win::defaultProc(m);
    // Must stand before the dispatch, so that the List outlives whatever the handler does.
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
        runCommand(*list, m);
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
    // Its arrival is its whole purpose: it wakes the loop that waits for the hooks.
    case kHooksDone:
        return 0;
    case kFolderListFilled:
        // Taking the notice and dropping it frees the record that folderListCreated handed over.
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
    // The record is filled before the post, because it belongs to the owner from then on.
    record->list = frame ? frame.client() : win::Window{};
    record->code = frame ? 0 : kRefused;
    // Only this notice tells of the hidden list: when it finds its owner gone, nobody ever will show or
    // close that list, so it closes.
    owner.post({{}, notice, record->code, record}, [](const win::Message& m) {
        const ListNotice dropped = ListNotice::take(m);
        // Posted rather than sent, so the close waits in the queue until the message loop below
        // runs.
        if (dropped.record && dropped.record->list)
            dropped.record->list.post(win::msg::kClose);
    });
    if (!frame)
        return;
    // Help for the list and for the windows inside it: the viewer, the forms and their dialogs.
    LibHelpAttach(frame, nullptr);
    win::runMessageLoop();
}

} // namespace

void postNotice(win::Window owner, win::MessageId notice, u16 code, ListRecord* record)
{
    // If the owner is gone, the notice is taken and dropped, which frees the record.
    owner.post({{}, notice, code, record}, [](const win::Message& m) { ListNotice::take(m); });
}

List* listOf(win::Window client)
{
    // The class is checked first, since another class's window word may hold something else
    // entirely.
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
    // A user number of 0 keeps the one set before.
    if (usUserNumber)
        lobj::gUserNumber = usUserNumber;
    // The values are captured by copy because the thread outlives this call. The record must stay
    // allocated until the notice arrives.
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
    // queueRequest gives the request back when it cannot queue it, so a non-null result means
    // refusal and null means success.
    return lobj::queueRequest(list, std::move(request)) ? lobj::kRefused : 0;
}

u16 LobjNotifyEnd(win::Window owner, win::Window frame, win::MessageId notice, ListRecord* pRecord)
{
    // This call is given the frame, where LobjOpen is given the client, so the client is looked up
    // before the class check.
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

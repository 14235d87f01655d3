// The file room's client: its commands, the close check, and the list windows that show what was found.
#include "desktop/browsers/file_room_ids.h"
#include "desktop/browsers/file_room_state.h"
#include "desktop/browsers/query_form.h"
#include "desktop/common/document_window.h"
#include "desktop/common/error_log.h"
#include "desktop/common/list_calls.h"
#include "desktop/common/mdi_calls.h"
#include "desktop/common/window_tools.h"
#include "desktop/logon/logo.h"
#include "outside/desktop-common/profile.h"
#include "outside/item-manager/item_manager.h"
#include "platform/window/frame.h"
#include "platform/window/help.h"
#include "platform/window/menu.h"
#include "platform/window/painter.h"
#include "platform/window/queue.h"

namespace lumaris::fileroom {
namespace {

/// Whether a single hit is shown inside its result folder; read once for the process.
bool singleHitInFolder()
{
    // Where the profile has no such number, value_or(0) makes the answer false, and showResults
    // then shows a single hit directly. Any value other than 0 keeps the result folder.
    static const bool inFolder =
        profile::readNumber(profile::Path{"TOVA_SPECIAL"}, profile::Path{"TOC1"}).value_or(0) != 0;
    return inFolder;
}

// Picks the query forms out of the client's children by window class. The handles are returned in
// a list of their own, so closeCheck can destroy forms while it walks through them.
std::vector<win::Window> queryForms(const State& room)
{
    std::vector<win::Window> forms;
    for (const win::Window child : room.client.children()) {
        if (child.className() == query::kWindowClass)
            forms.push_back(child);
    }
    return forms;
}

/// Whether the file room may close now. With `ask` it tells the user why not.
bool closeCheck(State& room, bool ask)
{
    // Gives false in either mode, so that a caller can return it directly; only the message box
    // depends on ask.
    const auto refuse = [&] {
        if (ask)
            MsgBox(room.client, text::kBusy, win::box::kInformation);
        return false;
    };
    // A list is counted from just before showResults creates it until listFilled or an error path
    // takes it off, so closing is refused while a list notice is still due.
    if (room.openLists > 0 || room.searching)
        return refuse();
    // The forms are asked about searches before the next loop destroys one, so a single search in
    // progress leaves them all in place.
    for (const win::Window form : queryForms(room)) {
        if (form.send(query::kIsSearching) != 0) {
            // The result is dropped because the busy form still has to be brought forward, which
            // happens even when ask is false.
            refuse();
            const win::Window frame = form.send(query::kQueryFrame).as<win::Window>();
            form.send(query::kFocusClassField);
            frame.activate();
            return false;
        }
    }
    // From here on the check has effects: it destroys the forms and stores the display setting.
    // Call closeCheck only where a true answer leads to closing, as kClose and kCloseIfIdle do
    // through agreeToClose.
    for (const win::Window form : queryForms(room)) {
        if (form.send(query::kDestroy) == 0)
            return refuse();
    }
    profile::write(profile::preferencesSection(room.usUserNumber), profile::Name::ListDisplay,
                   static_cast<i32>(room.display));
    return true;
}

// Marks the room as closing and posts the quit message. The window still exists on return, which
// lets kClose save its state afterwards.
void agreeToClose(State& room)
{
    room.closing = true;
    win::postQuit();
}

/// The owner of the active child: a query form, or a list window.
win::Window target(const State& room)
{
    // The result can be empty, as when no child is active, so callers test it before they send to
    // it.
    return room.client.activeChild().owner();
}

void initMenu(const State& room, const win::Message& message)
{
    win::Window to = target(room);
    const win::Menu menu{message.second.as<win::Window>()};
    if (message.first.low() == kSelectedMenu) {
        constexpr std::array kItems{query::kSearch, query::kOptions, query::kClear, kUserItems};
        if (!to) {
            for (const u16 item : kItems)
                LibMenuEnableItem(menu, item, true);
            return;
        }
        // The search state is asked of a query form. When the target is something else, such as a
        // list window, its owner is asked instead.
        if (to.className() != query::kWindowClass)
            to = to.owner();
        const bool busy = to.send(query::kIsSearching) == 1;
        for (const u16 item : kItems)
            LibMenuEnableItem(menu, item, busy);
    }
    if (to)
        to.send(message);
}

bool newForm(State& room, ErrorChain* chain)
{
    const ErrorLog log{fn::kNewForm, chain};
    // Six cascade positions are used in turn: counter 5 gives position 5, counter 6 gives 0 again.
    // The counter moves on before the form is created, so a failed attempt uses up a position too.
    const win::Rect place = cascadeRect(room.client.size(), room.formCounter % 6);
    ++room.formCounter;
    if (!QFCREATEQUERYFORMWIN(room.client, room.nextFormClass, QueryFormKind::FileRoom, room.usUserNumber,
                              {win::place::kMove | win::place::kSize | win::place::kShow, place},
                              log.chain()))
        return log.failure(1, called::kCreateQueryForm, text::kFormFailed)
            .box(room.client, text::kFormFailed)
            .answer(false);
    return true;
}

// The menu's check mark and room.display must change together: checked means OpenFirstDocument,
// unchecked means ListOnly. listCreated reads the setting when it opens a list, so lists that are
// already open stay as they are.
void toggleDisplay(State& room)
{
    const win::Menu menu = win::Frame{room.frame}.menu();
    if (room.display == ListDisplay::ListOnly) {
        menu.checkItem(kListDisplay, true);
        room.display = ListDisplay::OpenFirstDocument;
    } else {
        menu.checkItem(kListDisplay, false);
        room.display = ListDisplay::ListOnly;
    }
}

void command(State& room, const win::Message& message)
{
    ErrorLog log{fn::kNotice};
    const u16 id = win::CommandEvent::from(message).id;
    // Reads the log when it is called, not where it is defined, so the box gets the error chain
    // that the failed operation filled through log.chain().
    const auto failed = [&](StringId box) {
        ErrBox(room.client, box, win::box::kError, 0, log.value(), {log.value()});
    };
    const win::HelpInstance help = win::HelpInstance::of(room.frame);
    switch (id) {
    case kHelpGeneral:
        help.showGeneral();
        return;
    case kHelpPanel:
        help.showGeneral(kFileRoomHelp);
        return;
    case kHelpKeys:
        help.showKeys();
        return;
    case kHelpIndex:
        help.showIndex();
        return;
    case kAbout:
        runDesktopDialog(kLogoDialog, LogoDlgProc, room.client);
        return;
    case kNewForm:
        if (!newForm(room, log.chain()))
            failed(text::kNewFormFailed);
        return;
    case kCloseFileRoom:
        // Goes through kClose so that the command has to pass closeCheck first.
        room.client.send(win::msg::kClose);
        return;
    case kUserItems:
        if (!searchUserItems(room, log.chain()))
            failed(text::kUserSearchFailed);
        return;
    case kSaveLayout:
        if (!saveLayout(room, message, log.chain()))
            failed(text::kSaveFailed);
        return;
    case kListDisplay:
        toggleDisplay(room);
        return;
    case kCascade:
        mdi::arrange(room.client, Arrangement::Cascade);
        return;
    case kTile:
        mdi::arrange(room.client, Arrangement::Tile);
        return;
    default:
        // Both ends of the range count as window entries. The test must come before the forwarding
        // below, or such a choice would go to the active child's owner instead of selecting a
        // child.
        if (id >= kFirstWindowEntry && id <= kLastWindowEntry) {
            mdi::selectChild(room.client, id);
            return;
        }
        if (const win::Window to = target(room))
            to.send(message);
        return;
    }
}

// The lists

/// The one hit of a result folder; the folder goes.
std::optional<ItemId> takeSingleHit(const ItemId& result, const ErrorLog& log)
{
    oim::TocHandle toc = 0;
    oim::Reply listed{log.value()};
    // An Ok reply whose aux is 0 is treated as a failure too, which keeps front() below from being
    // called on an empty list.
    if (listed.call(OIMGETTOC, result, &toc, oim::Filter{}) != Code::Ok || listed.aux() == 0)
        return ErrorLog{fn::kSingleHit, log.chain()}
            .failure(1, {called::kOimGetToc, listed}, text::kShowFailed)
            .answer(std::nullopt);
    // The id is copied out before the folder is deleted and its table is closed.
    const ItemId hit = listed.list<oim::ItemInfo>().front().id;
    oim::Reply other{log.value()};
    // A cleanup step that fails is only logged: the hit is known by now and is still returned.
    if (other.call(OIMDELETEITEM, result) != Code::Ok)
        ErrorLog{fn::kSingleHit, log.chain()}.failure(2, {called::kOimDeleteItem, other});
    if (other.call(OIMCLOSETOC, toc) != Code::Ok)
        ErrorLog{fn::kSingleHit, log.chain()}.failure(4, {called::kOimCloseToc, other});
    return hit;
}

// Makes a new folder of the room's folder class and files the found ids in it, so that several
// hits can be shown in one list window. Returns nothing if either step fails.
std::optional<ItemId> folderOfSelection(const State& room, const QueryNotice& notice, const ErrorLog& log)
{
    const ErrorLog own{fn::kFolderOfSelection, log.chain()};
    oim::Reply reply{log.value()};
    if (reply.call(OIMCREATEITEM, oim::ItemType::Folder, room.folderClass(),
                   std::span<const oim::AttrValue>{}) != Code::Ok)
        return own.failure(1, {called::kOimCreateItem, reply}).answer(std::nullopt);
    // The new id must be read before reply is used again for the insert call.
    const ItemId folder = reply.id();
    if (reply.call(OIMINSERTFOLDERITEMS, folder, std::span<const ItemId>{notice.ids}) != Code::Ok)
        return own.failure(2, {called::kOimInsertFolderItems, reply}).answer(std::nullopt);
    return folder;
}

// Reduces a search's hits to one item and starts a list window for it. The work continues in
// listCreated and then listFilled, with the record passed along from step to step.
void showResults(State& room, const QueryNotice& notice)
{
    const WaitPointer wait;
    ErrorChain chain = notice.chain;
    const ErrorLog log{fn::kShowResults, &chain};
    std::optional<ItemId> shown;
    // With count 1 and the profile number at 0, single is true and the hit itself is shown; with
    // count 3 a folder is shown.
    const bool single = notice.count == 1 && !singleHitInFolder();
    // Tested first because the branches below use ids.front(). With no ids there is nothing to
    // show, and the error box follows.
    if (notice.ids.empty()) {
        shown = std::nullopt;
    } else if (notice.listKind == oim::ListKind::ResultFolder) {
        shown = single ? takeSingleHit(notice.ids.front(), log) : notice.ids.front();
    } else {
        shown = single ? std::optional{notice.ids.front()} : folderOfSelection(room, notice, log);
    }
    if (!shown) {
        log.failure(1,
                    notice.listKind == oim::ListKind::ResultFolder ? fn::kSingleHit : fn::kFolderOfSelection)
            .box(room.client, text::kShowFailed, 0, {log.value()});
        return;
    }
    ListRecordPtr record = kernel::makeSegment<ListRecord>();
    if (!record)
        return;
    record->id = *shown;
    // Counted before the call, so that closeCheck already refuses while the list is being made.
    // The failure path takes the count back.
    ++room.openLists;
    // An answer of 0 means the record now belongs to the list calls, so it must be released here
    // or it would be freed while still in use. Otherwise this function keeps it and frees it on
    // return.
    if (lists::create(room.client, room.usUserNumber, kListCreated, record.get()) == 0) {
        record.release(); // Back with kListCreated.
        return;
    }
    --room.openLists;
    log.failure(3, called::kLobjCreate, text::kListFailed)
        .box(room.client, text::kListFailed, 0, {log.value()});
}

win::Answer queryNotice(State& room, const win::Message& message)
{
    const auto code = message.first.as<QueryCode>();
    // These two codes carry an error chain in the second parameter, not a notice, so they must be
    // handled before QueryNotice::take reads the message.
    if (code == QueryCode::DialogFailed || code == QueryCode::BuildFailed) {
        ErrorChain chain = message.second.as<ErrorChain>();
        const StringId box =
            code == QueryCode::DialogFailed ? text::kFormDialogFailed : text::kFormBuildFailed;
        ErrorLog{fn::kNotice, &chain}
            .failure(code == QueryCode::DialogFailed ? 4 : 5, called::kCreateQueryForm, box)
            .box(room.client, box, 0, {chain});
        return win::defaultProc(message);
    }
    const QueryNotice notice = QueryNotice::take(message);
    switch (code) {
    case QueryCode::Hits:
        showResults(room, notice);
        return win::defaultProc(message);
    case QueryCode::CloseWanted:
        notice.window.send(query::kDestroy);
        return win::defaultProc(message);
    default:
        return 1;
    }
}

// Opens the item in the list window that has just been created. The record comes back with the
// message and is handed on to lists::open.
win::Answer listCreated(State& room, const win::Message& message)
{
    ListNotice notice = ListNotice::take(message);
    if (!notice.record)
        return 0;
    ErrorChain chain = notice.record->chain;
    const ErrorLog log{fn::kListCreated, &chain};
    // No window was made, so no kListFilled will follow and the count has to drop here.
    if (notice.code != 0) {
        --room.openLists;
        log.failure(2, {}, text::kListFailed).box(room.client, text::kListFailed, 0, {chain});
        return 0;
    }
    oim::Reply info{log.value()};
    if (info.call(OIMGETITEMINFO, notice.record->id) != Code::Ok) {
        log.failure(3, {called::kOimGetItemInfo, info}, text::kItemUnknown)
            .box(room.client, text::kItemUnknown);
        // The list window exists by now but cannot be filled, so it is closed as well as taken off
        // the count. The notice still owns the record and frees it on return.
        --room.openLists;
        notice.record->list.post(win::msg::kClose);
        return 0;
    }
    // A folder is opened as a plain list whatever the user's setting; for other items room.display
    // decides.
    const bool folder = info.as<oim::ItemInfo>()->usClass == room.folderClass();
    ListRecord* record = notice.record.get();
    const u16 opened = lists::open(room.client, record->list, record->id,
                                   folder ? ListDisplay::ListOnly : room.display, kListFilled, record);
    if (opened == 0) {
        notice.record.release(); // Back with kListFilled.
        return 1;
    }
    --room.openLists;
    log.failure(1, {called::kLobjOpen, opened}, text::kShowFailed).box(room.client, text::kShowFailed);
    record->list.post(win::msg::kClose);
    return 0;
}

// Ends the count for a list whatever the outcome, even when no record came back. With code 0 the
// window simply stays open.
win::Answer listFilled(State& room, const win::Message& message)
{
    const ListNotice notice = ListNotice::take(message);
    --room.openLists;
    if (notice.record && notice.code != 0) {
        notice.record->list.post(win::msg::kClose);
        // A stopped fill closes the window without an error box; other nonzero codes are logged
        // and shown.
        if (notice.code != kListFillStopped) {
            ErrorChain chain = notice.record->chain;
            ErrorLog{fn::kListFilled, &chain}
                .returning(1)
                .failure(3, {called::kLobjOpen, notice.code}, text::kShowFailed)
                .box(room.client, text::kShowFailed);
        }
    }
    return 1;
}

} // namespace

win::Answer fileRoomProc(const win::Message& message)
{
    State& room = state();
    const win::Window client = message.window;
    switch (message.id) {
    case win::msg::kDestroy:
        LibHelpDetach(room.frame, nullptr);
        mdi::parentDestroy(client);
        return win::defaultProc(message);
    case win::msg::kSize:
        mdi::desktopSize(client, message.first, message.second);
        return win::defaultProc(message);
    case win::msg::kActivate:
        // The focus move is posted rather than done here, so it runs after this activation message
        // has been handled.
        if (message.first.as<bool>() && target(room))
            client.post(kFocusTopChild);
        return win::defaultProc(message);
    case win::msg::kFocus:
        mdi::desktopSetFocus(client, message.second);
        return win::defaultProc(message);
    case win::msg::kCommand:
        command(room, message);
        return 0;
    case win::msg::kPaint: {
        auto painter = win::Painter::beginPaint(client);
        painter.fill(painter.area(), win::systemColor(win::SystemColor::Workspace));
        return 0;
    }
    case win::msg::kClose:
        // Here 1 means refused and 0 means closing has begun. kCloseIfIdle uses the opposite
        // sense: 0 for refused, 1 for agreed.
        if (!closeCheck(room, true))
            return 1;
        agreeToClose(room);
        LibSaveWindowState(client);
        return 0;
    case win::msg::kInitMenu:
        initMenu(room, message);
        return win::defaultProc(message);
    case win::msg::kQueryKeysHelp:
        return kKeysHelp;
    case kUserSearchDone: {
        ErrorLog log{fn::kUserSearchMessage};
        if (!userSearchDone(room, message, log.chain()))
            log.failure(1, fn::kUserSearchDone);
        return 1;
    }
    case kFocusTopChild:
        // The focus may have moved by the time the posted message arrives, so it is passed to a
        // child only if the frame's client still has it.
        if (win::focusWindow().id() == win::frame::kClientId) {
            if (const std::vector<win::Window> children = client.children(); !children.empty())
                children.front().setFocus();
        }
        return 1;
    case DOCWIN_QUERYTYPE:
        return toNumber(OwnerType::FileRoom);
    case kCloseIfIdle:
        if (!closeCheck(room, false))
            return 0;
        agreeToClose(room);
        return 1;
    case query::kNotice:
        return queryNotice(room, message);
    case kListCreated:
        return listCreated(room, message);
    case kListFilled:
        return listFilled(room, message);
    default:
        // Unhandled ids above kUser are answered with 1 and never reach the default procedure;
        // kUser itself and lower ids do.
        return message.id > win::msg::kUser ? win::Answer{1} : win::defaultProc(message);
    }
}

} // namespace lumaris::fileroom

extern "C" lumaris::win::Answer lumaris::QRYMGRWINPROC(const win::Message& message)
{
    return fileroom::fileRoomProc(message);
}

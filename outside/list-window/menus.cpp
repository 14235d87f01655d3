// The list's menu bar and keys: what each command does, and which commands a menu offers at the moment.
// Commands of the process and folder managers and of the document windows are passed on to them.
#include "desktop/browsers/folder_manager.h"
#include "desktop/browsers/note_window.h"
#include "desktop/common/window_tools.h"
#include "desktop/forms/index_form.h"
#include "desktop/viewer/viewer.h"
#include "outside/desktop-common/resource_ids.h"
#include "outside/desktop-common/window_calls.h"
#include "outside/list-window/list_menus.h"
#include "outside/list-window/list_owner.h"
#include "outside/list-window/list_window.h"
#include "outside/list-window/mdi.h"

namespace lumaris::lobj {

// Builds the bar with its fixed items only. The text after a tab merely shows a key, which
// listKeys has to bind to the same command. The separator that closes the Window menu carries the
// last fixed id, and runCommand reads the ids right after it as children.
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

// The keys give the same command ids as the menu items, so one branch of runCommand serves both. A
// changed key needs a changed menu text in listMenu as well.
win::AcceleratorTable listKeys()
{
    return {
        {win::KeyEvent::of('n', win::key::kCtrl), kNextItemCommand},
        {win::KeyEvent::of('s', win::key::kCtrl), kSaveCommand},
        {win::KeyEvent::of(win::Key::F5), kRefreshCommand},
        {win::KeyEvent::of(win::Key::F3), kCloseListCommand},
    };
}

// Sets the items' states when a pull-down opens. The list's own items are settled first from its
// state, whichever pull-down it is, and then the message goes on to the window that owns the
// commands, so that it can refine them.
void initMenu(List& list, const win::Message& m)
{
    const win::Menu menu = win::Frame{list.frame}.menu();
    // Key 0 stands for no selected row.
    const bool haveRow = selectedKey(list) != 0;
    const bool itemOpen = static_cast<bool>(list.open.item);
    menu.enableItem(kOpenCommand, haveRow && static_cast<bool>(viewerLibrary()));
    // Needs rows but no selection, because runCommand starts at the first row when none is
    // selected.
    menu.enableItem(kNextItemCommand, list.table.count() > 0 && static_cast<bool>(viewerLibrary()));
    menu.enableItem(kIndexFormCommand, itemOpen && list.indexForm.alive());
    menu.enableItem(kNoteCommand, itemOpen && static_cast<bool>(noteLibrary()));
    // A living note window is not enough: the item must also have a stored note, which a nonzero
    // `hNote` tells.
    menu.enableItem(kDeleteNoteCommand,
                    itemOpen && list.note.alive() && list.open.part && list.open.part->hNote);
    menu.enableItem(kSaveCommand, itemOpen && !list.open.readOnly);
    menu.enableItem(kCloseItemCommand, itemOpen);
    menu.checkItem(listmenu::kReuseLists, list.reuseLists);
    const u16 pulldown = m.first.low();
    // Rebuilding at each opening keeps the listed titles and the check mark current, as nothing
    // here follows title changes.
    if (pulldown == kWindowMenu)
        MDIREFRESHWINDOWMENU(list.client);
    // Only a default: without the manager its commands are greyed, and with it they are offered
    // until it decides otherwise. These loops must run before the message is passed on, or they
    // would overwrite the manager's answer.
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
    // This pull-down holds commands of both managers, as removing from the workbasket belongs to
    // the process manager, so both get the message.
    if (pulldown == listmenu::kFolderMenu) {
        list.processManager.send(m);
        list.folderManager.send(m);
    }
    if (pulldown == listmenu::kOptionsMenu)
        list.indexForm.send(m);
    // These pull-downs belong to the document windows, so the list passes the message on without
    // setting states of its own.
    for (const auto& [window, menuId] :
         {std::pair{list.viewer, viewer::kMenu}, std::pair{list.indexForm, indexform::kMenu}})
        if (pulldown == menuId && window.alive())
            window.send(m);
}

// Carries out one command, from the menu or a key. The switch takes the commands with a case of
// their own, and what is left is sorted by id range, so a new id must fall outside the ranges
// below or have its case here.
void runCommand(List& list, const win::Message& m)
{
    const u16 id = win::CommandEvent::from(m).id;
    switch (id) {
    case kOpenCommand:
        // The key is tested again, because a key press can bring the command without a menu having
        // greyed it.
        if (const win::RowKey key = selectedKey(list))
            openRow(list, key, false);
        return;
    case kNextItemCommand: {
        const auto rows = list.table.rows();
        if (rows.empty())
            return;
        auto at = std::ranges::find(rows, selectedKey(list));
        // Steps to the following row and wraps at the end: with rows 11, 12 and 13, a selected 12
        // gives 13, while 13 or no selection gives 11. The increment happens only when the
        // selected row was found, so the end is never stepped past.
        const win::RowKey next = at == rows.end() || ++at == rows.end() ? rows.front() : *at;
        list.table.select({&next, 1});
        openRow(list, next, true);
        return;
    }
    case kSaveCommand:
        saveItem(list);
        return;
    case kCloseItemCommand:
        closeItem(list);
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
        // Posted, so the close is handled after this command has returned and `list` is no longer
        // in use here.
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
        // Only the flag changes; the check mark follows when initMenu next runs.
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
        // The message carries the address of `shown`, so the field must stay in place until the
        // folder manager has handled it.
        list.folderManager.post(folders::kRemoveFromFolder, &list.shown);
        return;
    default:
        break;
    }
    // Covers the process manager's commands as one run of ids, so their order in the header
    // matters. The id is posted as the message itself, with the command's parameters unchanged.
    if (id >= listmenu::kCheckIn && id <= listmenu::kActivityLogIfAvailable) {
        list.processManager.post(id, m.first, m.second);
        return;
    }
    // With a last fixed id of 100, the ids 101 to 131 name children, the same 31 that refreshMenu
    // can list.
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

} // namespace lumaris::lobj

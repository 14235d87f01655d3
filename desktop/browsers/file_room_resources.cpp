// The texts, menu, keys, dialogs and help of the file room.
#include "desktop/browsers/file_room_ids.h"
#include "desktop/browsers/query_form.h"
#include "outside/desktop-common/resources.h"
#include "platform/window/dialog.h"
#include "platform/window/events.h"
#include "platform/window/layout.h"
#include "platform/window/menu.h"

namespace lumaris::fileroom {
namespace {

// Four functions fill a win::Resources with the file room's texts, menu, keys, dialogs and help,
// and one lambda at the end calls them all. The ids are the only link to the code that uses the
// resources: buildFrame passes kFrameResources to createFrame, messageText takes the text ids, and
// searchUserItems runs the dialogs by their numbers. A wrong id therefore compiles and shows up
// only when the file room runs.
void addTexts(win::Resources& r)
{
    // The names by which the error log knows the functions. Some ids share their name with a
    // command or dialog, such as fn::kNewForm (5907) and the menu command kNewForm (5520), so the
    // fn:: prefix decides which number is meant.
    addFunctionNames(r, {
                            {fn::kStart, "STARTFILEROOM"},
                            {fn::kBuildFrame, "FileRoomBuildFrame"},
                            {fn::kShowResults, "FileRoomShowResults"},
                            {fn::kListFilled, "FileRoomListFilled"},
                            {fn::kNotice, "FileRoomNotice"},
                            {fn::kThread, "FileRoomThread"},
                            {fn::kRestoreForms, "FileRoomRestoreForms"},
                            {fn::kSingleHit, "FileRoomSingleHit"},
                            {fn::kNewForm, "FileRoomNewForm"},
                            {fn::kSaveLayout, "FileRoomSaveLayout"},
                            {fn::kListCreated, "FileRoomListCreated"},
                            {fn::kFolderOfSelection, "FileRoomFolderOfSelection"},
                            {fn::kTexts, "FileRoomTexts"},
                            {fn::kDisplayOption, "FileRoomDisplayOption"},
                            {fn::kUserDialog, "FileRoomUserDialog"},
                            {fn::kFillUsers, "FileRoomFillUsers"},
                            {fn::kChooseUser, "FileRoomChooseUser"},
                            {fn::kSearchingBox, "SearchListDlgProc"},
                            {fn::kCancelSearch, "FileRoomCancelSearch"},
                            {fn::kUserList, "ListItemsDlgProc"},
                            {fn::kUserSearch, "FileRoomUserSearch"},
                            {fn::kUserSearchDone, "FileRoomUserSearchDone"},
                            {fn::kUserSearchMessage, "FileRoomUserSearchMessage"},
                        });
    // kPlacementName and kFormPlacement serve as profile keys rather than as messages: the third
    // form's place is kept under "Form_2". If either is reworded or translated, places saved under
    // the old key are no longer found. In kNoItemsOf, %1 stands for the user's name that
    // userSearchDone supplies, so the marker must stay in the sentence.
    r.addStrings({
        {text::kTitle, "File Room"},
        {text::kPlacementName, "FileRoom"},
        {text::kFormPlacement, "Form"},
        {text::kSearchingTitle, "Searching the items of a user"},
        {text::kNoItemsOf, "No item is checked out to %1."},
        {text::kListFailed, "The items found cannot be shown in a list."},
        {text::kShowFailed, "The items found could not be shown."},
        {text::kFormFailed, "A search form could not be opened."},
        {text::kSearchFailed, "The search failed."},
        {text::kOtherSearchFailure, "The search could not be made."},
        {text::kFormDialogFailed, "A search form could not show its progress and was closed."},
        {text::kFormBuildFailed, "A search form could not be built and was closed."},
        {text::kStartFailed, "The file room could not be opened."},
        {text::kBusy, "A search or a list is still being made. Wait for it, and then close the file room."},
        {text::kFrameFailed, "The file room's window could not be made."},
        {text::kNoClass, "There is no index class to search."},
        {text::kPlacementFailed, "The saved places of the search forms could not be read."},
        {text::kLayoutNotSaved, "The place of the file room could not be saved."},
        {text::kFormPlacementNotSaved, "The place of a search form could not be saved."},
        {text::kSaveFailed, "The layout of the file room could not be saved."},
        {text::kNewFormFailed, "A new search form could not be opened."},
        {text::kItemUnknown, "The item found is no longer there."},
        {text::kUserSearchFailed, "The items of the user could not be searched."},
        {text::kUsersNotListed, "The users could not be listed."},
        {text::kUserUnknown, "There is no user of that name."},
        {text::kSearchingBoxFailed, "The search could not show its progress."},
        {text::kNoItemBoxFailed, "The result of the search could not be shown."},
        {text::kSearchNoMemory, "The search ran out of memory."},
    });
}

// The tilde marks the letter that picks an item, and within one submenu each letter is used once:
// in the Search menu Close takes C, so Clear uses L.
void addMenuAndKeys(win::Resources& r)
{
    // One id covers the menu and the accelerators, because buildFrame gives createFrame a single
    // resource id. In the Window menu the fixed items end at 5713 at the latest; 5714 to 5744 are
    // set aside for 31 window entries, so a new item must not take one of those numbers.
    r.addMenu(kFrameResources,
              {
                  win::submenu(kSelectedMenu, "~Search",
                               {
                                   win::menuItem(query::kSearch, "~Search"),
                                   win::menuItem(query::kClear, "C~lear the fields"),
                                   win::menuItem(query::kOptions, "~Options..."),
                                   win::separator(),
                                   win::menuItem(kUserItems, "Items of a ~user..."),
                                   win::separator(),
                                   win::menuItem(kCloseFileRoom, "~Close the file room"),
                               }),
                  win::submenu(kOptionsMenu, "~Options",
                               {
                                   win::menuItem(kNewForm, "~New search form"),
                                   win::menuItem(kSaveLayout, "~Save the layout"),
                                   win::menuItem(kListDisplay, "Open the first ~document of a list"),
                               }),
                  win::submenu(kWindowMenu, "~Window",
                               {win::menuItem(kCascade, "~Cascade"), win::menuItem(kTile, "~Tile")}),
                  win::submenu(kHelpMenu, "~Help",
                               {win::menuItem(kHelpGeneral, "~General help"),
                                win::menuItem(kHelpPanel, "The ~file room"),
                                win::menuItem(kHelpKeys, "~Keys"), win::menuItem(kHelpIndex, "Help ~index"),
                                win::separator(), win::menuItem(kAbout, "~About Lumaris")}),
              });
    using win::KeyEvent;
    // Both keys send the ids of menu items, so a key and its item lead to the same handling.
    r.addAccelerators(kFrameResources, {
                                           {KeyEvent::of(win::Key::Enter), query::kSearch},
                                           {KeyEvent::of('n', win::key::kCtrl), kNewForm},
                                       });
}

// The searching box has no layout here, as kSearchingBox is the id of the search form's own
// dialog.
void addDialogs(win::Resources& r)
{
    using namespace win::layout;
    // The button ids double as the dialog's results: searchUserItems goes on only when it gets
    // kUserOk back. userDialogProc disables the label for a user who may pick nobody else.
    r.addDialog(kUserDialog, "Items of a user",
                column({
                    label("~User:", kUserOwnLabel),
                    combo(kUserCombo).chars(30),
                    buttons({button(kUserOk, "OK").asDefault(), button(kUserCancel, "Cancel")}),
                }));
    // The paragraph is empty because noItemProc fills in the text, and the icon, when the dialog
    // opens.
    r.addDialog(kNoItemDialog, "Items of a user",
                column({
                    row({icon(kNoItemIcon), paragraph("", kNoItemText).chars(40)}),
                    buttons({button(kNoItemOk, "OK").asDefault()}),
                }));
}

void addHelp(win::Resources& r)
{
    r.addHelp(kFileRoomHelp, "The file room",
              "The file room searches the folders and documents of the office. Each search form searches one "
              "index class, or all of them. What it finds opens in a list window.\n\n"
              "New search form opens another form; Save the layout keeps the forms for the next time.");
    // Nothing ties this text to addAccelerators, so a key that changes there has to be changed
    // here by hand.
    r.addHelp(kKeysHelp, "Keys of the file room",
              "Enter: search with the active form\nCtrl+N: a new search form\nF1: help");
}

// The four functions have internal linkage and are called from this lambda alone, so a new group
// of resources has to be added to it.
const ResourceSet resources{[](win::Resources& r) {
    addTexts(r);
    addMenuAndKeys(r);
    addDialogs(r);
    addHelp(r);
}};

} // namespace
} // namespace lumaris::fileroom

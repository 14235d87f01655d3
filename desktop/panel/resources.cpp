// The desktop program's menus, texts, help panels and icons.
#include "outside/desktop-common/resources.h"

#include "desktop/panel/icon_grid.h"
#include "desktop/panel/ids.h"
#include "platform/window/all.h"

namespace lumaris::panel {
namespace {

using win::Color;

// Each id is its base constant plus the panel's offset, so one list serves the three panels. The
// main panel passes 0 and uses the bases themselves.
std::vector<win::MenuItem> helpMenu(u16 offset)
{
    // The sum is an int, which the cast narrows back, so base plus offset must fit in 16 bits: a
    // larger sum would wrap silently to another id.
    const auto id = [offset](u16 base) { return static_cast<u16>(base + offset); };
    return {
        win::menuItem(id(kGeneralHelp), "~General help"),
        win::menuItem(id(kKeysHelp), "~Keys help"),
        win::menuItem(id(kHelpIndex), "Help ~index"),
        win::menuItem(id(kHelpOnHelp), "~Using help"),
        win::separator(),
        win::menuItem(id(kProductInformation), "~About Lumaris"),
    };
}

// The text after the tab only names the key. F3 works through the accelerator that addMenus
// registers under the same id, while Enter has none there and is handled by the icon grid.
win::MenuItem fileMenu(u16 offset)
{
    return win::submenu(static_cast<u16>(kFileMenu + offset), "~File",
                        {win::menuItem(static_cast<u16>(kOpen + offset), "~Open\tEnter"), win::separator(),
                         win::menuItem(static_cast<u16>(kExit + offset), "E~xit\tF3")});
}

// These ids take no offset, because addMenus gives this menu to the Input devices panel alone.
win::MenuItem deviceMenu()
{
    return win::submenu(kDeviceMenu, "~Device",
                        {win::menuItem(kRunDevice, "~Run"), win::menuItem(kPrepareDevice, "~Prepare and run"),
                         win::menuItem(kDeviceSettings, "~Settings...")});
}

void addMenus(win::Resources& r)
{
    r.addMenu(kMainResources, {fileMenu(0), win::submenu(kMainHelpMenu, "~Help", helpMenu(0))});
    r.addMenu(kWorkbasketsResources,
              {fileMenu(kWorkbasketsOffset),
               win::submenu(kWorkbasketsHelpMenu, "~Help", helpMenu(kWorkbasketsOffset))});
    r.addMenu(kDevicesResources, {fileMenu(kDevicesOffset), deviceMenu(),
                                  win::submenu(kDevicesHelpMenu, "~Help", helpMenu(kDevicesOffset))});
    // Pairs a panel's resources with its offset. The offset must be the one that the menus above
    // were built with; otherwise F3 would send a command id that the panel's Exit item does not
    // have.
    struct Panel {
        u16 resources;
        u16 offset;
    };
    // In the Workbaskets panel, for example, F3 gives kExit + kWorkbasketsOffset, the id of Exit
    // in its File menu. A new panel needs a row here besides its menu.
    for (const Panel panel : {Panel{kMainResources, 0}, Panel{kWorkbasketsResources, kWorkbasketsOffset},
                              Panel{kDevicesResources, kDevicesOffset}})
        r.addAccelerators(panel.resources,
                          {{win::KeyEvent::of(win::Key::F3), static_cast<u16>(kExit + panel.offset)}});
}

// Function names and message texts go in separately, keyed by the fn and text constants. The code
// passes these constants to ErrorLog, MsgBox and LibLoadString instead of literal text, so a new
// constant needs its entry here.
void addTexts(win::Resources& r)
{
    addFunctionNames(r, {
                            {fn::kMainPanel, "BuildMainPanel"},
                            {fn::kDeviceTable, "BuildDeviceTable"},
                            {fn::kWorkbasketTable, "BuildWorkbasketTable"},
                            {fn::kProgramStart, "DesktopMain"},
                            {fn::kStartUp, "DesktopStartUp"},
                            {fn::kCloseRequest, "PanelClose"},
                            {fn::kCommand, "PanelCommand"},
                            {fn::kPanelMessage, "PanelMessage"},
                            {fn::kListCreated, "ListCreated"},
                            {fn::kPanelProcedure, "SelectionPanelClientWndProc"},
                            {fn::kFillPanel, "FillPanel"},
                            {fn::kOpenItem, "OpenPanelItem"},
                            {fn::kFindList, "FindOrCreateList"},
                            {fn::kOpenPanel, "OpenPanel"},
                            {fn::kAddItem, "AddPanelItem"},
                            {fn::kUserWorkbaskets, "ReadUserWorkbaskets"},
                            {fn::kOpenWorkbasket, "OpenWorkbasket"},
                            {fn::kCheckDevice, "CheckDevice"},
                            {fn::kCountThread, "CountThread"},
                            {fn::kSpoolList, "GetSpoolDeviceList"},
                            {grid::fn::kMakeGrid, "MakeIconGrid"},
                            {grid::fn::kGridProcedure, "IconGridProc"},
                            {grid::fn::kSetItemText, "SetIconText"},
                            {grid::fn::kDeleteItem, "DeleteIcon"},
                            {grid::fn::kInsertItem, "InsertIcon"},
                        });
    // Three texts say that the desktop ends now: kPanelNotBuilt, kOptionsNotRead and kLogonFailed.
    // startUp keeps that promise by calling endStart after each of these boxes, so the wording and
    // that flow must change together. In kCountCaption, %1 is the caption and %2 the count: Inbox
    // with 12 items reads "Inbox (12)".
    r.addStrings({
        {text::kFileRoom, "File room"},
        {text::kWorkbaskets, "Workbaskets"},
        {text::kInputDevices, "Input devices"},
        {text::kProductTitle, "Lumaris Desktop"},
        {text::kCloseRefused, "Some windows are still busy. Finish or close them, and then close the desktop "
                              "again."},
        {text::kCountCaption, "%1 (%2)"},
        {text::kPanelNotBuilt, "The desktop's panel could not be built. The desktop ends now."},
        {text::kOptionsNotRead, "Your user settings could not be read. The desktop ends now."},
        {text::kListFailed, "The list window could not be shown."},
        {text::kCommandFailed, "The command could not be carried out."},
        {text::kPanelEmpty, "You may use nothing on this desktop. Ask your administrator for the rights that "
                            "you need."},
        {text::kWorkbasketNotOpened, "The workbasket could not be opened."},
        {text::kPanelNotOpened, "The panel could not be opened."},
        {text::kHelpNotAttached, "Help is not available for the desktop."},
        {text::kLogonFailed, "The logon failed. The desktop ends now."},
        {text::kRunningAlready, "The Lumaris desktop is running already on this machine. Switch to it."},
        {text::kTooFewClasses, "The folder database is not set up completely: it has too few index classes."},
        {text::kNoWorkbasket,
         "The folder database has no workbasket yet. Ask your administrator to add one."},
        {text::kCaptionMissing, "The text of a workbasket's count is missing."},
        {text::kNotOnServer, "The desktop may not run on this server."},
        {text::kNoFileRoom, "The file room is not installed on this machine."},
        {text::kNoDeviceList, "The list of the machine's devices could not be read. No device is shown."},
        {grid::text::kIndexOutside, "The item is not in the grid."},
        {grid::text::kAlreadyGrid, "The window is an icon grid already."},
        {grid::text::kEmptyText, "An icon needs a caption."},
        {grid::text::kNoScrollBar, "The frame has no vertical scroll bar."},
    });
}

void addHelp(win::Resources& r)
{
    // Adjacent literals join into one string, so each piece carries its own space at the break.
    // Two line feeds part the paragraphs.
    r.addHelp(kMainHelp, "The desktop",
              "The desktop shows what you can work with: the file room, your personal list, your workbaskets "
              "and, when the machine has any, its input devices. A workbasket's caption says how many items "
              "it holds.\n\n"
              "Select an icon with the mouse or the arrow keys, and open it with a double click or Enter.");
    r.addHelp(kWorkbasketsHelp, "Workbaskets",
              "Each icon is a workbasket that you may use, with the number of its items. Open one to see its "
              "items in a list window.");
    r.addHelp(kDevicesHelp, "Input devices", "Each icon is a scanner or a fax queue of this machine.");
    // One text serves the three key helps because the panels share the icon grid's keys. The F3
    // line describes the accelerator from addMenus and the others the grid's own key handling, so
    // a change in either place has to be repeated here.
    const std::string keys = "Arrow keys, Tab, Shift+Tab: select the next icon\n"
                             "Home, End: select the first or the last icon\n"
                             "Page Up, Page Down: move by a window's height\n"
                             "Enter: open the selected icon\n"
                             "F3: close the panel";
    r.addHelp(kMainKeysHelp, "Keys of the desktop", keys);
    r.addHelp(kWorkbasketsKeysHelp, "Keys of the Workbaskets panel", keys);
    r.addHelp(kDevicesKeysHelp, "Keys of the Input devices panel", keys);
}

// The icons share a palette, and each is a simple picture of its thing on the 48 by 48 grid.
const Color kInk = Color::rgb(0x27415E);
const Color kPaper = Color::rgb(0xFFFFFF);
const Color kTray = Color::rgb(0xE8A33A);
const Color kTrayDark = Color::rgb(0xB8741C);
const Color kBlue = Color::rgb(0x3D7CC9);
const Color kGrey = Color::rgb(0x9AA5B1);

// A shape gives its path, fill, line colour and line width; empty braces leave out the fill or the
// line. Shapes stand from back to front, so their order matters where they overlap. kInk appears
// in all six icons, so a change to it alters every one of them.
void addIcons(win::Resources& r)
{
    // The sheet reaches from y 6 to 32 (6 + 26) and the tray starts at y 26. The tray comes last,
    // so it covers the sheet's lower corners and the sheet seems to stand in it.
    r.addIcon(kWorkbasketIcon, {
                                   {win::roundedRectPath(14, 6, 22, 26, 1.5), kPaper, kInk, 1.5},
                                   {"M18 13 H32 M18 18 H32 M18 23 H27", {}, kGrey, 2},
                                   {"M4 26 H14 L17 32 H31 L34 26 H44 V42 H4 Z", kTray, kTrayDark, 1.5},
                               });
    // The cabinet's body has to come first, or it would hide the drawers and handles. Drawers and
    // handles share the middle x of 24: 11 + 26 / 2 and 19 + 10 / 2.
    r.addIcon(kFileRoomIcon, {
                                 {win::roundedRectPath(8, 4, 32, 40, 2), Color::rgb(0x8C9BAB), kInk, 1.5},
                                 {win::roundedRectPath(11, 8, 26, 16, 1), Color::rgb(0xD9DEE4), kInk, 1.2},
                                 {win::roundedRectPath(11, 26, 26, 14, 1), Color::rgb(0xD9DEE4), kInk, 1.2},
                                 {win::roundedRectPath(19, 14, 10, 3, 1.5), kInk, {}, 0},
                                 {win::roundedRectPath(19, 31, 10, 3, 1.5), kInk, {}, 0},
                             });
    r.addIcon(kPersonalListIcon, {
                                     {win::roundedRectPath(9, 5, 30, 38, 2), kPaper, kInk, 1.5},
                                     {win::circlePath(16, 15, 2), kBlue, {}, 0},
                                     {win::circlePath(16, 24, 2), kBlue, {}, 0},
                                     {win::circlePath(16, 33, 2), kBlue, {}, 0},
                                     {"M21 15 H33 M21 24 H33 M21 33 H29", {}, kInk, 2},
                                 });
    r.addIcon(kDeviceIcon, {
                               {"M6 22 H42 V38 H6 Z", Color::rgb(0xC9D1DA), kInk, 1.5},
                               {"M10 16 H38 L42 22 H6 Z", Color::rgb(0xE3E8ED), kInk, 1.5},
                               {"M12 30 H30", {}, kBlue, 3},
                               {win::circlePath(36, 30, 2), Color::rgb(0x4CAF50), {}, 0},
                           });
    r.addIcon(kFaxQueueIcon, {
                                 {"M14 6 H34 V20 H14 Z", kPaper, kInk, 1.5},
                                 {"M6 20 H42 V40 H6 Z", Color::rgb(0xC9D1DA), kInk, 1.5},
                                 {"M12 27 H26 M12 33 H26", {}, kInk, 2},
                                 {win::roundedRectPath(30, 25, 8, 11, 1), kBlue, {}, 0},
                             });
    // The two boxes overlap from x 20 to 28 and y 28 to 30, where the second covers the first.
    // Each slot runs at its box's middle height: 24 between 18 and 30, and 34 between 28 and 40.
    r.addIcon(kDevicesIcon, {
                                {"M4 18 H28 V30 H4 Z", Color::rgb(0xC9D1DA), kInk, 1.4},
                                {"M20 28 H44 V40 H20 Z", Color::rgb(0xE3E8ED), kInk, 1.4},
                                {"M8 24 H20 M24 34 H36", {}, kBlue, 2.5},
                            });
}

// Being in the unnamed namespace, this object cannot be named from another file: its construction
// is what hands the resources over. Objects in one file are initialised in the order of their
// definition, so it must stay below the colours that addIcons reads.
const ResourceSet resources{[](win::Resources& r) {
    addMenus(r);
    addTexts(r);
    addHelp(r);
    addIcons(r);
}};

} // namespace
} // namespace lumaris::panel

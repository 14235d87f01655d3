// SELECTIONPANELCLIENTWNDPROC: the client of the three panels. Once a panel has items its grid sees each
// message first. It opens what the user picks, takes the list and device libraries' notices, and runs
// the orderly close of the program; client.h says where each of those parts is.
#include "desktop/browsers/file_room.h"
#include "desktop/common/document_window.h"
#include "desktop/common/error_log.h"
#include "desktop/common/window_tools.h"
#include "desktop/logon/logo.h"
#include "desktop/panel/client.h"
#include "desktop/panel/ids.h"
#include "desktop/panel/messages.h"
#include "desktop/panel/program.h"
#include "outside/desktop-common/memory.h"
#include "outside/desktop-common/profile.h"
#include "outside/item-manager/item_manager.h"
#include "outside/list-window/list_object.h"
#include "outside/list-window/list_owner.h"
#include "platform/kernel/module.h"
#include "platform/window/all.h"

namespace lumaris::panel {

// Runs the window procedure that the three panels share, telling them apart by window class at
// each use; any class but the two named ones counts as the main panel. Window messages are handled
// in SELECTIONPANELCLIENTWNDPROC itself, and those from kUser up in programMessage. A pick or a
// menu command works on an index: codeAt turns it into an item code for that panel, and
// deviceEntryOf turns a device's code into its entry. The panels share the state in program(),
// such as the item lists and the running count. The last panel destroyed logs off and empties the
// workbaskets and devices.
PanelKind kindOf(win::Window client)
{
    const std::string name = client.className();
    if (name == kWorkbasketsClass)
        return PanelKind::Workbaskets;
    if (name == kInputDevicesClass)
        return PanelKind::Devices;
    return PanelKind::Main;
}

// Empty for a negative index, which is how the grid reports no selection, and for one past the end
// on the main and Inputdevices panels. On the Workbaskets panel any index from 0 up gets a code,
// so whoever uses it as a subscript must check the size.
std::optional<ItemCode> codeAt(win::Window client, int index)
{
    const Program& p = program();
    if (index < 0)
        return std::nullopt;
    switch (kindOf(client)) {
    case PanelKind::Main:
        if (static_cast<size_t>(index) >= p.itemCodes.size())
            return std::nullopt;
        return p.itemCodes[static_cast<size_t>(index)];
    case PanelKind::Workbaskets:
        return ItemCode::Workbasket;
    case PanelKind::Devices:
        if (static_cast<size_t>(index) >= p.devices.size())
            return std::nullopt;
        return p.devices[static_cast<size_t>(index)].device.usKind == DeviceKind::FaxQueue
                   ? ItemCode::FaxQueueItem
                   : ItemCode::DeviceItem;
    }
    return std::nullopt;
}

DeviceEntry* deviceEntryOf(win::Window client, int index)
{
    Program& p = program();
    const auto code = codeAt(client, index);
    if (!code || p.devices.empty())
        return nullptr;
    // The main panel's two device items stand for the first two entries, in whichever order these
    // are. With the fax queue first, FaxQueue gives entry 0 and Device entry 1; otherwise they
    // swap. On the Inputdevices panel the index is the entry itself.
    const bool firstIsFax = p.devices.front().device.usKind == DeviceKind::FaxQueue;
    size_t entry = 0;
    switch (*code) {
    case ItemCode::FaxQueue:
        entry = firstIsFax ? 0 : 1;
        break;
    case ItemCode::Device:
        entry = firstIsFax ? 1 : 0;
        break;
    case ItemCode::FaxQueueItem:
    case ItemCode::DeviceItem:
        entry = static_cast<size_t>(index);
        break;
    default:
        return nullptr;
    }
    // With a single device that is no fax queue, FaxQueue gives entry 1, which does not exist, and
    // the answer is null.
    return entry < p.devices.size() ? &p.devices[entry] : nullptr;
}

namespace {

u16 commandOffset(PanelKind kind)
{
    return kind == PanelKind::Workbaskets ? kWorkbasketsOffset
           : kind == PanelKind::Devices   ? kDevicesOffset
                                          : 0;
}

int selectedIndex(win::Window client)
{
    return client.send(grid::kQuerySelection).as<int>();
}

// Does nothing, and answers true, when the selected item is no device. Each failing step logs its
// own sequence number, 1 to 5, which tells the steps apart in the error log.
bool deviceCommand(win::Window client, u16 command, ErrorChain* chain)
{
    const Program& p = program();
    DeviceEntry* entry = deviceEntryOf(client, selectedIndex(client));
    if (!entry)
        return true;
    // One buffer carries the work of a command: InptCheckDevice gets it first, then the select or
    // prepare step, then InptRunDevice. The order of the calls must stay.
    std::array<u8, 256> work{};
    const ErrorLog log{fn::kCommand, chain};
    switch (command) {
    case kRunDevice:
        if (InptCheckDevice(client, p.userNumber, entry, work.data()) != 0)
            return log.failure(1, fn::kCheckDevice).answer(false);
        // A zero from InptSelectDevice ends the command without running the device, and that
        // counts as success. Only a nonzero answer leads on to InptRunDevice, whose own nonzero
        // answer is the failure.
        if (InptSelectDevice(client, work.data()) != 0 &&
            InptRunDevice(p.userNumber, entry, work.data()) != 0)
            return log.failure(2, fn::kRunInputDevice).answer(false);
        return true;
    case kDeviceSettings:
        return InptDeviceSettings(client, entry) == 0 ||
               log.failure(3, fn::kInputDeviceSettings).answer(false);
    // Only kPrepareDevice arrives here, since command lets just three ids through.
    default:
        if (InptCheckDevice(client, p.userNumber, entry, work.data()) != 0)
            return log.failure(4, fn::kCheckDevice).answer(false);
        if (InptPrepareDevice(client, entry, work.data()) != 0 &&
            InptRunDevice(p.userNumber, entry, work.data()) != 0)
            return log.failure(5, fn::kRunInputDevice).answer(false);
        return true;
    }
}

bool command(win::Window client, u16 id, ErrorChain* chain)
{
    const PanelKind kind = kindOf(client);
    const u16 offset = commandOffset(kind);
    const win::HelpInstance help = win::HelpInstance::of(client);
    // Taking the panel's offset off lets one switch serve all three menus: 8460 on the
    // Inputdevices panel is 8460 - 60 = 8400, kOpen. An id below the offset is kept as it is, so
    // the subtraction cannot wrap.
    const u16 base = id >= offset ? static_cast<u16>(id - offset) : id;
    if (kind == PanelKind::Main || kind == PanelKind::Devices) {
        // The device commands are compared by their plain id, before any offset is taken off.
        if (id == kRunDevice || id == kDeviceSettings || id == kPrepareDevice)
            return deviceCommand(client, id, chain);
    }
    switch (base) {
    case kOpen:
        // Posting sends the menu command down the same road as a pick in the grid, through
        // programMessage to openItem. With nothing selected the index is -1, which openItem
        // ignores.
        client.post(grid::kOpenSelected, selectedIndex(client));
        return true;
    case kHelpOnHelp:
        help.send(win::msg::kDisplayHelp, 0);
        return true;
    case kGeneralHelp:
        help.send(win::msg::kGeneralHelp, kind == PanelKind::Main          ? kMainHelp
                                          : kind == PanelKind::Workbaskets ? kWorkbasketsHelp
                                                                           : kDevicesHelp);
        return true;
    case kKeysHelp:
        help.send(win::msg::kDisplayHelp, kind == PanelKind::Main          ? kMainKeysHelp
                                          : kind == PanelKind::Workbaskets ? kWorkbasketsKeysHelp
                                                                           : kDevicesKeysHelp);
        return true;
    case kHelpIndex:
        help.showIndex();
        return true;
    case kProductInformation: {
        const int result = runDesktopDialog(kLogoDialog, LogoDlgProc, client);
        if (result == 0 || result == win::kDialogFailed)
            return ErrorLog{fn::kCommand, chain}.failure(1, called::kRunDialog).answer(false);
        return true;
    }
    case kExit:
        client.post(win::msg::kClose);
        return true;
    default:
        return true;
    }
}

void initMenu(win::Window client)
{
    const Program& p = program();
    const win::Menu menu = win::Frame{client.parent()}.menu();
    // The entry is null when the selected item is no device, so the pointer is tested before its
    // kind is read.
    const DeviceEntry* entry = deviceEntryOf(client, selectedIndex(client));
    LibMenuEnableItem(menu, kDeviceSettings, entry && entry->device.usKind == DeviceKind::FaxQueue);
    if (kindOf(client) == PanelKind::Main)
        LibMenuEnableItem(menu, kOpen, p.mainClosing);
}

// Keeps the device menu on the main panel's frame only while a device item is selected. The
// contains tests keep it from being inserted twice or removed when absent. An index without an
// item compares unequal to both codes and so removes the menu.
void selectionChanged(win::Window client, int index)
{
    if (kindOf(client) != PanelKind::Main)
        return;
    const auto code = codeAt(client, index);
    const win::Frame frame{client.parent()};
    const bool device = code == ItemCode::FaxQueue || code == ItemCode::Device;
    if (device && !frame.menu().contains(kDeviceMenu))
        LibMenuInsertEx(frame, kDevicesResources, kDeviceMenu, MenuPlace::BeforeLast);
    else if (!device && frame.menu().contains(kDeviceMenu))
        LibMenuRemove(frame, kDeviceMenu);
}

void activated(win::Window client, bool active)
{
    Program& p = program();
    // A close that is already waiting in the queue takes precedence: a running count is told to
    // stop, and no new one is started that the close would then have to wait for.
    const bool closePending = win::peekMessage(client, win::msg::kClose).has_value();
    if (closePending) {
        if (p.countRunning)
            p.countStop.set();
        return;
    }
    if (!active)
        return;
    const PanelKind kind = kindOf(client);
    // Counting is for panels that show workbaskets: the Workbaskets panel, or the main panel when
    // it holds the only workbasket. While one count runs, activating a panel starts no other.
    const bool counts = kind == PanelKind::Workbaskets ||
                        (kind == PanelKind::Main &&
                         std::ranges::find(p.itemCodes, ItemCode::OnlyWorkbasket) != p.itemCodes.end());
    if (counts && !p.countRunning && !startCount(client, nullptr))
        ErrorLog{fn::kPanelProcedure}.failure(2, called::kStartThread);
}

void countEnded()
{
    Program& p = program();
    p.countRunning = false;
    // The exchange empties the shared list before the first post, and the loop walks the old
    // contents. Each panel that asked to close during the count gets a fresh kClose, which goes
    // through closeRequest again.
    for (const win::Window panel : std::exchange(p.closeAskedDuringCount, {}))
        panel.post(win::msg::kClose);
}

// Runs before the default procedure, while the help and the grid can still be detached from the
// window.
void destroyed(win::Window client)
{
    Program& p = program();
    LibHelpDetach(client.parent(), nullptr);
    client.send(grid::kEnd);
    if (client == p.workbasketsPanel)
        p.workbasketsPanel = {};
    if (client == p.devicesPanel)
        p.devicesPanel = {};
    // Every panel lowers the count once, and the one that brings it to 0 logs off. A failed logoff
    // is only logged; the workbaskets and devices are cleared either way.
    if (--p.panels == 0) {
        oim::Reply reply;
        if (reply.call(OIMLOGOFF) != Code::Ok)
            ErrorLog{fn::kPanelProcedure}.failure(4, {called::kOimLogoff, reply});
        p.workbaskets.clear();
        p.devices.clear();
    }
}

/// The messages from kUser up: false is a failure, which is logged.
std::optional<win::Answer> programMessage(const win::Message& m, ErrorChain* chain)
{
    Program& p = program();
    switch (m.id) {
    case DOCWIN_QUERYTYPE:
        return toNumber(OwnerType::Panel);
    case fileroom::kReady:
        return 0;
    case kDeviceWindowEnded:
        // The low word of the first parameter is the device's id. Forgetting the window lets
        // openDevice start the device again; an id that matches no entry changes nothing.
        for (DeviceEntry& entry : p.devices)
            if (entry.device.usDeviceId == m.first.low()) {
                entry.fOpen = false;
                entry.window = {};
            }
        return 0;
    case kQuerySpoolDevices:
        return spoolDeviceList(chain);
    case kQueryUserNumber:
        // The flag above the low word tells a real answer from the 0 that a window gives to a
        // message it does not know. User 7 is answered as 0x10007.
        return kUserKnown | p.userNumber;
    case kStartUp:
        return startUp(m.window, chain);
    case kListCreated:
        return listCreated(m.window, m, chain) ? 0 : 1;
    case kListEnded:
        return listEnded(m.window, m, chain) ? 0 : 1;
    case kListEndAnswered:
        return listEndAnswered(m.window, m, chain) ? 0 : 1;
    case kKillSignal:
        killSignalSeen();
        return 0;
    case kDeviceEndAnswered:
        return deviceEndAnswered(m.window, m, chain) ? 0 : 1;
    case kCountEnded:
        countEnded();
        return 0;
    case grid::kSelectionChanged:
        selectionChanged(m.window, m.first.as<int>());
        return 0;
    case grid::kOpenSelected:
        // The answer is 0 even after a failure, which is only logged here; a box, where there is
        // one, was shown further down.
        if (!openItem(m.window, m.first.as<int>(), chain))
            ErrorLog{fn::kPanelMessage, chain}.failure(1, fn::kOpenItem);
        return 0;
    default:
        return std::nullopt;
    }
}

} // namespace

extern "C" win::Answer SELECTIONPANELCLIENTWNDPROC(const win::Message& m)
{
    Program& p = program();
    ErrorChain chain = 0;
    switch (m.id) {
    case win::msg::kCreate: {
        const WaitPointer wait;
        const PanelKind kind = kindOf(m.window);
        // The main panel gets no items during its creation; its start comes with kStartUp, in
        // programMessage. The other two are filled here, and a failure is logged and answered with
        // 1.
        if (kind == PanelKind::Main)
            return 0;
        if (!fillPanel(m.window,
                       kind == PanelKind::Workbaskets ? ItemCode::WorkbasketsPanel : ItemCode::DevicesPanel,
                       &chain)) {
            ErrorLog{fn::kPanelProcedure, &chain}.failure(3, fn::kFillPanel);
            return 1;
        }
        return 0;
    }
    case win::msg::kDestroy:
        destroyed(m.window);
        return win::defaultProc(m);
    case win::msg::kActivate:
        activated(m.window, win::ActivateEvent::from(m).active);
        return win::defaultProc(m);
    case win::msg::kCommand:
        if (!command(m.window, win::CommandEvent::from(m).id, &chain))
            ErrorLog{fn::kPanelProcedure, &chain}
                .failure(5, fn::kCommand)
                .box(m.window, text::kCommandFailed, boxhelp::kCommandFailed);
        return 0;
    case win::msg::kPaint: {
        auto painter = win::Painter::beginPaint(m.window);
        painter.fill(painter.area(), win::systemColor(win::SystemColor::Window));
        return 0;
    }
    case win::msg::kTimer:
        // Other timers are ignored.
        if (m.first.low() == kCloseTimer)
            closeTick(m.window);
        return 0;
    case win::msg::kClose:
        // The default procedure does not see this message, so what becomes of the window is up to
        // closeRequest alone.
        closeRequest(m.window, &chain);
        return 0;
    case win::msg::kInitMenu:
        initMenu(m.window);
        return 0;
    case win::msg::kPointerMove:
        // While the program closes, the wait pointer is set on every move, and the message is kept
        // from the default procedure, which could set another shape.
        if (p.closing) {
            win::setPointerShape(win::PointerShape::Wait);
            return 1;
        }
        return win::defaultProc(m);
    case win::msg::kQueryKeysHelp:
        return kMainKeysHelp;
    default:
        break;
    }
    if (m.id < win::msg::kUser)
        return win::defaultProc(m);
    const auto answer = programMessage(m, &chain);
    // A message that programMessage does not know is answered with 0.
    return answer.value_or(0);
}

} // namespace lumaris::panel

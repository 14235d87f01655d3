// SELECTIONPANELCLIENTWNDPROC: the client of the three panels. Once a panel has items its grid sees each
// message first. It opens what the user picks, takes the list and device libraries' notices, and runs
// the orderly close of the program.
#include "desktop/browsers/file_room.h"
#include "desktop/common/document_window.h"
#include "desktop/common/error_log.h"
#include "desktop/common/window_tools.h"
#include "desktop/logon/logo.h"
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
namespace {

constexpr u16 kCloseTimer = 1;
constexpr auto kCloseTick = std::chrono::milliseconds{2000};
constexpr int kMostCloseTicks = 5;
constexpr const char* kPlacementName = "SELECTIONPANEL";

enum class PanelKind { Main, Workbaskets, Devices };

PanelKind kindOf(win::Window client)
{
    const std::string name = client.className();
    if (name == kWorkbasketsClass)
        return PanelKind::Workbaskets;
    if (name == kInputDevicesClass)
        return PanelKind::Devices;
    return PanelKind::Main;
}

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

/// The device table's entry of a device item, or null.
DeviceEntry* deviceEntryOf(win::Window client, int index)
{
    Program& p = program();
    const auto code = codeAt(client, index);
    if (!code || p.devices.empty())
        return nullptr;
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
    return entry < p.devices.size() ? &p.devices[entry] : nullptr;
}

void enableFrameMenus(win::Window client, bool enabled)
{
    const win::Frame frame{client.parent()};
    frame.systemMenu().enable(enabled);
    frame.menu().enable(enabled);
}

ListRecordPtr newListRecord(ErrorChain* chain)
{
    return ListRecordPtr{static_cast<ListRecord*>(LibSegAlloc(sizeof(ListRecord), chain))};
}

enum class Found { No, Yes, Error };

/// Asks each list frame what it shows, and activates the one that shows `id`.
Found findOpenList(const ItemId& id, ErrorChain* chain)
{
    const ListRecordPtr record = newListRecord(chain);
    if (!record)
        return Found::Error;
    for (const win::Frame frame : framesWithClient(kListWindowClass)) {
        *record = {};
        if (frame.send(listmsg::kQueryShownId, record.get(), program().processId)) {
            if (chain)
                *chain = record->chain;
            ErrorLog{fn::kFindList, chain}.failure(1, {shared::kCallFailed, record->code});
            return Found::Error;
        }
        if (record->id == id) {
            bringForward(frame);
            return Found::Yes;
        }
    }
    return Found::No;
}

WorkbasketEntry* workbasketWithId(const ItemId& id)
{
    for (WorkbasketEntry& entry : program().workbaskets)
        if (entry.id == id)
            return &entry;
    return nullptr;
}

bool createList(win::Window client, const ItemId& id, StringId sequence, ErrorChain* chain)
{
    ListRecordPtr record = newListRecord(chain);
    if (!record)
        return false;
    record->id = id;
    if (LobjCreate(client, program().userNumber, kListCreated, record.get()) != 0) {
        return ErrorLog{fn::kFindList, chain}.failure(sequence, called::kLobjCreate).answer(false);
    }
    record.release(); // The notice hands it back.
    return true;
}

bool openWorkbasket(win::Window client, WorkbasketEntry& entry, ErrorChain* chain)
{
    if (entry.fOpen)
        return true;
    const ErrorLog log{fn::kOpenWorkbasket, chain};
    switch (findOpenList(entry.id, log.chain())) {
    case Found::Yes:
        return true;
    case Found::Error:
        return ErrorLog{fn::kOpenItem, chain}.failure(2, fn::kFindOpenList).answer(false);
    case Found::No:
        break;
    }
    if (!createList(client, entry.id, 3, log.chain())) {
        log.failure(1, fn::kFindList).box(client, text::kWorkbasketNotOpened, boxhelp::kWorkbasketNotOpened);
        return false;
    }
    entry.fOpen = true;
    return true;
}

bool openPersonalList(win::Window client, ErrorChain* chain)
{
    const ErrorLog log{fn::kOpenItem, chain};
    const auto value =
        profile::read(profile::preferencesSection(program().userNumber), profile::Name::PersonalList);
    if (!value)
        return log.failure(33, called::kLibProfileRead).answer(false);
    const ItemId id = ItemId::fromText(std::string_view{*value}.substr(0, kItemIdLength));
    switch (findOpenList(id, log.chain())) {
    case Found::Yes:
        return true;
    case Found::Error:
        return log.failure(2, fn::kFindOpenList).answer(false);
    case Found::No:
        return createList(client, id, 31, log.chain());
    }
    return false;
}

bool openFileRoom(win::Window client, ErrorChain* chain)
{
    const auto module = kernel::Module::load("QORTFR");
    const auto start = module ? module->entry<decltype(STARTFILEROOM)>("STARTFILEROOM")
                              : kernel::Result<decltype(&STARTFILEROOM)>{kernel::Error::NotFound};
    if (!start) {
        MsgBox(client, text::kNoFileRoom, win::box::kInformation);
        return true;
    }
    win::Window frame;
    const FileRoomStart started = (*start)(client, program().userNumber, &frame, chain);
    if (started == FileRoomStart::Failed)
        return false;
    if (frame)
        bringForward(frame);
    return true;
}

bool openDevice(win::Window client, int index, ErrorChain* chain)
{
    DeviceEntry* entry = deviceEntryOf(client, index);
    if (!entry)
        return true;
    if (entry->window.alive()) {
        bringForward(entry->window.parent());
        return true;
    }
    const win::Window window = InptStartDevice(program().mainClient, program().userNumber, entry);
    if (!window)
        return ErrorLog{fn::kOpenItem, chain}.failure(3, fn::kStartDevice).answer(false);
    entry->fOpen = true;
    entry->window = window;
    return true;
}

bool openItem(win::Window client, int index, ErrorChain* chain)
{
    Program& p = program();
    if (p.mainClosing)
        return true;
    const auto code = codeAt(client, index);
    if (!code)
        return true;
    switch (*code) {
    case ItemCode::Workbasket:
    case ItemCode::OnlyWorkbasket: {
        const size_t entry = *code == ItemCode::OnlyWorkbasket ? 0 : static_cast<size_t>(index);
        return entry < p.workbaskets.size() && openWorkbasket(client, p.workbaskets[entry], chain);
    }
    case ItemCode::WorkbasketsPanel:
    case ItemCode::DevicesPanel:
        if (!openPanel(*code, chain)) {
            ErrorLog{fn::kOpenItem, chain}
                .failure(2, fn::kOpenPanel)
                .box(client, text::kPanelNotOpened, boxhelp::kPanelNotOpened);
            return false;
        }
        return true;
    case ItemCode::FileRoom:
        return openFileRoom(client, chain);
    case ItemCode::FaxQueue:
    case ItemCode::Device:
    case ItemCode::FaxQueueItem:
    case ItemCode::DeviceItem:
        return openDevice(client, index, chain);
    case ItemCode::PersonalList:
        return openPersonalList(client, chain);
    }
    return true;
}

// Lists

void listFailed(win::Window client, const ListRecordPtr& record, ErrorChain* chain)
{
    ErrorLog{fn::kPanelMessage, chain}
        .failure(2, fn::kListCreated)
        .box(client, text::kListFailed, boxhelp::kListFailed);
    if (WorkbasketEntry* entry = workbasketWithId(record->id))
        entry->fOpen = false;
}

void closeListFrame(const ListRecord& record)
{
    win::Frame::around(record.list).post(win::msg::kClose);
}

bool listCreated(win::Window client, const win::Message& m, ErrorChain* chain)
{
    ListNotice notice = ListNotice::take(m);
    const ErrorLog log{fn::kListCreated, chain};
    if (notice.code != 0) {
        log.failure(2, {fn::kListCreateNotice, notice.code});
        listFailed(client, notice.record, chain);
        return true;
    }
    oim::Reply type;
    if (type.call(OIMGETITEMTYPE, notice.record->id) != Code::Ok) {
        closeListFrame(*notice.record);
        listFailed(client, notice.record, chain);
        return true;
    }
    bool openFirst = false;
    if (static_cast<oim::ItemType>(type.aux()) == oim::ItemType::Workbasket &&
        program().options.fullAccess == 0) {
        const auto mode = profile::readNumber(profile::workbasketSection(notice.record->id.view()),
                                              profile::Name::OpenMode);
        if (!mode) {
            closeListFrame(*notice.record);
            listFailed(client, notice.record, chain);
            return true;
        }
        openFirst = *mode == 1;
    }
    ListRecord* record = notice.record.get();
    if (LobjOpen(client, record->list, record->id, ListDisplay::ListOnly, openFirst, kListEnded, record) ==
        0) {
        notice.record.release();
        return true;
    }
    log.failure(1, called::kLobjOpen);
    closeListFrame(*record);
    listFailed(client, notice.record, chain);
    return true;
}

bool listEnded(win::Window client, const win::Message& m, ErrorChain* chain)
{
    const ListNotice notice = ListNotice::take(m);
    if (!notice.record)
        return true;
    for (WorkbasketEntry& entry : program().workbaskets)
        if (entry.id == notice.record->id)
            entry.fOpen = false;
    if (notice.code == kListEnded || notice.code < kFirstListFailure)
        return true;
    ErrorLog{fn::kPanelMessage, chain}
        .failure(3, {fn::kListNotice, notice.code})
        .box(client, text::kListFailed, boxhelp::kListEndedBadly);
    closeListFrame(*notice.record);
    return true;
}

// Closing

std::vector<win::Frame> listFrames(bool visible)
{
    std::vector<win::Frame> frames;
    for (const win::Frame frame : framesWithClient(kListWindowClass))
        if (frame.processId() == program().processId && frame.isVisible() == visible)
            frames.push_back(frame);
    return frames;
}

void startCloseWait(win::Window client)
{
    Program& p = program();
    for (const win::Frame frame : listFrames(false))
        frame.post(win::msg::kClose);
    p.closing = true;
    p.closeWait = true;
    LibCountWaitPointer(1);
    client.startTimer(kCloseTimer, kCloseTick);
}

/// A refused close leaves the main panel as usable as before it.
void closeRefused(win::Window client, ErrorChain* chain)
{
    Program& p = program();
    ErrorLog{fn::kPanelProcedure, chain}.failure(6, fn::kCloseRequest);
    enableFrameMenus(client, true);
    client.enable();
    p.mainClosing = false;
    p.closing = false;
}

void closeMain(win::Window client, ErrorChain* chain)
{
    Program& p = program();
    for (const win::Frame frame : framesWithClient(fileroom::kWindowClass)) {
        if (frame.send(fileroom::kCloseIfIdle).as<int>() == 0) {
            MsgBox(client, text::kCloseRefused, win::box::kWarning);
            return closeRefused(client, chain);
        }
    }
    p.pendingDevices = 0;
    p.pendingLists = 0;
    for (const win::Frame frame : listFrames(true)) {
        ListRecordPtr record = newListRecord(chain);
        if (!record)
            continue;
        ++p.pendingLists;
        ListRecord* raw = record.release();
        if (LobjNotifyEnd(client, frame, kListEndAnswered, raw) != 0) {
            --p.pendingLists;
            LibSegFree(raw);
        }
    }
    for (const win::Frame frame : framesWithClient(kInputDeviceClass)) {
        ++p.pendingDevices;
        InptEnd(client, frame.client());
    }
    for (const std::string_view panel : {kWorkbasketsClass, kInputDevicesClass})
        for (const win::Frame frame : framesWithClient(panel))
            frame.post(win::msg::kClose);
    if (p.pendingDevices == 0 && p.pendingLists == 0)
        startCloseWait(client);
}

void closeRequest(win::Window client, ErrorChain* chain)
{
    Program& p = program();
    LibSaveWindowState(client);
    if (p.countRunning) {
        p.closeAskedDuringCount.insert(client);
        p.countStop.set();
        return;
    }
    const PanelKind kind = kindOf(client);
    const win::Frame frame{client.parent()};
    const char* key = kind == PanelKind::Main          ? "MAINSELPANEL"
                      : kind == PanelKind::Workbaskets ? "WORKBASKETSELPANEL"
                                                       : "INPUTDEVICESSELPANEL";
    if (kind == PanelKind::Main) {
        client.disable();
        p.mainClosing = true;
    } else if (kind == PanelKind::Workbaskets &&
               std::ranges::any_of(p.workbaskets, &WorkbasketEntry::fOpen)) {
        MsgBox(client, text::kCloseRefused, win::box::kWarning);
        ErrorLog{fn::kPanelProcedure, chain}.failure(6, fn::kCloseRequest);
        return;
    }
    enableFrameMenus(client, false);
    LibSavePlacement(p.userNumber, kPlacementName, key, frame, chain);
    if (kind != PanelKind::Main) {
        frame.destroy();
        return;
    }
    closeMain(client, chain);
}

void closeTick(win::Window client)
{
    Program& p = program();
    client.stopTimer(kCloseTimer);
    if (!p.closeWait)
        return;
    if (!listFrames(true).empty()) {
        if (++p.closeWaitTicks <= kMostCloseTicks) {
            client.startTimer(kCloseTimer, kCloseTick);
            return;
        }
        p.closeWait = false;
        p.closeWaitTicks = 0;
        LibCountWaitPointer(-1);
        MsgBox(client, text::kCloseRefused, win::box::kInformation);
        return closeRefused(client, nullptr);
    }
    p.closeWaitTicks = 0;
    for (const win::Frame frame : listFrames(false))
        frame.post(win::msg::kClose);
    p.closing = true;
    client.post(win::msg::kQuit);
    win::postQuit();
}

bool listEndAnswered(win::Window client, const win::Message& m, ErrorChain* chain)
{
    Program& p = program();
    const ListNotice notice = ListNotice::take(m);
    if (notice.code != 0) {
        closeRefused(client, chain);
        return true;
    }
    if (notice.record)
        closeListFrame(*notice.record);
    if (--p.pendingLists <= 0 && p.pendingDevices <= 0)
        startCloseWait(client);
    return true;
}

bool deviceEndAnswered(win::Window client, const win::Message& m, ErrorChain* chain)
{
    Program& p = program();
    const auto answer = static_cast<DeviceEnd>(m.first.low());
    if (answer == DeviceEnd::Refused) {
        closeRefused(client, chain);
        return true;
    }
    if (answer == DeviceEnd::Failed)
        ErrorLog{fn::kPanelMessage, chain}.failure(1, fn::kDeviceEnded);
    const u16 id = m.second.as<win::Window>().send(kQueryDeviceId).low();
    for (DeviceEntry& entry : p.devices)
        if (entry.device.usDeviceId == id)
            entry.fOpen = false;
    if (--p.pendingDevices <= 0 && p.pendingLists <= 0)
        startCloseWait(client);
    return true;
}

// Commands and menus

bool deviceCommand(win::Window client, u16 command, ErrorChain* chain)
{
    const Program& p = program();
    DeviceEntry* entry = deviceEntryOf(client, selectedIndex(client));
    if (!entry)
        return true;
    std::array<u8, 256> work{};
    const ErrorLog log{fn::kCommand, chain};
    switch (command) {
    case kRunDevice:
        if (InptCheckDevice(client, p.userNumber, entry, work.data()) != 0)
            return log.failure(1, fn::kCheckDevice).answer(false);
        if (InptSelectDevice(client, work.data()) != 0 &&
            InptRunDevice(p.userNumber, entry, work.data()) != 0)
            return log.failure(2, fn::kRunInputDevice).answer(false);
        return true;
    case kDeviceSettings:
        return InptDeviceSettings(client, entry) == 0 ||
               log.failure(3, fn::kInputDeviceSettings).answer(false);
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
    const u16 base = id >= offset ? static_cast<u16>(id - offset) : id;
    if (kind == PanelKind::Main || kind == PanelKind::Devices) {
        if (id == kRunDevice || id == kDeviceSettings || id == kPrepareDevice)
            return deviceCommand(client, id, chain);
    }
    switch (base) {
    case kOpen:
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
    const DeviceEntry* entry = deviceEntryOf(client, selectedIndex(client));
    LibMenuEnableItem(menu, kDeviceSettings, entry && entry->device.usKind == DeviceKind::FaxQueue);
    if (kindOf(client) == PanelKind::Main)
        LibMenuEnableItem(menu, kOpen, p.mainClosing);
}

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
    const bool closePending = win::peekMessage(client, win::msg::kClose).has_value();
    if (closePending) {
        if (p.countRunning)
            p.countStop.set();
        return;
    }
    if (!active)
        return;
    const PanelKind kind = kindOf(client);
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
    for (const win::Window panel : std::exchange(p.closeAskedDuringCount, {}))
        panel.post(win::msg::kClose);
}

void destroyed(win::Window client)
{
    Program& p = program();
    LibHelpDetach(client.parent(), nullptr);
    client.send(grid::kEnd);
    if (client == p.workbasketsPanel)
        p.workbasketsPanel = {};
    if (client == p.devicesPanel)
        p.devicesPanel = {};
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
        for (DeviceEntry& entry : p.devices)
            if (entry.device.usDeviceId == m.first.low()) {
                entry.fOpen = false;
                entry.window = {};
            }
        return 0;
    case kQuerySpoolDevices:
        return spoolDeviceList(chain);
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
        if (m.first.low() == kCloseTimer)
            closeTick(m.window);
        return 0;
    case win::msg::kClose:
        closeRequest(m.window, &chain);
        return 0;
    case win::msg::kInitMenu:
        initMenu(m.window);
        return 0;
    case win::msg::kPointerMove:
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
    return answer.value_or(0);
}

} // namespace lumaris::panel

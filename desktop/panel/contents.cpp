// What the three panels show: the workbasket table, the device table and the main panel's items.
#include "desktop/common/error_log.h"
#include "desktop/common/item_scopes.h"
#include "desktop/common/window_tools.h"
#include "desktop/panel/ids.h"
#include "desktop/panel/program.h"
#include "outside/desktop-common/memory.h"
#include "outside/desktop-common/profile.h"
#include "outside/desktop-common/text.h"
#include "outside/item-manager/item_manager.h"
#include "outside/item-manager/reply.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/text.h"
#include "platform/window/all.h"

#include <algorithm>
#include <cstring>

namespace lumaris::panel {
namespace {

constexpr size_t kLongestWorkbasketName = 20;
constexpr size_t kLongestTitlePart = 30;

/// Whether a user list ("A" when absent) names the user, or everybody with "0".
bool listNamesUser(std::string_view users, std::string_view userNumberText)
{
    return std::ranges::any_of(tokensOf(users, ","), [&](std::string_view token) {
        return token == userNumberText || token == "0";
    });
}

grid::PanelItem workbasketItem(const Program& p)
{
    if (p.workbaskets.size() == 1)
        return {p.workbaskets.front().name, kWorkbasketIcon};
    return {loadString(text::kWorkbaskets), kWorkbasketIcon};
}

bool isFaxQueue(const DeviceEntry& entry)
{
    return entry.device.usKind == DeviceKind::FaxQueue;
}

std::string deviceSectionName(const SplDevEntry& device, u16 number)
{
    return profile::deviceSection(
               device.usKind == DeviceKind::FaxQueue ? profile::kFaxQueueDevice : device.name, number)
        .text();
}

/// Once per desktop profile: the settings of each device numbered 0 move to its sections numbered 1, where
/// those have none. A failed entry backs out its own copy and leaves the marker unwritten.
void convertDeviceSettingsOnce(const std::vector<SplDevEntry>& devices)
{
    const profile::Path markerSection{"QORTUPG"};
    const profile::Path markerKey{"LOCAL_SERVER_CONVERSION"};
    if (profile::read(markerSection, markerKey) || devices.empty())
        return;
    for (const SplDevEntry& device : devices) {
        if (device.usNumber != 1 && device.usNumber != 2)
            continue;
        oim::Reply reply;
        Transaction transaction{reply};
        if (!transaction)
            return;
        const profile::Path from{deviceSectionName(device, 0)};
        const profile::Path to{deviceSectionName(device, 1)};
        bool copied = true;
        if (!profile::read(to, profile::Name::Enabled)) {
            if (const auto enabled = profile::read(from, profile::Name::Enabled)) {
                copied = profile::write(to, profile::Name::Enabled, *enabled);
                if (const auto users = profile::read(from, profile::Name::AllowedUsers); copied && users)
                    copied = profile::write(to, profile::Name::AllowedUsers, *users);
            }
        }
        if (!copied || transaction.commit(reply) != Code::Ok)
            return;
    }
    profile::write(markerSection, markerKey, "1");
}

} // namespace

bool buildWorkbasketTable(ErrorChain* pChain)
{
    Program& p = program();
    p.workbaskets.clear();
    const ErrorLog log{fn::kWorkbasketTable, pChain};
    oim::Reply list;
    if (list.call(OIMENUMERATEWORKBASKETS, oim::kSystemName) != Code::Ok)
        return log.failure(2, {called::kOimEnumerateWorkbaskets, list}).answer(false);

    for (const ItemId& id : list.list<ItemId>()) {
        const auto users = profile::read(profile::workbasketSection(id.view()), profile::Name::AllowedUsers);
        if (p.options.fullAccess == 0 && !listNamesUser(users.value_or("A"), p.userNumberText))
            continue;
        oim::Reply info;
        if (info.call(OIMGETWORKBASKETINFO, id) != Code::Ok) {
            ErrorLog{fn::kUserWorkbaskets, log.chain()}.failure(2, {called::kOimGetWorkbasketInfo, info});
            return log.failure(5, fn::kUserWorkbaskets).answer(false);
        }
        const std::string name{fieldText(info.as<oim::WorkbasketInfo>()->szName)};
        p.workbaskets.push_back({name.substr(0, kLongestWorkbasketName), id});
    }
    std::ranges::stable_sort(p.workbaskets, {}, &WorkbasketEntry::name);
    return true;
}

const void* spoolDeviceList(ErrorChain* pChain)
{
    static const void* held = nullptr;
    if (held)
        return held;
    const ErrorLog log{fn::kSpoolList, pChain};
    if (const auto opened = kernel::openSharedSegment(kSpoolDeviceSegment))
        return held = *opened;
    else if (opened.error() != kernel::Error::NotFound)
        return log.failure(3, {called::kOpenSharedSegment, opened.error()}).answer(nullptr);

    oim::Reply reply;
    if (reply.call(SdsQueryDevices) != Code::Ok)
        return log.failure(2, {called::kSdsQueryDevices, reply}).answer(nullptr);
    const auto* bytes = reply.as<u8>();
    const size_t size = bytes ? static_cast<size_t>(bytes[0] | bytes[1] << 8) : 0;
    const auto created = kernel::createOrOpenSharedSegment(kSpoolDeviceSegment, std::max<size_t>(size, 4));
    if (!created) {
        LibReportNoMemory(log.chain());
        return log.failure(1, {called::kCreateSharedSegment, created.error()}).answer(nullptr);
    }
    if (created->created && bytes)
        std::memcpy(created->memory, bytes, size);
    return held = created->memory;
}

bool buildDeviceTable(ErrorChain* pChain)
{
    Program& p = program();
    p.devices.clear();
    p.devicesOneByOne = true;
    const ErrorLog log{fn::kDeviceTable, pChain};
    const void* segment = spoolDeviceList(log.chain());
    const size_t size = segment ? kernel::segmentSize(segment).valueOr(0) : 0;
    const auto list = segment ? decodeDeviceList({static_cast<const u8*>(segment), size}) : std::nullopt;
    if (!list) {
        log.failure(1, fn::kSpoolList);
        MsgBox(p.mainClient, text::kNoDeviceList, win::box::kWarning);
        return true;
    }

    convertDeviceSettingsOnce(*list);
    int inputs = 0;
    int faxQueues = 0;
    for (SplDevEntry device : *list) {
        if (device.usKind != DeviceKind::Input && device.usKind != DeviceKind::FaxQueue)
            continue;
        if (device.usNumber == 2)
            device.usNumber = 1;
        const profile::Path section{deviceSectionName(device, device.usNumber)};
        if (profile::read(section, profile::Name::Enabled).value_or("0") != "1")
            continue;
        const std::string users = profile::read(section, profile::Name::AllowedUsers).value_or("A");
        if (users.empty())
            continue;
        if (users != "0" && p.options.fullAccess == 0 && !listNamesUser(users, p.userNumberText))
            continue;
        if (device.usKind == DeviceKind::FaxQueue) {
            ++faxQueues;
            device.title = messageText(device.usNumber == 1 ? shared::kSecondFaxQueue : shared::kFaxQueue)
                               .substr(0, SplDevEntry::kLongestTitle);
        } else {
            ++inputs;
        }
        p.devices.push_back({device});
    }
    p.devicesOneByOne = inputs < 2 && faxQueues < 2;
    if (!p.devicesOneByOne)
        std::ranges::stable_sort(p.devices, {}, [](const DeviceEntry& e) { return e.device.usNumber; });
    return true;
}

bool buildMainPanel(win::Window client, ErrorChain* pChain)
{
    Program& p = program();
    const ErrorLog log{fn::kMainPanel, pChain};
    std::vector<grid::PanelItem> items;
    p.itemCodes.clear();
    const auto add = [&](ItemCode code, grid::PanelItem item) {
        if (item.text.empty())
            item.text = " ";
        items.push_back(std::move(item));
        p.itemCodes.push_back(code);
    };

    if (p.options.fileRoom != 0 || p.options.fullAccess != 0)
        add(ItemCode::FileRoom, {loadString(text::kFileRoom), kFileRoomIcon});
    if (p.options.workbaskets != 0 || p.options.fullAccess != 0) {
        add(ItemCode::PersonalList, {loadString(shared::kPersonalList), kPersonalListIcon});
        p.onlyWorkbasketIndex = static_cast<int>(items.size());
        if (!buildWorkbasketTable(log.chain()))
            return log.failure(29, fn::kWorkbasketTable).answer(false);
        if (!p.workbaskets.empty())
            add(p.workbaskets.size() == 1 ? ItemCode::OnlyWorkbasket : ItemCode::WorkbasketsPanel,
                workbasketItem(p));
    }
    if (!buildDeviceTable(log.chain()))
        return log.failure(4, fn::kDeviceTable).answer(false);
    if (!p.devices.empty()) {
        if (p.devicesOneByOne) {
            for (const DeviceEntry& entry : p.devices)
                add(isFaxQueue(entry) ? ItemCode::FaxQueue : ItemCode::Device,
                    {entry.device.title, isFaxQueue(entry) ? kFaxQueueIcon : kDeviceIcon});
        } else {
            add(ItemCode::DevicesPanel, {loadString(text::kInputDevices), kDevicesIcon});
        }
    }
    if (items.empty())
        return true;

    const win::Frame frame{client.parent()};
    if (!LibRestorePlacement(p.userNumber, kPlacementName, kMainPlacementKey, frame, log.chain()))
        log.failure(6, called::kLibRestorePlacement);
    frame.place(win::Placement{win::place::kShow | win::place::kActivate});
    if (!grid::makeGrid(client, items, 0, log.chain()))
        return log.failure(7, grid::fn::kMakeGrid).answer(false);
    ++p.panels;
    client.send(win::msg::kActivate, true, frame);
    return true;
}

bool fillPanel(win::Window client, ItemCode kind, ErrorChain* pChain)
{
    const Program& p = program();
    std::vector<grid::PanelItem> items;
    if (kind == ItemCode::WorkbasketsPanel) {
        for (const WorkbasketEntry& entry : p.workbaskets)
            items.push_back({entry.name, kWorkbasketIcon});
    } else {
        for (const DeviceEntry& entry : p.devices)
            items.push_back({entry.device.title, isFaxQueue(entry) ? kFaxQueueIcon : kDeviceIcon});
    }
    if (!grid::makeGrid(client, items, 0, pChain))
        return ErrorLog{fn::kFillPanel, pChain}.failure(1, grid::fn::kMakeGrid).answer(false);
    ++program().panels;
    return true;
}

bool openPanel(ItemCode kind, ErrorChain* pChain)
{
    Program& p = program();
    if (p.mainClosing)
        return true;
    const bool workbaskets = kind == ItemCode::WorkbasketsPanel;
    win::Window& remembered = workbaskets ? p.workbasketsPanel : p.devicesPanel;
    const std::string_view clientClass = workbaskets ? kWorkbasketsClass : kInputDevicesClass;
    if (remembered.alive() && remembered.className() == clientClass) {
        bringForward(remembered.parent());
        return true;
    }

    const ErrorLog log{fn::kOpenPanel, pChain};
    win::registerClass(clientClass, {SELECTIONPANELCLIENTWNDPROC, 0, 4});
    std::string title = loadString(text::kProductTitle).substr(0, kLongestTitlePart);
    title += " - ";
    title += loadString(workbaskets ? text::kWorkbaskets : text::kInputDevices).substr(0, kLongestTitlePart);

    const win::Frame frame = win::createFrame({
        .parent = win::kObjectWindow,
        .flags = win::frame::kStandard | win::frame::kVerticalScroll,
        .title = title,
        .clientClass = clientClass,
        .clientStyle = win::style::kSyncPaint,
        .resources = &desktopResources(),
        .id = workbaskets ? kWorkbasketsResources : kDevicesResources,
    });
    if (!frame)
        return log.failure(4, {called::kCreateFrame, win::lastError()}).answer(false);
    frame.setParent(win::kDesktop);
    LibRestorePlacement(p.userNumber, kPlacementName,
                        workbaskets ? kWorkbasketsPlacementKey : kDevicesPlacementKey, frame, log.chain());
    frame.place(win::Placement{win::place::kShow | win::place::kActivate});
    if (!LibHelpAttach(frame, log.chain()))
        log.failure(7, called::kLibHelpAttach)
            .box(p.mainClient, text::kHelpNotAttached, boxhelp::kHelpNotAttached);
    remembered = frame.client();
    return true;
}

} // namespace lumaris::panel

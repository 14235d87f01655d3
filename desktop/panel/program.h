// The desktop program's state and the routines that share it. The main thread owns it all, except the
// flags and semaphores that say so.
#pragma once

#include "desktop/logon/logon.h"
#include "desktop/panel/icon_grid.h"
#include "outside/input-devices/input_devices.h"
#include "outside/item-manager/item_id.h"
#include "platform/kernel/semaphore.h"
#include "platform/window/message.h"

#include <atomic>
#include <memory>
#include <set>
#include <vector>

namespace lumaris::panel {

inline constexpr std::string_view kWorkbasketsClass = "Workbaskets";
inline constexpr std::string_view kInputDevicesClass = "Inputdevices";

/// The name under which the panels keep their places, and each panel's key.
inline constexpr std::string_view kPlacementName = "SELECTIONPANEL";
inline constexpr std::string_view kMainPlacementKey = "MAINSELPANEL";
inline constexpr std::string_view kWorkbasketsPlacementKey = "WORKBASKETSELPANEL";
inline constexpr std::string_view kDevicesPlacementKey = "INPUTDEVICESSELPANEL";

/// Posted to the main client.
inline constexpr win::MessageId kStartUp = 12106;
inline constexpr win::MessageId kListCreated = 12107;
inline constexpr win::MessageId kListEnded = 12108;
inline constexpr win::MessageId kListEndAnswered = 12116;
inline constexpr win::MessageId kKillSignal = 12117;
/// Posted by the count thread when it has ended, however it ended.
inline constexpr win::MessageId kCountEnded = 12118;

/// The main panel's item codes. The Workbaskets panel's items are all Workbasket, and the Inputdevices
/// panel's FaxQueueItem or DeviceItem.
enum class ItemCode : u16 {
    Workbasket = 0,
    OnlyWorkbasket = 1,
    WorkbasketsPanel = 2,
    FileRoom = 3,
    FaxQueue = 4,
    Device = 5,
    FaxQueueItem = 6,
    DeviceItem = 7,
    DevicesPanel = 8,
    PersonalList = 12,
};

struct WorkbasketEntry {
    std::string name;
    ItemId id;
    bool fOpen = false; ///< From the creation of its list until the list reports.
};

struct Program {
    win::Window mainClient;
    u32 processId = 0;
    std::atomic<bool> closing = false; ///< The program has decided to end.
    LogonBlock logon;
    u16 userNumber = 0;
    std::string userNumberText;
    UserLogonValues options;

    std::vector<ItemCode> itemCodes; ///< Of the main panel.
    std::vector<WorkbasketEntry> workbaskets;
    int onlyWorkbasketIndex = -1; ///< The main panel's item that shows the only workbasket.
    std::vector<DeviceEntry> devices;
    bool devicesOneByOne = false;
    int panels = 0;
    win::Window workbasketsPanel;
    win::Window devicesPanel;

    bool mainClosing = false;
    bool countRunning = false;
    kernel::RamSemaphore countStop;
    std::set<win::Window> closeAskedDuringCount; ///< Each gets its close when the count thread has ended.
    int pendingDevices = 0;
    int pendingLists = 0;
    bool closeWait = false;
    int closeWaitTicks = 0;

    std::atomic<bool> watchdogArmed = false;
    kernel::RamSemaphore watchdogWake;
};

Program& program();

/// The program's entry, without the machine's attachment; the answer is the exit code.
int runDesktop();

/// The client procedure of all three panels.
extern "C" win::Answer SELECTIONPANELCLIENTWNDPROC(const win::Message& message);

// contents.cpp
bool buildMainPanel(win::Window client, ErrorChain* pChain);
bool buildWorkbasketTable(ErrorChain* pChain);
bool buildDeviceTable(ErrorChain* pChain);
bool fillPanel(win::Window client, ItemCode kind, ErrorChain* pChain);
bool openPanel(ItemCode kind, ErrorChain* pChain);
/// Null when there is none; the segment stays held for the program's run.
const void* spoolDeviceList(ErrorChain* pChain);

// background.cpp
void cleanUpThread();
/// Starts the count for a panel unless it runs already.
bool startCount(win::Window client, ErrorChain* pChain);

// start.cpp
win::Answer startUp(win::Window client, ErrorChain* pChain);
void killSignalSeen();

} // namespace lumaris::panel

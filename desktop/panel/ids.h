// The desktop program's resources and the names of its functions in the error log.
#pragma once

#include "outside/desktop-common/types.h"

namespace lumaris::panel {

namespace fn {
enum : StringId {
    kMainPanel = 8250,
    kDeviceTable = 8252,
    kWorkbasketTable = 8253,
    kProgramStart = 8254,
    kStartUp = 8255,
    kCloseRequest = 8256,
    kCommand = 8257,
    kPanelMessage = 8258,
    kListCreated = 8259,
    kPanelProcedure = 8260,
    kFillPanel = 8261,
    kOpenItem = 8262,
    kFindList = 8263,
    kOpenPanel = 8264,
    kAddItem = 8267,
    kUserWorkbaskets = 8268,
    kOpenWorkbasket = 8272,
    kCheckDevice = 8273,
    kCountThread = 8275,
    kSpoolList = 26494,

    // What the panel calls that the log names by these ids alone.
    kFindOpenList = 8270,
    kStartDevice = 8271,
    kDeviceEnded = 8274,
    kListNotice = 8300,
    kListCreateNotice = 8301,
    kRunInputDevice = 14501,
    kInputDeviceSettings = 14502,
};
} // namespace fn

namespace text {
enum : StringId {
    kFileRoom = 8060,
    kWorkbaskets = 8061,
    kInputDevices = 8062,
    kProductTitle = 8200,
    kCloseRefused = 8201,
    kCountCaption = 8204, ///< The workbasket's name and its count.
    kPanelNotBuilt = 8326,
    kOptionsNotRead = 8327,
    kListFailed = 8329,
    kCommandFailed = 8331,
    kPanelEmpty = 8334,
    kWorkbasketNotOpened = 8335,
    kPanelNotOpened = 8336,
    kHelpNotAttached = 8337,
    kLogonFailed = 8339,
    kRunningAlready = 8340,
    kTooFewClasses = 8341,
    kNoWorkbasket = 8342,
    kCaptionMissing = 8343,
    kNotOnServer = 8344,
    kNoFileRoom = 8345,
    kNoDeviceList = 6945,
};
} // namespace text

/// Menus, accelerators and frame resources.
enum : u16 {
    kMainResources = 8100,
    kWorkbasketsResources = 8101,
    kDevicesResources = 8102,
    kFileMenu = 8300, ///< Offset like the commands.
    kMainHelpMenu = 8390,
    kWorkbasketsHelpMenu = 8391,
    kDevicesHelpMenu = 8392,
    kDeviceMenu = 8469,
};

/// Commands. The Workbaskets panel's are 40 higher, the Inputdevices panel's 60.
enum : u16 {
    kOpen = 8400,
    kHelpOnHelp = 8401,
    kGeneralHelp = 8402,
    kKeysHelp = 8403,
    kHelpIndex = 8404,
    kProductInformation = 8405,
    kExit = 8408,
    kRunDevice = 8470,
    kDeviceSettings = 8471,
    kPrepareDevice = 8473,
};

inline constexpr u16 kWorkbasketsOffset = 40;
inline constexpr u16 kDevicesOffset = 60;

/// Icons.
enum : u16 {
    kDeviceIcon = 24000,
    kFaxQueueIcon = 24001,
    kPersonalListIcon = 24003,
    kWorkbasketIcon = 24004,
    kFileRoomIcon = 24005,
    kDevicesIcon = 24006,
};

/// The help of the panel's message boxes.
namespace boxhelp {
enum : u16 {
    kPanelNotBuilt = 8151,
    kOptionsNotRead = 8152,
    kCommandFailed = 8155,
    kListFailed = 8156,
    kListEndedBadly = 8157,
    kPanelEmpty = 8159,
    kPanelNotOpened = 8160,
    kWorkbasketNotOpened = 8161,
    kHelpNotAttached = 8163,
    kLogonFailed = 8164,
    kNotOnServer = 8304,
};
} // namespace boxhelp

/// Help panels.
enum : u16 {
    kMainHelp = 1752,
    kWorkbasketsHelp = 1009,
    kDevicesHelp = 1010,
    kMainKeysHelp = 1400,
    kWorkbasketsKeysHelp = 1410,
    kDevicesKeysHelp = 1415,
};

} // namespace lumaris::panel

// What the main panel and the input devices' windows say to each other. Any thread may send these.
#pragma once

#include "platform/window/param.h"

#include <string_view>

namespace lumaris::panel {

inline constexpr std::string_view kMainPanelClass = "MainSelectionPanel";
inline constexpr std::string_view kInputDeviceClass = "INPTMGR";

/// Posted to the main panel. first: the device's id.
inline constexpr win::MessageId kDeviceWindowEnded = 12097;
/// Sent to a device's window, which answers the device's id.
inline constexpr win::MessageId kQueryDeviceId = 12098;
/// Sent to the main panel, which answers the spool-device list or null.
inline constexpr win::MessageId kQuerySpoolDevices = 12100;
/// Sent to the main panel, which answers kUserKnown with the number of the desktop's user in the low word.
inline constexpr win::MessageId kQueryUserNumber = 12101;
inline constexpr u32 kUserKnown = 0x10000;
/// Posted to the main panel after InptEnd. first: a DeviceEnd; second: the device's window.
inline constexpr win::MessageId kDeviceEndAnswered = 18106;

enum class DeviceEnd : u16 { Ended = 0, Refused = 2, Failed = 3 };

} // namespace lumaris::panel

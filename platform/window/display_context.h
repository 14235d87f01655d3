// A device context of the display, and the escapes by which a library talks to the display's driver beside
// the window layer. Needs no display. Any thread.
//
// The driver is a module of the installation that the machine's settings name. It runs in the caller's
// process, since the escapes' buffers are the caller's memory. Without one, no escape is supported, and a
// library that needs one works without the display.
#pragma once

#include "platform/kernel/error.h"

#include <span>
#include <string>
#include <string_view>

namespace lumaris::win {

/// What an escape answers.
namespace escape {
constexpr i32 kFailed = -1;
constexpr i32 kNotSupported = 0;
constexpr i32 kDone = 1;
/// Asks whether the escape whose code the input's first four bytes hold, little-endian, is supported.
constexpr u32 kQuerySupport = 0;
} // namespace escape

/// What a 1 by 1 video presentation space reads of the display's hardware.
struct VideoConfiguration {
    u16 adapterType = 0; ///< 0 when nothing is known of it
    u32 memorySize = 0;  ///< in bytes
};

/// What a display-driver module exports, under these names.
///
/// An escape gets both of the caller's buffers and may write into either. With an output count, that is at
/// first the room in `output` and then what the driver wrote there; without one, the driver knows the size
/// of the record that `output` holds.
using DisplayEscape = i32(u32 code, std::span<u8> input, std::span<u8> output, size_t* outputCount);
using DisplayConfiguration = bool(VideoConfiguration* configuration);
constexpr std::string_view kDisplayEscapeEntry = "DisplayEscape";
constexpr std::string_view kDisplayConfigurationEntry = "DisplayConfiguration";

/// Names the machine's display driver by the module's bare name. An empty name removes it.
kernel::Error setDisplayDriver(std::string_view module);
/// The module that the settings name as the display driver; empty when they name none.
std::string displayDriver();

/// A memory context compatible with the display. A plain value: it holds nothing that needs closing.
class DisplayContext {
public:
    /// Also where there is no display. The error of the module when the one that the settings name cannot
    /// be loaded or lacks its entries; DeviceFailure when a device fault aimed at "DISPLAY OPEN" is planned.
    /// Faults aim at the other calls as "DISPLAY ESCAPE 7FFE", with the code in hex, and
    /// "DISPLAY CONFIGURATION".
    static kernel::Result<DisplayContext> openMemory();

    DisplayContext() = default;

    /// What the driver answers; escape::kNotSupported without a driver, and escape::kFailed for a planned
    /// device fault.
    i32 escape(u32 code, std::span<u8> input, std::span<u8> output, size_t* outputCount = nullptr) const;
    /// Whether the driver supports the escape, as escape::kQuerySupport asks it.
    bool supports(u32 code) const;

private:
    DisplayEscape* escape_ = nullptr;
};

/// Of the display that the settings' driver drives; an empty one without a driver. The errors are those of
/// DisplayContext::openMemory(), and DeviceFailure when the driver cannot read it.
kernel::Result<VideoConfiguration> videoConfiguration();

} // namespace lumaris::win

// What the device simulators share. Each keeps a directory devices/NAME/ of the machine:
//
//   tray/    pictures to scan, TIFF files with a resolution, taken in name order
//   out/     what printers put out
//   log      one line for each call that the device got, with its bytes
//   fault    a condition ("empty", "jam", "not ready", "cancelled", "offline", "short", "slow") that the
//            next call to which it applies meets, once; "CONDITION N" the N-th such call
//
// Nothing runs: a device exists while the machine's device table lists it, and each open works in the
// opener's process.
#pragma once

#include "platform/kernel/device_module.h"
#include "platform/kernel/types.h"

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lumaris::devices {

std::filesystem::path deviceDirectory(std::string_view device);
/// The directory of a device being opened, named by its table text or else by its name, with the open
/// logged; nothing when an "offline" fault refuses the open.
std::optional<std::filesystem::path> openedDirectory(std::string_view name, std::string_view parameters);

/// A device's state in the opener's process, made with the directory that its open logged; an
/// `Instance` keeps it in its `directory`.
template <class Instance>
kernel::Result<void*> openInstance(const kernel::DeviceOpening& opening)
{
    auto directory = openedDirectory(opening.name, opening.parameters);
    if (!directory)
        return kernel::Error::NotReady;
    auto* instance = new Instance;
    instance->directory = std::move(*directory);
    return instance;
}

/// Appends a line to the device's log.
void logLine(const std::filesystem::path& directory, std::string_view line);

template <class Instance>
void closeInstance(void* opened)
{
    auto* instance = static_cast<Instance*>(opened);
    logLine(instance->directory, "CLOSE");
    delete instance;
}

/// "CONTROL cc ff", the head of a control call's line in the log.
std::string controlHead(const kernel::DeviceControl& request);
/// Logs the line of a control call with its answer after it.
kernel::DeviceAnswer logAnswer(const std::filesystem::path& directory, std::string_view line,
                               kernel::DeviceAnswer answer);

/// For a device that takes everything through its controls.
kernel::Transfer refuseRead(void* opened, MutableBytes data);
kernel::Transfer refuseWrite(void* opened, Bytes data);
std::string hexOf(std::span<const u8> bytes);

/// Long: an answer that claims more bytes than were asked for.
enum class Condition : u8 { Empty, Jam, NotReady, Cancelled, Offline, Short, Slow, Start, Full, Long };

/// The planned condition, when it is one of those asked for; it is then used up.
std::optional<Condition> takeFault(const std::filesystem::path& directory,
                                   std::initializer_list<Condition> applies);
std::string_view conditionName(Condition condition);

/// The first picture of the tray in name order.
std::optional<std::filesystem::path> nextSheet(const std::filesystem::path& directory);

/// A picture as the luminance of each pel, top row first: all that a scanner of grey and bilevel pages
/// looks at.
struct Picture {
    u32 width = 0;
    u32 height = 0;
    u32 dpi = 0;
    std::vector<u8> luminance;
    /// Red, green and blue of each pel; empty for a bilevel picture, whose colour is its luminance.
    std::vector<u8> rgb = {};
};
std::optional<Picture> readPicture(const std::filesystem::path& file);

/// Where a scan looks on the picture: at `dpi`, from (left, top), in pels at that resolution.
struct Window {
    u32 dpi = 0;
    u32 left = 0;
    u32 top = 0;
};

/// The luminance of the picture's pels nearest to those of one row of the window; white outside the
/// picture. `columns` is what columnsOf() gave for the window.
std::vector<u32> columnsOf(const Picture& picture, const Window& window, u32 width);
void sampleRow(const Picture& picture, const Window& window, std::span<const u32> columns, u32 y,
               std::span<u8> row);
/// The same in colour: three bytes a pel, red first.
void sampleColourRow(const Picture& picture, const Window& window, std::span<const u32> columns, u32 y,
                     std::span<u8> row);

} // namespace lumaris::devices

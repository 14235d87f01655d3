// The machine's device table: names in the settings, each with its module and parameter text. Every
// process keeps a copy, which it reads again when the registry says that the table has changed.
#include "platform/kernel/internal/layout.h"
#include "platform/kernel/internal/open_device.h"
#include "platform/kernel/internal/registry.h"
#include "platform/kernel/module.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/scope.h"
#include "platform/kernel/text.h"

#include <map>

namespace lumaris::kernel {
namespace {

/// Each key is a device's name in upper case, its value the module's name, a blank and the parameters.
constexpr std::string_view kDeviceSettings = "Devices";

const DeviceFunctions kNullFunctions{};

struct Listed {
    std::string module;
    std::string parameters;
};

struct DeviceTable {
    std::mutex mutex;
    bool isRead = false;
    u32 changesSeen = 0;
    std::map<std::string, Listed, std::less<>> devices;
    /// A module stays loaded for good, so its table does too.
    std::map<std::string, const DeviceFunctions*, std::less<>> modules;
};

DeviceTable& table()
{
    static Immortal<DeviceTable> instance;
    return *instance;
}

bool isBareName(std::string_view name)
{
    return isPlainName(name) && name.find(':') == std::string_view::npos;
}

void readTable(DeviceTable& devices)
{
    devices.devices.clear();
    const Profile settings = Profile::settings();
    for (const std::string& name : settings.keys(kDeviceSettings).valueOr({})) {
        const std::string value = settings.read(kDeviceSettings, name).valueOr({});
        const size_t blank = std::min(value.find(' '), value.size());
        if (isBareName(name) && blank > 0)
            devices.devices[upperAscii(name)] = {value.substr(0, blank),
                                                 value.substr(std::min(blank + 1, value.size()))};
    }
}

Result<const DeviceFunctions*> loadFunctions(std::string_view module)
{
    const auto loaded = Module::load(module);
    if (!loaded)
        return loaded.error();
    const auto entry = loaded->entry<DeviceEntry>(kDeviceEntry);
    const DeviceFunctions* functions = entry ? (*entry)() : nullptr;
    if (!functions)
        return Error::BadModule;
    return functions;
}

/// Brings the copy up to date, and gives its lock.
std::unique_lock<std::mutex> currentTable()
{
    DeviceTable& devices = table();
    std::unique_lock lock{devices.mutex};
    const u32 changes = Registry::get().settingsChanges();
    if (!devices.isRead || changes != devices.changesSeen) {
        readTable(devices);
        devices.isRead = true;
        devices.changesSeen = changes;
    }
    return lock;
}

Error changeTable(std::string_view name, const auto& change)
{
    if (!isBareName(name) || upperAscii(name) == kNullDevice)
        return Error::BadName;
    const Error error = change(Profile::settings(), upperAscii(name));
    ++Registry::get().settingsChanges();
    return error;
}

} // namespace

Error setDevice(std::string_view name, std::string_view module, std::string_view parameters)
{
    if (!isBareName(module) || module.find(' ') != std::string_view::npos)
        return Error::BadName;
    return changeTable(name, [&](const Profile& settings, const std::string& key) {
        return settings.write(kDeviceSettings, key, std::string{module}.append(" ").append(parameters));
    });
}

Error removeDevice(std::string_view name)
{
    return changeTable(name, [](const Profile& settings, const std::string& key) {
        return settings.removeKey(kDeviceSettings, key);
    });
}

bool isDeviceName(std::string_view path)
{
    if (!isBareName(path))
        return false;
    const std::string name = upperAscii(path);
    if (name == kNullDevice)
        return true;
    const auto lock = currentTable();
    return table().devices.contains(name);
}

Result<DeviceListing> findDevice(std::string_view name)
{
    if (name == kNullDevice)
        return DeviceListing{&kNullFunctions, {}};
    DeviceTable& devices = table();
    std::string module;
    DeviceListing listing;
    {
        const auto lock = currentTable();
        const auto listed = devices.devices.find(name);
        if (listed == devices.devices.end())
            return Error::NotFound;
        module = upperAscii(listed->second.module);
        listing.parameters = listed->second.parameters;
        if (const auto known = devices.modules.find(module); known != devices.modules.end()) {
            listing.functions = known->second;
            return listing;
        }
    }

    // Not under the lock: a module's start-up may use devices itself.
    const auto functions = loadFunctions(module);
    if (!functions)
        return functions.error();
    const std::lock_guard lock{devices.mutex};
    devices.modules.emplace(module, *functions);
    listing.functions = *functions;
    return listing;
}

} // namespace lumaris::kernel

// The device managers through which the mount manager reaches volumes. The list is changed as the
// configuration calls change it, without loading the mount manager: the first process that loads it
// takes the primary's place.
#include "outside/admin/admin_commands.h"
#include "platform/kernel/text.h"
#include "storage/mount/device_list.h"

#include <cctype>
#include <iostream>

namespace lumaris::admin {
namespace {

constexpr char kFirstDrive = 'A';
constexpr char kLastDrive = 'Z';

int refused(Code code, const std::string& module)
{
    switch (code) {
    case Code::DeviceManagerConfigured:
        return fail(module + " is configured already. \"lumaris admin device-manager delete " + module +
                    "\" removes it.");
    case Code::DeviceManagerListDamaged:
        return fail(module.empty() ? "the list of device managers is missing or damaged."
                                   : "the record cannot be stored, or " + module +
                                         " is not configured: names and texts must fit and hold no ';'.");
    default:
        return fail("the list of device managers could not be changed (code " +
                    std::to_string(toNumber(code)) + "). \"lumaris admin log\" says why.");
    }
}

/// "X:Y:" as a bitmap of the drives, bit 0 for A:.
std::optional<u32> driveBitmap(std::string_view drives)
{
    u32 bitmap = 0;
    for (size_t at = 0; at < drives.size(); at += 2) {
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(drives[at])));
        if (letter < kFirstDrive || letter > kLastDrive || at + 1 >= drives.size() || drives[at + 1] != ':')
            return std::nullopt;
        bitmap |= 1U << (letter - kFirstDrive);
    }
    return bitmap;
}

int listManagers(const Arguments& arguments)
{
    if (!arguments.empty())
        return kBadUsage;
    if (!attach())
        return kFailure;
    std::vector<mount::DevMgrCfgRecord> records;
    LmsStatus status;
    if (const Code code = mount::readDeviceList(records, &status); code != Code::Ok)
        return refused(code, {});
    std::cout << "MODULE    VALUE       NAME / PARAMETERS\n";
    for (const mount::DevMgrCfgRecord& record : records)
        std::cout << formatText("%-9s 0x%08X  ", record.module.c_str(), record.value) << record.displayName
                  << (record.parameters.empty() ? "" : " / " + record.parameters) << '\n';
    return kSuccess;
}

int addManager(const Arguments& arguments)
{
    if (arguments.empty() || arguments.size() % 2 != 1 || arguments[0].starts_with('-'))
        return kBadUsage;
    mount::DevMgrCfgRecord record{.module = upperAscii(arguments[0])};
    for (size_t option = 1; option < arguments.size(); option += 2) {
        const std::string& value = arguments[option + 1];
        if (arguments[option] == "--name") {
            record.displayName = value;
        } else if (arguments[option] == "--parameters") {
            record.parameters = value;
        } else if (arguments[option] == "--drives") {
            const auto bitmap = driveBitmap(value);
            if (!bitmap)
                return kBadUsage;
            record.value = *bitmap;
        } else if (arguments[option] == "--value") {
            const auto number = parseNumber<u32>(value);
            if (!number)
                return kBadUsage;
            record.value = *number;
        } else {
            return kBadUsage;
        }
    }
    if (record.displayName.empty())
        return kBadUsage;
    if (!attach())
        return kFailure;
    LmsStatus status;
    if (const Code code = mount::addDeviceManager(record, &status); code != Code::Ok)
        return refused(code, record.module);
    std::cout << "Added " << record.module << ". It serves volumes from the next \"lumaris start\" on.\n";
    return kSuccess;
}

int deleteManager(const Arguments& arguments)
{
    if (arguments.size() != 1)
        return kBadUsage;
    if (!attach())
        return kFailure;
    const std::string module = upperAscii(arguments[0]);
    LmsStatus status;
    const Code code = mount::deleteDeviceManager(module, &status);
    if (code != Code::Ok && code != Code::LastDeviceManagerDeleted)
        return refused(code, module);
    std::cout << "Deleted " << module << ". The change takes effect at the next \"lumaris start\"."
              << (code == Code::LastDeviceManagerDeleted
                      ? " No device manager is left: no volume can be mounted."
                      : "")
              << '\n';
    return kSuccess;
}

constexpr Command kManagerCommands[] = {
    {"list", "", "List the configured device managers", listManagers},
    {"add", "MODULE --name TEXT [--drives X:Y: | --value N] [--parameters TEXT]",
     "Configure a device manager, loaded by its module name", addManager,
     "--drives sets the value to the bitmap of the drives, bit 0 for A:.\n"},
    {"delete", "MODULE", "Remove a device manager from the list", deleteManager},
};

constexpr Command kCommands[] = {
    {"device-manager", "COMMAND", "Configure the device managers through which volumes are mounted",
     [](const Arguments& arguments) {
         return dispatch("lumaris admin device-manager", kManagerCommands, arguments);
     }},
};

} // namespace

std::span<const Command> storageCommands()
{
    return kCommands;
}

} // namespace lumaris::admin

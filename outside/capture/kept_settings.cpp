/*
 * Stores a scanner's parameter record as raw bytes in the user profile and reads it back, with one
 * key for each pair of device and user.
 */
#include "outside/capture/kept_settings.h"

#include "platform/kernel/error.h"
#include "platform/kernel/profile.h"

namespace lumaris::capture {
namespace {

/// Kept under this application, by the device's name, "_" and the user's number, as the record's bytes.
constexpr const char* kSettingsApplication = "QORTINPT";

// Device "SCANNER" and user 3 give "SCANNER_3".
std::string settingsKey(const std::string& device, u16 userNumber)
{
    return device + "_" + std::to_string(userNumber);
}

} // namespace

std::vector<u8> keptSettings(const std::string& device, u16 userNumber)
{
    const kernel::Profile profile = kernel::Profile::user();
    auto value = profile.read(kSettingsApplication, settingsKey(device, userNumber));
    // User 0 is the fallback itself, so a second look under the same key is spared.
    if (!value && userNumber != 0)
        value = profile.read(kSettingsApplication, settingsKey(device, 0));
    if (!value)
        return {};
    return {value->begin(), value->end()};
}

bool keepSettings(const std::string& device, u16 userNumber, const std::vector<u8>& record)
{
    const std::string bytes{record.begin(), record.end()};
    // False means that the profile was not written.
    return !kernel::failed(
        kernel::Profile::user().write(kSettingsApplication, settingsKey(device, userNumber), bytes));
}

} // namespace lumaris::capture

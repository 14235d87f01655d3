// The display's driver module, as the machine's settings name it.
#include "platform/window/display_context.h"

#include "platform/kernel/module.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/testing.h"
#include "platform/kernel/text.h"

#include <algorithm>
#include <array>
#include <climits>

namespace lumaris::win {

namespace {

constexpr std::string_view kSettingsApplication = "Display";
constexpr std::string_view kDriverKey = "Driver";
/// A planned device fault aims at the display's calls as "DISPLAY OPEN", "DISPLAY CONFIGURATION" and, with
/// the code in hex, "DISPLAY ESCAPE 7FFE".
constexpr std::string_view kFaultAim = "DISPLAY ";

struct DriverEntries {
    DisplayEscape* escape = nullptr;
    DisplayConfiguration* configuration = nullptr;
};

/// Without a driver in the settings, no entries.
kernel::Result<DriverEntries> loadDriver()
{
    const std::string name = displayDriver();
    if (name.empty())
        return DriverEntries{};
    const kernel::Result<kernel::Module> module = kernel::Module::load(name);
    if (!module)
        return module.error();
    const auto escape = module->entry<DisplayEscape>(kDisplayEscapeEntry);
    const auto configuration = module->entry<DisplayConfiguration>(kDisplayConfigurationEntry);
    if (!escape || !configuration)
        return kernel::Error::EntryNotFound;
    return DriverEntries{*escape, *configuration};
}

bool faultPlanned(std::string_view call)
{
    return kernel::testing::isFaultPlanned() &&
           failed(kernel::testing::passDeviceFaultPoint(std::string{kFaultAim}.append(call)));
}

/// The driver for a call that opens or reads the display, which is a point for a planned fault.
kernel::Result<DriverEntries> reachDriver(std::string_view call)
{
    if (faultPlanned(call))
        return kernel::Error::DeviceFailure;
    return loadDriver();
}

} // namespace

kernel::Error setDisplayDriver(std::string_view module)
{
    const kernel::Profile settings = kernel::Profile::settings();
    return module.empty() ? settings.removeKey(kSettingsApplication, kDriverKey)
                          : settings.writeText(kSettingsApplication, kDriverKey, module);
}

std::string displayDriver()
{
    return kernel::Profile::settings().readText(kSettingsApplication, kDriverKey);
}

kernel::Result<DisplayContext> DisplayContext::openMemory()
{
    const kernel::Result<DriverEntries> driver = reachDriver("OPEN");
    if (!driver)
        return driver.error();
    DisplayContext context;
    context.escape_ = driver->escape;
    return context;
}

i32 DisplayContext::escape(u32 code, std::span<u8> input, std::span<u8> output, size_t* outputCount) const
{
    if (faultPlanned(formatText("ESCAPE %X", code)))
        return escape::kFailed;
    if (!escape_) {
        if (outputCount)
            *outputCount = 0;
        return escape::kNotSupported;
    }
    // The driver is told no more room than there is.
    if (outputCount)
        *outputCount = std::min(*outputCount, output.size());
    return escape_(code, input, output, outputCount);
}

bool DisplayContext::supports(u32 code) const
{
    std::array<u8, sizeof(u32)> asked{};
    for (size_t i = 0; i < asked.size(); ++i)
        asked[i] = static_cast<u8>(code >> (CHAR_BIT * i));
    return escape(escape::kQuerySupport, asked, {}) == escape::kDone;
}

kernel::Result<VideoConfiguration> videoConfiguration()
{
    const kernel::Result<DriverEntries> driver = reachDriver("CONFIGURATION");
    if (!driver)
        return driver.error();
    VideoConfiguration configuration;
    if (driver->configuration && !driver->configuration(&configuration))
        return kernel::Error::DeviceFailure;
    return configuration;
}

} // namespace lumaris::win

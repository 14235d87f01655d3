#include "platform/kernel/environment.h"

#include "platform/kernel/drive.h"
#include "platform/kernel/file.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/text.h"

#include <algorithm>
#include <cstdlib>

namespace lumaris::kernel {
namespace {

constexpr std::string_view kEnvironmentSettings = "Environment";

std::optional<std::string> hostVariable(std::string name)
{
    const char* value = std::getenv(name.c_str());
    if (!value) {
        std::replace(name.begin(), name.end(), '-', '_');
        value = std::getenv(name.c_str());
    }
    return value ? std::optional<std::string>{value} : std::nullopt;
}

} // namespace

std::optional<std::string> environmentVariable(std::string_view name)
{
    if (name != kProgramPathVariable && name != kDataPathVariable)
        if (auto value = hostVariable(std::string{name}))
            return value;
    const auto value = Profile::settings().read(kEnvironmentSettings, name);
    return value ? std::optional{*value} : std::nullopt;
}

Error setMachineVariable(std::string_view name, std::string_view value)
{
    const Profile settings = Profile::settings();
    return value.empty() ? settings.removeKey(kEnvironmentSettings, name)
                         : settings.write(kEnvironmentSettings, name, value);
}

Result<std::string> searchPath(std::string_view variable, std::string_view fileName,
                               SearchCurrentDirectory current)
{
    const std::string list =
        (current == SearchCurrentDirectory::First ? ".;" : "") + environmentVariable(variable).value_or("");
    for (const std::string_view directory : splitText(list, ';')) {
        const std::string path = joinPath(directory, fileName);
        const auto status = directory.empty() ? Error::NotFound : fileStatus(path);
        if (status && !status->isDirectory())
            return fullPath(path);
    }
    return Error::NotFound;
}

} // namespace lumaris::kernel

#include "outside/command-processor/command_files.h"

#include "platform/kernel/drive.h"
#include "platform/kernel/environment.h"
#include "platform/kernel/file.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/text.h"

namespace lumaris::cmd {
namespace {

constexpr std::string_view kSuffix = ".CMD";

bool isFile(const std::string& path)
{
    const auto status = kernel::fileStatus(path);
    return status && !status->isDirectory();
}

} // namespace

std::optional<std::string> findCommandFile(std::string_view name)
{
    if (name.empty())
        return std::nullopt;
    const bool hasSuffix = name.size() > kSuffix.size() &&
                           equalsIgnoringCase(name.substr(name.size() - kSuffix.size()), kSuffix);
    const std::string file = hasSuffix ? std::string{name} : std::string{name} + std::string{kSuffix};
    if (name.find_first_of("\\/:") != std::string_view::npos)
        return isFile(file) ? std::optional{file} : std::nullopt;

    if (const auto here = kernel::fullPath(file); here && isFile(*here))
        return *here;
    if (const auto found = kernel::searchPath(kernel::kProgramPathVariable, file))
        return *found;
    const std::string shipped = kernel::joinPath(kernel::dataDirectory(), file);
    return isFile(shipped) ? std::optional{shipped} : std::nullopt;
}

} // namespace lumaris::cmd

/*
 * Finds, makes and removes the host directory that is a machine, and keeps the links to other
 * machines and shared directories. Paths come from inMachine(), which builds on
 * machineDirectory(): that follows the environment until the process joins, and the Registry's own
 * copy afterwards. createMachine() needs an empty directory, so markMachineUnfinished(true) has to
 * come after it, not before.
 */
#include "platform/kernel/machine.h"

#include "platform/kernel/drive.h"
#include "platform/kernel/internal/host.h"
#include "platform/kernel/internal/layout.h"
#include "platform/kernel/internal/registry.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/scope.h"
#include "platform/kernel/text.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumaris::kernel {
namespace {

constexpr std::string_view kNameKey = "Name";
constexpr std::string_view kBootDriveLabel = "LUMARIS";

std::string hostVariable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// LUMARIS_HOME goes first, then XDG_DATA_HOME, then .local/share under HOME; a variable set to
// nothing counts as unset. A trailing slash is cut, so /srv/x/../lum/ becomes /srv/lum.
std::string configuredDirectory()
{
    std::string directory = hostVariable("LUMARIS_HOME");
    if (directory.empty()) {
        const std::string data = hostVariable("XDG_DATA_HOME");
        directory = (data.empty() ? hostVariable("HOME") + "/.local/share" : data) + "/lumaris";
    }
    std::error_code ignored;
    directory = std::filesystem::absolute(directory, ignored).lexically_normal();
    if (directory.size() > 1 && directory.ends_with('/'))
        directory.pop_back();
    return directory;
}

// The link is made under a draft name and renamed into place, so an older one is replaced in a
// single step. The process id keeps the drafts of two processes apart, and the lower-case ending
// cannot clash with a finished link, whose name is upper case.
Error setLink(std::string_view directory, std::string_view name, const std::string& target)
{
    if (!isPlainName(name))
        return Error::BadName;
    const std::string link = inMachine(directory) + '/' + upperAscii(name);
    const std::string draft = link + ".new" + std::to_string(::getpid());
    if (::symlink(target.c_str(), draft.c_str()) != 0)
        return lastError();
    return outcomeOf(::rename(draft.c_str(), link.c_str()));
}

} // namespace

std::string machineDirectory()
{
    if (!Registry::ifJoined())
        return configuredDirectory();
    return std::string{Registry::ifJoined()->directory()};
}

std::string inMachine(std::string_view relative)
{
    return machineDirectory().append("/").append(relative);
}

bool isPlainName(std::string_view name)
{
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and names in
    // UTF-8 would be refused.
    const auto isForbidden = [](char c) { return c == '/' || c == '\\' || static_cast<u8>(c) < ' '; };
    return !name.empty() && name.front() != '.' && std::none_of(name.begin(), name.end(), isForbidden);
}

bool machineExists()
{
    return ::access(inMachine(kSettingsFile).c_str(), F_OK) == 0;
}

Error createMachine()
{
    const std::string directory = machineDirectory();
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (error)
        return errorFromErrno(error.value());
    if (!std::filesystem::is_empty(directory, error))
        return Error::FileExists;
    // Done after the test for emptiness, so that a directory with other files in it keeps its
    // mode.
    if (::chmod(directory.c_str(), kPrivateDirectoryMode) != 0)
        return lastError();

    for (const auto name : {kDrivesDirectory, kProfilesDirectory, kMachinesDirectory, kSharesDirectory})
        if (::mkdir(inMachine(name).c_str(), kPrivateDirectoryMode) != 0)
            return lastError();
    return createDrive(kBootDrive, kBootDriveLabel);
}

Error destroyMachine()
{
    // Keeps remove_all off a directory that is no machine, yet lets a half-made one go. Links are
    // removed, not followed, so shared directories elsewhere stay.
    if (!machineExists() && !machineUnfinished())
        return Error::NoMachine;
    std::error_code error;
    std::filesystem::remove_all(machineDirectory(), error);
    return error ? errorFromErrno(error.value()) : Error::None;
}

Error markMachineUnfinished(bool unfinished)
{
    const std::string mark = inMachine(kUnfinishedFile);
    if (!unfinished)
        return ::unlink(mark.c_str()) == 0 || errno == ENOENT ? Error::None : lastError();
    const UniqueFd file = openHostFile(mark, O_WRONLY | O_CREAT, kPrivateFileMode);
    return file && ::fsync(file.get()) == 0 ? Error::None : lastError();
}

bool machineUnfinished()
{
    return ::access(inMachine(kUnfinishedFile).c_str(), F_OK) == 0;
}

Error joinMachine()
{
    return Registry::join();
}

Error attachToMachine()
{
    const Error error = joinMachine();
    if (!failed(error))
        runStartupRoutines();
    return error;
}

Error setMachineName(std::string_view name)
{
    // Done first, because setLink() refuses a bad name before the settings change. The target
    // leads from the directory of machines back to this one.
    if (const Error error = setLink(kMachinesDirectory, name, ".."); failed(error))
        return error;
    return Profile::settings().write(kMachineSettings, kNameKey, name);
}

std::string machineName()
{
    return Profile::settings().readText(kMachineSettings, kNameKey);
}

Error addRemoteMachine(std::string_view name, std::string_view hostDirectory)
{
    std::error_code ignored;
    // A relative target would be read from the link's own directory, not from the caller's.
    return setLink(kMachinesDirectory, name, std::filesystem::absolute(hostDirectory, ignored));
}

Error shareDirectory(std::string_view share, std::string_view path)
{
    const auto host = hostPath(path);
    if (!host)
        return host.error();
    std::error_code ignored;
    if (!std::filesystem::is_directory(*host, ignored))
        return Error::PathNotFound;

    // Relative, so that the share survives a move of the machine's directory.
    const std::string home = machineDirectory();
    // With the machine in /srv/lum, /srv/lum/a/b gives ../a/b and /srv/lum itself gives just the
    // two dots; a directory elsewhere keeps its full path.
    return setLink(kSharesDirectory, share,
                   isAtOrBelow(*host, home) ? ".." + host->substr(home.size()) : *host);
}

std::string dataDirectory()
{
    return pathFromHost(installationDirectory() + "/share");
}

} // namespace lumaris::kernel

/*
 * Gives a machine its base configuration: directories, profile entries, the machine's name and the
 * system logs. Each step reports through SetUpProblem, which is empty on success and otherwise
 * holds a text for a person, and the first problem ends the call. writeBaseProfiles checks the
 * identity before it changes anything, but steps already done are not undone when a later one
 * fails. createSystemLogs is a call of its own.
 */
#include "outside/base-setup/base_setup.h"

#include "access/content_class.h"
#include "base/utility/log.h"
#include "platform/kernel/directory.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/text.h"

#include <algorithm>
#include <cctype>

namespace lumaris {
namespace {

using kernel::Error;

constexpr size_t kLongestMachineName = 8;
constexpr size_t kLongestServerName = 11;

struct SystemLog {
    const char* name;
    u16 kilobytes;
};

constexpr SystemLog kSystemLogs[] = {{kErrorLogName, 256}, {kAdminLogName, 64}};

SetUpProblem checkName(const char* what, std::string_view name, size_t longest)
{
    // The parameter is an unsigned char because std::isalnum is undefined for negative values,
    // which a plain char may hold.
    const auto isAllowed = [](unsigned char c) { return std::isalnum(c) != 0 || c == '-' || c == '_'; };
    if (name.empty() || name.size() > longest || !std::all_of(name.begin(), name.end(), isAllowed))
        return formatText("%s must have 1 to %zu letters, digits, hyphens or underscores", what, longest);
    return std::nullopt;
}

SetUpProblem problemWith(std::string_view what, Error error)
{
    if (!failed(error))
        return std::nullopt;
    return std::string{"cannot write "}.append(what).append(": ").append(kernel::describe(error));
}

Error writeProductProfile(const MachineIdentity& identity)
{
    const auto profile = kernel::Profile::open(kernel::joinPath(kProductDirectory, kProductProfileName));
    if (!profile)
        return profile.error();
    // A machine without a global server is entered as its own: with the name "A1" and no server,
    // both keys get "A1".
    const std::pair<ConfigKey, std::string_view> values[] = {
        {kMachineTypeKey, identity.type},
        {kMachineNameKey, identity.name},
        {kGlobalServerKey, identity.globalServer.empty() ? identity.name : identity.globalServer},
        {kTempPathKey, kTempDirectory},
        {kDatabasePathKey, kDatabaseDirectory},
        {kContentClassKey, kDefaultContentClasses},
    };
    for (const auto& [key, text] : values) {
        // The first failed write ends the loop, so the keys after it are not written.
        if (const Error error = profile->writeText(key.application, key.key, text); failed(error))
            return error;
    }
    return Error::None;
}

} // namespace

SetUpProblem checkIdentity(const MachineIdentity& identity)
{
    if (auto problem = checkName("the machine's name", identity.name, kLongestMachineName))
        return problem;
    // A workstation must name a server, so an empty name is refused there. Other machines may
    // leave it out, but a name that is given has to fit the same rule.
    if (identity.type == kWorkstationMachine || !identity.globalServer.empty())
        return checkName("the server's name", identity.globalServer, kLongestServerName);
    return std::nullopt;
}

SetUpProblem writeBaseProfiles(const MachineIdentity& identity)
{
    if (auto problem = checkIdentity(identity))
        return problem;
    for (const char* directory : {kTempDirectory, kDatabaseDirectory}) {
        if (auto problem = problemWith(directory, kernel::makeDirectories(directory)))
            return problem;
    }
    const auto [application, key] = kProductDirectoryKey;
    if (auto problem = problemWith("the user profile",
                                   kernel::Profile::user().writeText(application, key, kProductDirectory)))
        return problem;
    if (auto problem = problemWith("the machine's name", kernel::setMachineName(identity.name)))
        return problem;
    return problemWith(kProductProfileName, writeProductProfile(identity));
}

SetUpProblem createSystemLogs()
{
    for (const SystemLog& log : kSystemLogs) {
        const std::string path = kernel::joinPath(kProductDirectory, log.name);
        const MsgLogInit settings{.usMaxSize = log.kilobytes};
        // A failure leaves the logs created before it in place and does not try the ones after it.
        if (const Code code = LmsInitMsgLogFile(path.c_str(), &settings); code != Code::Ok)
            return formatText("cannot create the log %s (code %u)", path.c_str(), toNumber(code));
    }
    return std::nullopt;
}

} // namespace lumaris

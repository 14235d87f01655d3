#include "outside/admin/command.h"
#include "outside/base-setup/base_setup.h"
#include "outside/object-server/service.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/text.h"

#include <iostream>

namespace lumaris::admin {
namespace {

std::optional<MachineIdentity> parseIdentity(const Arguments& arguments)
{
    MachineIdentity identity;
    for (size_t at = 0; at < arguments.size(); ++at) {
        const std::string& option = arguments[at];
        const bool hasValue = at + 1 < arguments.size();
        const bool hasRole = identity.type != kStandaloneMachine;
        if (option == "--name" && hasValue) {
            identity.name = arguments[++at];
        } else if (option == "--server" && !hasRole) {
            identity.type = kServerMachine;
        } else if (option == "--workstation" && hasValue && !hasRole) {
            identity.type = kWorkstationMachine;
            identity.globalServer = arguments[++at];
        } else {
            return std::nullopt;
        }
    }
    return identity;
}

int installObjectStore()
{
    const auto ended = kernel::runAndWait(server::kSetUpProgram,
                                          {server::kDefaultStagingPath, server::kDefaultStagingSizeKb});
    if (!ended)
        return fail(formatText("cannot run %s", server::kSetUpProgram), ended.error());
    return ended->succeeded() ? kSuccess : fail("cannot make the object catalog.");
}

/// All profiles are written before the libraries start, since they read them only once.
int install(const MachineIdentity& identity)
{
    if (const SetUpProblem problem = writeBaseProfiles(identity))
        return fail(*problem + ".");
    if (!attach())
        return kFailure;
    if (const SetUpProblem problem = createSystemLogs())
        return fail(*problem + ".");
    return identity.type == kWorkstationMachine ? kSuccess : installObjectStore();
}

} // namespace

int initMachine(const Arguments& arguments)
{
    const auto identity = parseIdentity(arguments);
    if (!identity)
        return kBadUsage;
    if (const SetUpProblem problem = checkIdentity(*identity))
        return fail(*problem + ".");

    const std::string directory = kernel::machineDirectory();
    const kernel::Error error = kernel::createMachine();
    if (error == kernel::Error::FileExists)
        return fail(directory + " is not empty. Set LUMARIS_HOME to a new directory.");
    if (failed(error))
        return fail("cannot make a machine in " + directory, error);
    if (install(*identity) != kSuccess) {
        // What is half made would only stand in the way of the next try.
        kernel::destroyMachine();
        return kFailure;
    }

    std::cout << "Made a machine in " << directory << ".\n";
    return kSuccess;
}

} // namespace lumaris::admin

/*
 * Joins the command groups into one list, whose order is also the order of the help listing, and
 * hands it to dispatch() once a machine is known to exist.
 */
#include "outside/admin/admin_commands.h"

namespace lumaris::admin {

int administer(const Arguments& arguments)
{
    const std::span<const Command> groups[] = {
        userCommands(),    officeCommands(),     machineCommands(), databaseCommands(), deviceCommands(),
        storageCommands(), definitionCommands(), opticalCommands(), baseCommands(),
    };
    std::vector<Command> commands;
    for (const auto group : groups)
        commands.insert(commands.end(), group.begin(), group.end());

    // Help must work before "lumaris init" has made a machine, so a request ending in --help skips
    // the check.
    const bool onlyAsks = arguments.empty() || arguments.back() == "--help" || arguments.back() == "-h";
    if (!onlyAsks && !requireMachine())
        return kFailure;
    return dispatch("lumaris admin", commands, arguments);
}

} // namespace lumaris::admin

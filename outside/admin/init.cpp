#include "outside/admin/command.h"
#include "platform/kernel/machine.h"

#include <iostream>

namespace lumaris::admin {

int initMachine(const Arguments& arguments)
{
    if (!arguments.empty())
        return kBadUsage;

    const std::string directory = kernel::machineDirectory();
    const kernel::Error error = kernel::createMachine();
    if (error == kernel::Error::FileExists)
        return fail(directory + " is not empty. Set LUMARIS_HOME to a new directory.");
    if (failed(error))
        return fail("cannot make a machine in " + directory, error);

    std::cout << "Made a machine in " << directory << ".\n";
    return kSuccess;
}

} // namespace lumaris::admin

#include "outside/admin/command.h"
#include "outside/command-processor/command_files.h"

namespace lumaris::admin {

int runProgram(const Arguments& arguments)
{
    if (arguments.empty())
        return kBadUsage;
    if (!requireMachine())
        return kFailure;

    // The program takes this process's place, so signals and the exit code need no passing on. A name
    // that is no program may be a command file, which the command processor runs.
    const std::string& program = arguments.front();
    Arguments rest{arguments.begin() + 1, arguments.end()};
    if (!kernel::programExists(program)) {
        if (const auto file = cmd::findCommandFile(program)) {
            rest.insert(rest.begin(), *file);
            return fail("cannot run " + program, kernel::becomeProgram(cmd::kProcessorProgram, rest));
        }
    }
    const kernel::Error error = kernel::becomeProgram(program, rest);
    if (error == kernel::Error::NotFound)
        return fail("there is no program or command file " + program + ".");
    return fail("cannot run " + program, error);
}

} // namespace lumaris::admin

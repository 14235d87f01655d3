#include "outside/admin/command.h"

namespace lumaris::admin {

int runProgram(const Arguments& arguments)
{
    if (arguments.empty())
        return kBadUsage;
    if (!requireMachine())
        return kFailure;

    // The program takes this process's place, so signals and the exit code need no passing on.
    const std::string& program = arguments.front();
    return fail("cannot run " + program,
                kernel::becomeProgram(program, {arguments.begin() + 1, arguments.end()}));
}

} // namespace lumaris::admin

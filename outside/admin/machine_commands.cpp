// The administration of what the kernel layer keeps for a machine.
#include "outside/admin/admin_commands.h"
#include "platform/kernel/code_page.h"
#include "platform/kernel/environment.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/text.h"

#include <iostream>

namespace lumaris::admin {
namespace {

// Turns a kernel-layer result into the command's exit code; the text in what is used only after a
// failure.
int verdict(std::string_view what, kernel::Error error)
{
    return failed(error) ? fail(what, error) : kSuccess;
}

int remoteMachine(const Arguments& arguments)
{
    if (arguments.size() != 2)
        return kBadUsage;
    return verdict("cannot add " + arguments[0], kernel::addRemoteMachine(arguments[0], arguments[1]));
}

int variable(const Arguments& arguments)
{
    // The number of arguments chooses between printing and setting, so an empty VALUE still
    // counts: NAME followed by "" makes two arguments and reaches setMachineVariable with an empty
    // text.
    if (arguments.size() == 2)
        return verdict("cannot set " + arguments[0], kernel::setMachineVariable(arguments[0], arguments[1]));
    if (arguments.size() != 1)
        return kBadUsage;
    const auto value = kernel::environmentVariable(arguments[0]);
    if (!value)
        return fail(arguments[0] + " is not set.");
    std::cout << *value << '\n';
    return kSuccess;
}

int codePage(const Arguments& arguments)
{
    if (arguments.empty()) {
        std::cout << kernel::CodePage::current().number() << '\n';
        return kSuccess;
    }
    // The empty list has returned above, so the first argument exists although the count is tested
    // only afterwards. The number has to fit a u16: 437 does, 70000 does not and ends as bad
    // usage.
    const auto number = parseNumber<u16>(arguments[0]);
    if (arguments.size() != 1 || !number)
        return kBadUsage;
    return verdict("cannot use code page " + arguments[0], kernel::setMachineCodePage(*number));
}

constexpr Command kCommands[] = {
    {"machine", "NAME DIRECTORY", "Say where the machine \\\\NAME is on this host", remoteMachine},
    {"variable", "NAME [VALUE]", "Print or set a variable of the machine's environment", variable},
    {"code-page", "[NUMBER]", "Print or set the machine's code page", codePage},
};

} // namespace

std::span<const Command> machineCommands()
{
    // The span only points into kCommands, whose static storage keeps it valid after the return.
    return kCommands;
}

} // namespace lumaris::admin

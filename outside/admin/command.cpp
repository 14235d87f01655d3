/*
 * Finds a command by its first argument, runs it with the rest, and prints the help and errors
 * around it. Commands return exit codes, and kBadUsage makes dispatch() add the usage line. The
 * fail() functions return kFailure, so a command can report and leave in one statement. Commands
 * that need the machine call attach(), which first goes through requireMachine(); a process-wide
 * flag relaxes that check while a machine is being made.
 */
#include "outside/admin/command.h"

#include "platform/kernel/machine.h"

#include <algorithm>
#include <iomanip>
#include <iostream>

namespace lumaris::admin {
namespace {

bool asksForHelp(const Arguments& arguments)
{
    return !arguments.empty() && (arguments[0] == "--help" || arguments[0] == "-h");
}

void listCommands(std::ostream& out, std::string_view prefix, std::span<const Command> commands)
{
    // The column is as wide as the longest name, and two spaces are added to set the summaries
    // apart.
    size_t width = 0;
    for (const Command& command : commands)
        width = std::max(width, command.name.size());

    out << "Usage: " << prefix << " COMMAND [ARGUMENTS]\n\n";
    for (const Command& command : commands)
        out << "  " << std::left << std::setw(static_cast<int>(width + 2)) << command.name << command.summary
            << '\n';
    out << "\n\"" << prefix << " COMMAND --help\" says more. The machine is the directory LUMARIS_HOME,\nnow "
        << kernel::machineDirectory() << ".\n";
}

void printUsage(std::ostream& out, std::string_view prefix, const Command& command)
{
    out << "Usage: " << prefix << ' ' << command.name << ' ' << command.usage << '\n';
}

} // namespace

int dispatch(std::string_view prefix, std::span<const Command> commands, const Arguments& arguments)
{
    if (arguments.empty() || asksForHelp(arguments)) {
        // Asked-for help goes to standard output and succeeds. A missing command gets the same
        // list on the error stream and counts as bad usage.
        listCommands(arguments.empty() ? std::cerr : std::cout, prefix, commands);
        return arguments.empty() ? kBadUsage : kSuccess;
    }
    const auto command = std::find_if(commands.begin(), commands.end(),
                                      [&](const Command& known) { return known.name == arguments[0]; });
    if (command == commands.end()) {
        fail("there is no command \"" + arguments[0] + "\". \"" + std::string{prefix} +
             " --help\" lists them.");
        return kBadUsage;
    }

    // A command that has commands of its own explains itself.
    const bool explainsItself = command->usage.starts_with("COMMAND");
    const Arguments rest(arguments.begin() + 1, arguments.end());
    // For a nested group --help stays in rest and goes down to its run(), which lists the commands
    // of that level.
    if (asksForHelp(rest) && !explainsItself) {
        printUsage(std::cout, prefix, *command);
        std::cout << '\n'
                  << command->summary << ".\n"
                  << (command->details.empty() ? "" : "\n") << command->details;
        return kSuccess;
    }
    const int exitCode = command->run(rest);
    if (exitCode == kBadUsage && !explainsItself)
        printUsage(std::cerr, prefix, *command);
    return exitCode;
}

int fail(std::string_view text)
{
    std::cerr << "lumaris: " << text << '\n';
    return kFailure;
}

// Adds the closing full stop itself, giving "lumaris: what: reason."
int fail(std::string_view what, kernel::Error error)
{
    return fail(std::string{what}.append(": ").append(describe(error)).append("."));
}

void warn(std::string_view text)
{
    std::cerr << "lumaris: warning: " << text << '\n';
}

namespace {
// Once set it stays set for the life of the process, and attach() then accepts an unfinished
// machine too.
bool makingTheMachine = false;
} // namespace

void acceptHalfMadeMachine()
{
    makingTheMachine = true;
}

bool requireMachine(bool halfMadeToo)
{
    // Existence is checked first and has no exception: neither halfMadeToo nor the flag lets a
    // missing machine through.
    if (!kernel::machineExists()) {
        fail("there is no machine in " + kernel::machineDirectory() +
             ". Make one with \"lumaris init\", or set LUMARIS_HOME.");
        return false;
    }
    if (halfMadeToo || makingTheMachine || !kernel::machineUnfinished())
        return true;
    failHalfMade();
    return false;
}

int failHalfMade()
{
    return fail(kernel::machineDirectory() +
                " holds a machine whose making failed or was stopped. Stop what "
                "runs of it with \"lumaris stop\", remove the directory, and run \"lumaris init\" again.");
}

bool attach()
{
    // requireMachine() has already printed its reason, so nothing is added here. A caller of
    // attach() only has to return kFailure.
    if (!requireMachine())
        return false;
    const kernel::Error error = kernel::attachToMachine();
    if (failed(error))
        fail("cannot use the machine in " + kernel::machineDirectory(), error);
    return !failed(error);
}

} // namespace lumaris::admin

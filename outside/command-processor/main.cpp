// CMDPROC: `CMDPROC FILE [ARGUMENTS]` runs a command file, `CMDPROC /C WORD...` one line. The exit code is
// the last program's.
#include "outside/command-processor/command_files.h"
#include "outside/command-processor/processor.h"
#include "platform/kernel/process.h"
#include "platform/kernel/text.h"

#include <iostream>

namespace lumaris::cmd {
namespace {

int run(const kernel::Arguments& arguments)
{
    if (arguments.empty()) {
        std::cerr << "Usage: CMDPROC FILE [ARGUMENTS] | CMDPROC /C COMMAND [ARGUMENTS]\n";
        return kernel::kExitBadUsage;
    }
    Processor processor;
    if (equalsIgnoringCase(arguments[0], kOneLineOption)) {
        processor.runWords({arguments.begin() + 1, arguments.end()});
        return processor.errorLevel();
    }
    const auto file = findCommandFile(arguments[0]);
    if (!file) {
        std::cerr << arguments[0] << ": there is no such command file\n";
        return kernel::kExitFailure;
    }
    processor.runFile(*file, {arguments.begin() + 1, arguments.end()});
    return processor.errorLevel();
}

} // namespace
} // namespace lumaris::cmd

int main(int argc, char** argv)
{
    lumaris::kernel::runMain(argc, argv, lumaris::cmd::run);
}

/*
 * Checks the command line, refuses while both of the server's pipes are there, and then hands the
 * directory and the size to install. A failure is told on stderr and by the exit code.
 */
#include "outside/object-server/installation.h"
#include "outside/object-server/service.h"
#include "platform/kernel/process.h"
#include "platform/kernel/text.h"

#include <cstdio>
#include <stdexcept>

namespace lumaris::server {
namespace {

int run(const kernel::Arguments& arguments)
{
    // The count is tested first, so arguments[1] is read only when it exists. A wrong count and a
    // size that does not parse both end in the usage text.
    const auto capacityKb = arguments.size() == 2 ? parseNumber<u32>(arguments[1]) : std::nullopt;
    if (!capacityKb) {
        std::fprintf(stderr,
                     "Usage: %s DIRECTORY SIZE\n"
                     "Makes the object catalog, unless there is one, and the staging area in DIRECTORY.\n"
                     "SIZE, in KB, limits the copies from volumes that need mounting.\n",
                     kSetUpProgram);
        return kernel::kExitBadUsage;
    }
    try {
        if (isListening())
            throw std::runtime_error{"the object server is running; use 'lumaris stop' first"};
        install(arguments[0], *capacityKb);
        return kernel::kExitSuccess;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s: %s\n", kSetUpProgram, failure.what());
        return kernel::kExitFailure;
    }
}

} // namespace
} // namespace lumaris::server

int main(int argc, char** argv)
{
    lumaris::kernel::runMain(argc, argv, lumaris::server::run);
}

// QORNCONV DIRECTORY: the database converter. It brings the object catalog in DIRECTORY from an older
// layout up to this build's; a catalog that it cannot convert ends it with a nonzero code, unchanged.
#include "outside/object-server/installation.h"
#include "platform/kernel/process.h"

#include <cstdio>
#include <stdexcept>

namespace lumaris::server {
namespace {

constexpr const char* kProgram = "QORNCONV";

int run(const kernel::Arguments& arguments)
{
    if (arguments.size() != 1) {
        std::fprintf(stderr,
                     "Usage: %s DIRECTORY\nConverts the object catalog in DIRECTORY to this version.\n",
                     kProgram);
        return kernel::kExitBadUsage;
    }
    try {
        convertCatalog(arguments[0]);
        return kernel::kExitSuccess;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s: %s\n", kProgram, failure.what());
        return kernel::kExitFailure;
    }
}

} // namespace
} // namespace lumaris::server

int main(int argc, char** argv)
{
    lumaris::kernel::runMain(argc, argv, lumaris::server::run);
}

#include "outside/object-server/library_mounter.h"
#include "outside/object-server/listener.h"
#include "outside/object-server/service.h"
#include "platform/kernel/process.h"
#include "platform/kernel/semaphore.h"

#include <cstdio>

namespace lumaris::server {
namespace {

constexpr const char* kOnlyOneSemaphore = "\\SEM\\QORNOMSM";

/// Every client process keeps a pipe, and takes another for each request to the stager.
constexpr u32 kHandleLimit = 8192;

void serve()
{
    const auto onlyOne = kernel::NamedSemaphore::create(kOnlyOneSemaphore);
    if (!onlyOne)
        throw std::runtime_error{"the object server is running already"};
    static kernel::RamSemaphore running;
    running.set();
    kernel::setKillHandler([] { running.clear(); });
    kernel::raiseHandleLimit(kHandleLimit);

    LibraryMounter mounter;
    ObjectServer server{mounter};
    // After the server has swept the staging area of what an earlier run left there.
    mounter.start(server.stagingArea());
    // The stager comes first and goes last: dropping the clients is what ends its waits.
    const Listener stager{server, store::Target::Stager};
    const Listener objects{server, store::Target::ObjectServer};
    running.wait();
}

int run(const kernel::Arguments& arguments)
{
    if (!arguments.empty()) {
        std::fprintf(stderr, "Usage: %s\nServes this machine's object store. 'lumaris start' runs it.\n",
                     kServerProgram);
        return kernel::kExitBadUsage;
    }
    try {
        serve();
        return kernel::kExitSuccess;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s: %s\n", kServerProgram, failure.what());
        return kernel::kExitFailure;
    }
}

} // namespace
} // namespace lumaris::server

int main(int argc, char** argv)
{
    lumaris::kernel::runMain(argc, argv, lumaris::server::run);
}

// The machine's power switch: starting, stopping and looking at its services.
#include "outside/admin/command.h"
#include "outside/admin/installation.h"
#include "outside/administration/services.h"
#include "outside/object-server/service.h"
#include "outside/postgres/cluster.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/queue.h"
#include "platform/kernel/semaphore.h"
#include "platform/kernel/text.h"
#include "storage/mount/tables.h"

#include <iostream>
#include <optional>

namespace lumaris::admin {
namespace {

constexpr kernel::Milliseconds kStopTimeout = 30'000;
/// How long a start waits for the object server to find the mount manager, and how much of that it waits
/// before it tells what it is waiting for.
constexpr kernel::Milliseconds kMounterWait = 30'000;
constexpr kernel::Milliseconds kQuietMounterWait = 3'000;
constexpr const char* kMigrationProgram = "QORNMIGR";

/// What `status` ends with when a service is not running, as the host's service commands do.
constexpr int kNotRunning = 3;

/// A program that does not end in time is killed, which the services are built to survive.
int stop(const kernel::ProcessInfo& process)
{
    kernel::requestProcessEnd(process.id);
    if (kernel::waitForProcessEnd(process.id, kStopTimeout) != kernel::Error::TimedOut)
        return kSuccess;
    kernel::killProcess(process.id);
    const kernel::Error error = kernel::waitForProcessEnd(process.id, kStopTimeout);
    return error == kernel::Error::TimedOut ? fail("cannot stop " + process.program, error) : kSuccess;
}

/// The object server finds the mount manager a little after its pipes answer; a migration started before
/// then would leave every copy through the staging area for its next window, and without the mount manager
/// no volume of a library can be mounted at all.
int awaitMountManager()
{
    const auto mounter = kernel::NamedSemaphore::open(server::kMounterSemaphore);
    if (!mounter || !mounter->isSet())
        return kSuccess;
    const std::string logs =
        " See services.log and the administration log ('lumaris admin log --admin') in " +
        kernel::machineDirectory() + ", mend what they name, and start again.";
    // The administration program has waited for the mount manager's start before the start-up file ended:
    // without its queue now, it has failed, and the object server would look for it in vain.
    if (!kernel::QueueWriter::open(mount::kQueryQueue))
        return fail("the mount manager did not start, so no volume of a library can be mounted." + logs);
    kernel::Error outcome = mounter->wait(kQuietMounterWait);
    if (outcome == kernel::Error::TimedOut) {
        std::cout << "Waiting up to " << kMounterWait / 1000
                  << " seconds for the object server to find the mount manager.\n"
                  << std::flush;
        outcome = mounter->wait(kMounterWait - kQuietMounterWait);
    }
    if (outcome == kernel::Error::TimedOut)
        return fail(formatText("the object server has not found the mount manager within %lld seconds, so it "
                               "can mount no volume of a library.",
                               static_cast<long long>(kMounterWait / 1000)) +
                    logs);
    if (outcome == kernel::Error::OwnerEnded)
        return fail("the object server ended before it found the mount manager." + logs);
    return kSuccess;
}

} // namespace

int startServices(const Arguments& arguments)
{
    if (!arguments.empty())
        return kBadUsage;
    if (!attach())
        return kFailure;
    // The begin files report no failure by their exit code, so the pipes tell. The database server may
    // have ended under running services.
    if (services::allListening()) {
        if (const postgres::ClusterProblem problem = postgres::startCluster())
            return fail(*problem + ".");
    } else {
        if (const auto problem = runStartupFile())
            return fail(*problem + ".");
        if (!services::allListening())
            return fail("the services did not start. See services.log in " + kernel::machineDirectory() +
                        ".");
    }
    const int mounted = awaitMountManager();
    const int shown = showServices(arguments);
    return mounted != kSuccess ? mounted : shown;
}

int stopServices(const Arguments& arguments)
{
    if (!arguments.empty())
        return kBadUsage;
    if (!requireMachine(true))
        return kFailure;
    int result = kSuccess;
    // The administration program's reader is the mount manager's primary, which ends after its clients,
    // so that none of them waits for a mount manager that has gone.
    const auto reader = kernel::QueueWriter::open(services::kAdministrationQueue);
    const kernel::ProcessId primary = reader ? reader->owner() : 0;
    // The migration program is a client of the services, and ends first.
    for (const kernel::ProcessInfo& process : kernel::runningProcesses())
        if (equalsIgnoringCase(process.program, kMigrationProgram) && stop(process) != kSuccess)
            result = kFailure;
    std::optional<kernel::ProcessInfo> last;
    const std::vector<const char*> programs = services::allPrograms();
    // The administration program first, so that nothing starts a service again.
    for (const char* program : programs) {
        for (const kernel::ProcessInfo& process : kernel::runningProcesses()) {
            if (!equalsIgnoringCase(process.program, program))
                continue;
            if (process.id == primary)
                last = process;
            else if (stop(process) != kSuccess)
                result = kFailure;
        }
    }
    if (last && stop(*last) != kSuccess)
        result = kFailure;
    // The database server last, once nothing uses it.
    if (const postgres::ClusterProblem problem = postgres::stopCluster()) {
        fail(*problem + ".");
        result = kFailure;
    }
    return result;
}

int showServices(const Arguments& arguments)
{
    if (!arguments.empty())
        return kBadUsage;
    if (!attach())
        return kFailure;
    const std::vector<services::Service> services = services::servicesOfThisMachine();
    if (services.empty())
        std::cout << "A workstation runs no services of its own.\n";

    int result = kSuccess;
    for (const services::Service& service : services) {
        const bool isRunning = service.isListening();
        std::cout << "The " << service.title << (isRunning ? " is running.\n" : " is stopped.\n");
        result = isRunning ? result : kNotRunning;
    }
    return result;
}

} // namespace lumaris::admin

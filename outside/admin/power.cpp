// The machine's power switch: starting, stopping and looking at its services.
#include "base/utility/config.h"
#include "base/utility/config/request.h"
#include "outside/admin/command.h"
#include "outside/object-server/service.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/text.h"

#include <algorithm>
#include <iostream>

namespace lumaris::admin {
namespace {

constexpr kernel::Milliseconds kStartTimeout = 120'000;
constexpr kernel::Milliseconds kStopTimeout = 30'000;
constexpr kernel::Milliseconds kPollInterval = 10;

/// What `status` ends with when a service is not running, as the host's service commands do.
constexpr int kNotRunning = 3;

struct Service {
    const char* program;
    const char* title;
    bool (*isListening)();
    bool runsAlone; ///< also on a machine without workstations
};

constexpr Service kServices[] = {
    {"QORNCNFS", "configuration server", [] { return kernel::Pipe::instanceCount(config::kServerPipe) != 0; },
     false},
    {server::kServerProgram, "object server", server::isListening, true},
};

std::vector<Service> servicesOfThisMachine()
{
    constexpr u32 kLongestType = 40;
    LmsStatus status;
    std::string type;
    readConfigText(kMachineSettings, kMachineTypeKey, kLongestType, type, &status);

    std::vector<Service> services;
    std::copy_if(std::begin(kServices), std::end(kServices), std::back_inserter(services),
                 [&](const Service& service) {
                     return type == kServerMachine || (type != kWorkstationMachine && service.runsAlone);
                 });
    return services;
}

int start(const Service& service)
{
    auto process = kernel::ChildProcess::start(service.program, {}, {.background = true});
    if (!process)
        return fail(formatText("cannot start the %s", service.title), process.error());

    const kernel::Deadline deadline{kStartTimeout};
    while (!service.isListening()) {
        if (process->wait(kPollInterval) || deadline.expired())
            return fail(formatText("the %s did not start. See services.log in %s.", service.title,
                                   kernel::machineDirectory().c_str()));
    }
    return kSuccess;
}

/// A service that does not end in time is killed, which it is built to survive.
int stop(kernel::ProcessId process, const Service& service)
{
    kernel::requestProcessEnd(process);
    if (kernel::waitForProcessEnd(process, kStopTimeout) != kernel::Error::TimedOut)
        return kSuccess;
    kernel::killProcess(process);
    const kernel::Error error = kernel::waitForProcessEnd(process, kStopTimeout);
    return error == kernel::Error::TimedOut ? fail(formatText("cannot stop the %s", service.title), error)
                                            : kSuccess;
}

} // namespace

int startServices(const Arguments& arguments)
{
    if (!arguments.empty())
        return kBadUsage;
    if (!attach())
        return kFailure;
    for (const Service& service : servicesOfThisMachine()) {
        if (!service.isListening() && start(service) != kSuccess)
            return kFailure;
    }
    return showServices(arguments);
}

int stopServices(const Arguments& arguments)
{
    if (!arguments.empty())
        return kBadUsage;
    if (!requireMachine())
        return kFailure;
    int result = kSuccess;
    for (const kernel::ProcessInfo& process : kernel::runningProcesses()) {
        for (const Service& service : kServices) {
            if (equalsIgnoringCase(process.program, service.program) && stop(process.id, service) != kSuccess)
                result = kFailure;
        }
    }
    return result;
}

int showServices(const Arguments& arguments)
{
    if (!arguments.empty())
        return kBadUsage;
    if (!attach())
        return kFailure;
    const std::vector<Service> services = servicesOfThisMachine();
    if (services.empty())
        std::cout << "A workstation runs no services of its own.\n";

    int result = kSuccess;
    for (const Service& service : services) {
        const bool isRunning = service.isListening();
        std::cout << "The " << service.title << (isRunning ? " is running.\n" : " is stopped.\n");
        result = isRunning ? result : kNotRunning;
    }
    return result;
}

} // namespace lumaris::admin

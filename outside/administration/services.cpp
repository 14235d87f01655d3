/*
 * Decides which servers belong to this machine, starts one and waits until it listens, and tells
 * whether all of them listen. A single table drives this, and the machine's type in the settings
 * selects from it on each call, so nothing is remembered between calls. The fax facility stays
 * outside the table and depends on the named lines instead.
 */
#include "outside/administration/services.h"

#include "base/utility/config.h"
#include "base/utility/config/request.h"
#include "outside/object-server/service.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/text.h"

#include <algorithm>

namespace lumaris::services {
namespace {

constexpr kernel::Milliseconds kStartTimeout = 120'000;
constexpr kernel::Milliseconds kPollInterval = 10;
constexpr int kFaxLines = 8;

// The order counts: the administration program starts the services in the order of this table, so
// the configuration server listens before the object server is started.
constexpr Service kServices[] = {
    {"QORNCNFS", "configuration server", [] { return kernel::Pipe::instanceCount(config::kServerPipe) != 0; },
     false},
    {server::kServerProgram, "object server", server::isListening, true},
};

} // namespace

std::vector<Service> servicesOfThisMachine()
{
    constexpr u32 kLongestType = 40;
    LmsStatus status;
    std::string type;
    readConfigText(kMachineSettings, kMachineTypeKey, kLongestType, type, &status);

    std::vector<Service> services;
    std::copy_if(std::begin(kServices), std::end(kServices), std::back_inserter(services),
                 [&](const Service& service) {
                     // A server machine gets both services, a workstation none, and a machine of
                     // any other type only those marked to run alone, here the object server.
                     return type == kServerMachine || (type != kWorkstationMachine && service.runsAlone);
                 });
    return services;
}

bool faxLinesNamed()
{
    const kernel::Profile settings = kernel::Profile::settings();
    // Looks at LINE1 to LINE8 and stops at the first in use. The comparison is exact, so "send" in
    // small letters does not count.
    for (int line = 1; line <= kFaxLines; ++line) {
        const std::string use = settings.readText(kFaxProgram, "LINE" + std::to_string(line));
        if (use == "SEND" || use == "RECEIVE")
            return true;
    }
    return false;
}

std::vector<const char*> allPrograms()
{
    // Takes the whole table, whatever the machine's type.
    std::vector<const char*> programs{kAdministrationProgram, kFaxProgram};
    for (const Service& service : kServices)
        programs.push_back(service.program);
    return programs;
}

// Answers nothing on success, otherwise a text without a full stop, which the caller adds.
std::optional<std::string> start(const Service& service)
{
    auto process = kernel::ChildProcess::start(service.program, {}, {.background = true});
    if (!process)
        return formatText("cannot start the %s: %s", service.title,
                          std::string{kernel::describe(process.error())}.c_str());

    const kernel::Deadline deadline{kStartTimeout};
    while (!service.isListening()) {
        // The wait both paces the loop and notices a process that has ended, so a crash is
        // reported within about 10 ms instead of after the full 120 seconds.
        if (process->wait(kPollInterval) || deadline.expired())
            return formatText("the %s did not start. See services.log in %s", service.title,
                              kernel::machineDirectory().c_str());
    }
    return std::nullopt;
}

bool allListening()
{
    const std::vector<Service> services = servicesOfThisMachine();
    // True for an empty list too, so a workstation counts as listening.
    return std::all_of(services.begin(), services.end(),
                       [](const Service& service) { return service.isListening(); });
}

} // namespace lumaris::services

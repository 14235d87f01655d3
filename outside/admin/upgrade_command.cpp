// `lumaris upgrade`: the installer's part of a services upgrade. It runs QORTUPG as the installer would,
// which then does not look whether the services are active; so this refuses while any of them runs.
#include "outside/admin/command.h"
#include "outside/administration/services.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/process.h"
#include "platform/kernel/semaphore.h"
#include "platform/window/system.h"

#include <cstring>
#include <iostream>

namespace lumaris::admin {
namespace {

constexpr const char* kInstallerSemaphore = "\\SEM\\QORNINST";
constexpr const char* kInstallerSegment = "\\SHAREMEM\\QORNUPG.DAT";
constexpr const char* kUpgradeProgram = "QORTUPG";

} // namespace

int upgradeServices(const Arguments& arguments)
{
    if (!arguments.empty())
        return kBadUsage;
    if (!attach())
        return kFailure;
    for (const services::Service& service : services::servicesOfThisMachine())
        if (service.isListening())
            return fail(std::string{"the "} + service.title + " is running. Stop the machine first.");
    auto installing = kernel::NamedSemaphore::create(kInstallerSemaphore);
    if (!installing)
        return fail("another installation is under way", installing.error());
    // The installer has no window, so the upgrade's boxes have no owner.
    const auto segment = kernel::createSharedSegment(kInstallerSegment, sizeof(u32));
    if (!segment)
        return fail("cannot hold the installer's window", segment.error());
    std::memset(*segment, 0, sizeof(u32));
    if (!win::hasDisplay())
        std::cout
            << "There is no display, so the upgrade's boxes answer as Escape would, and nothing changes.\n";
    const auto ended = kernel::runAndWait(kUpgradeProgram);
    (void)kernel::freeSegment(*segment);
    if (!ended)
        return fail("cannot run " + std::string{kUpgradeProgram}, ended.error());
    return ended->succeeded() ? kSuccess : fail(std::string{kUpgradeProgram} + " failed");
}

} // namespace lumaris::admin

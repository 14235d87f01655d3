// QORNADMN, the administration program: all that a boot starts. It starts the object server and, on a
// server, the configuration server, and ends once their pipes listen, leaving a process of its own that
// takes the administration queue and the fax facility when the settings name fax lines; who starts it
// detached goes on only then. The entries stay in the administration log for the administrator.
#include "base/utility/log_reader.h"
#include "outside/administration/services.h"
#include "outside/administration/volumes.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/module.h"
#include "platform/kernel/queue.h"
#include "platform/kernel/semaphore.h"
#include "platform/kernel/text.h"
#include "storage/mount/device_list.h"
#include "storage/mount/mount.h"
#include "storage/mount/tables.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>

namespace lumaris::services {
namespace {

constexpr int kFailed = 1;
constexpr kernel::Milliseconds kMountManagerWait = 120'000;
/// Set by the starter while it waits for the reader's mount manager.
constexpr const char* kMountManagerStarted = "\\SEM\\QORNADMN\\MOUNTER";

/// A process that still has the mount manager of an earlier start loaded keeps its start-up semaphore,
/// and while it does no process can start the library anew.
bool earlierMountManagerLoaded()
{
    return kernel::NamedSemaphore::open(mount::kStartupSemaphore) &&
           !kernel::QueueWriter::open(mount::kQueryQueue);
}

/// The mount manager's primary is this process, which loads the library before any other. A failure
/// is logged, and the machine goes on without mounts.
void startMountManager()
{
    LmsStatus status;
    // A machine made before the mount manager existed has no list yet; a damaged one is left alone.
    if (callSync(LmsQueryConfigSize, &status, kMachineSettings, mount::kDeviceManagerKey.application,
                 mount::kDeviceManagerKey.key) != Code::Ok)
        mount::writeDeviceList({mount::fixedDiskRecord()}, &status);

    auto library = kernel::Module::load(mount::kLibraryName);
    if (!library) {
        std::cerr << "QORNADMN: the mount manager cannot be loaded: " << kernel::describe(library.error())
                  << '\n';
        return;
    }
    const auto init = library->entry<decltype(MntInitPrimary)>("MntInitPrimary");
    if (!init)
        return;
    if (const Code code = (*init)(startNotifyWindow(), &status); isError(code)) {
        std::cerr << "QORNADMN: the mount manager did not start (code " << toNumber(code) << ")\n";
        return;
    }
    serveWaitingRequests(*library);
}

/// Tells the starter that the mount manager has started or failed.
void reportMountManagerStarted()
{
    if (auto started = kernel::NamedSemaphore::open(kMountManagerStarted))
        started->clear();
}

/// The optical library's prompts open in this process. On a host without a display they are kept off
/// screen, where `lumaris admin volume prompt` and `answer` reach them.
void keepWindowsOffScreenWithoutDisplay()
{
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0')
            return;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

/// Until the process is told to end.
int readQueue()
{
    auto queue = kernel::Queue::create(kAdministrationQueue);
    if (!queue) {
        reportMountManagerStarted();
        // Another reader has it already.
        return queue.error() == kernel::Error::AlreadyExists ? 0 : kFailed;
    }
    keepWindowsOffScreenWithoutDisplay();
    startMountManager();
    reportMountManagerStarted();
    if (const Code code = GETADMINLOG(kAdministrationQueue, 0); code != Code::Ok) {
        std::cerr << "QORNADMN: the administration log cannot be followed (code " << toNumber(code) << ")\n";
        return kFailed;
    }
    for (;;) {
        const auto element = queue->read();
        if (!element)
            return element.error() == kernel::Error::OwnerEnded ? 0 : kFailed;
        if (const auto segment = kernel::resolveSharedAddress(element->value))
            kernel::freeSegment(*segment);
    }
}

bool faxFacilityRuns()
{
    const auto running = kernel::runningProcesses();
    return std::any_of(running.begin(), running.end(), [](const kernel::ProcessInfo& process) {
        return equalsIgnoringCase(process.program, kFaxProgram);
    });
}

int startServices()
{
    if (earlierMountManagerLoaded()) {
        std::cerr << "QORNADMN: a process of the earlier start still has the mount manager loaded. End it, "
                     "or run: lumaris stop\n";
        return kFailed;
    }
    for (const Service& service : servicesOfThisMachine()) {
        if (service.isListening())
            continue;
        if (const auto problem = start(service)) {
            std::cerr << "QORNADMN: " << *problem << ".\n";
            return kFailed;
        }
    }
    auto started =
        kernel::NamedSemaphore::create(kMountManagerStarted, kernel::NamedSemaphore::Initially::Set);
    const auto reader =
        kernel::startDetached(kAdministrationProgram, {kQueueReaderOption}, {.background = true});
    if (!reader) {
        std::cerr << "QORNADMN: cannot follow the administration log: " << kernel::describe(reader.error())
                  << '\n';
        return kFailed;
    }
    if (faxLinesNamed() && !faxFacilityRuns()) {
        if (const auto facility = kernel::startDetached(kFaxProgram, {}, {.background = true}); !facility)
            std::cerr << "QORNADMN: cannot start the fax facility: " << kernel::describe(facility.error())
                      << '\n';
    }
    // Who started the machine may mount at once; a mount manager that failed has said why.
    if (started)
        started->wait(kMountManagerWait);
    return 0;
}

int run(const kernel::Arguments& arguments)
{
    if (arguments.size() == 1 && equalsIgnoringCase(arguments[0], kQueueReaderOption))
        return readQueue();
    return startServices();
}

} // namespace
} // namespace lumaris::services

int main(int argc, char** argv)
{
    // Who starts it goes on when the services answer, while the reader of the queue goes on running.
    if (argc != 2 || !lumaris::equalsIgnoringCase(argv[1], lumaris::services::kQueueReaderOption))
        lumaris::kernel::holdStartUntilEnd();
    lumaris::kernel::runMain(argc, argv, lumaris::services::run);
}

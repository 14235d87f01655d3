#include "base/utility/startup.h"

#include "base/utility/config.h"
#include "base/utility/log.h"
#include "base/utility/sessions/communication.h"
#include "base/utility/stack_watcher.h"
#include "base/utility/state.h"
#include "outside/messages/messages.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/text.h"

namespace lumaris {
namespace {

using utility::ProcessData;
using utility::SharedData;

constexpr Routine kStartUp = utility::internalRoutine("UtlDLLInit", 10090);
constexpr kernel::Milliseconds kSetUpTimeout = 60'000;

struct LogLock {
    const char* name;
    kernel::NamedSemaphore ProcessData::*semaphore;
};

constexpr LogLock kLogLocks[] = {
    {"/SEM/LOGERROR", &ProcessData::errorLogLock},
    {"/SEM/LOGADMIN", &ProcessData::adminLogLock},
    {"/SEM/LOGAPPL", &ProcessData::applicationLogLock},
    {"/SEM/LOGADMIN.QUE", &ProcessData::adminQueueLock},
};

bool openSemaphore(const char* name, kernel::NamedSemaphore& semaphore)
{
    auto opened = kernel::NamedSemaphore::createOrOpen(name);
    if (!opened)
        return false;
    semaphore = std::move(*opened);
    return true;
}

/// Both paths stay empty without a product directory, and when one of them would not fit.
void fixLogPaths(SharedData& shared)
{
    std::string directory =
        kernel::Profile::user().readText(kProductDirectoryKey.application, kProductDirectoryKey.key);
    if (directory.empty())
        return;
    if (!directory.ends_with('\\') && !directory.ends_with('/'))
        directory += '\\';

    const std::string errorLog = directory + kErrorLogName;
    const std::string adminLog = directory + kAdminLogName;
    if (std::max(errorLog.size(), adminLog.size()) >= utility::kLogPathSize)
        return;
    copyText(shared.errorLog, errorLog);
    copyText(shared.adminLog, adminLog);
}

/// Every process takes the semaphore, and whoever finds the work undone does it. So it matters neither
/// who created the semaphore nor whether an earlier process died half-way.
bool joinSystemWideSetUp(ProcessData& process)
{
    SharedData* shared = utility::sharedData();
    if (shared == nullptr || !openSemaphore(kServicesSemaphoreName, process.services))
        return false;
    const kernel::SemaphoreLock lock{process.services, kSetUpTimeout};
    if (!lock)
        return false;

    for (const LogLock& logLock : kLogLocks) {
        if (!openSemaphore(logLock.name, process.*logLock.semaphore))
            return false;
    }
    if (!shared->isSetUp) {
        fixLogPaths(*shared);
        shared->isSetUp = true;
    }
    return true;
}

Code startUp()
{
    utility::attachTraceMask();
    Call call{kStartUp, nullptr};

    ProcessData& process = utility::processData();
    if (!joinSystemWideSetUp(process))
        return call.finish(Code::ServicesNotStarted);

    // Asking the module for its name keeps the linker from dropping it as unused.
    const auto messages = kernel::Module::findLoaded(messageModuleName());
    if (!messages)
        return call.finish(Code::ServicesNotStarted);
    process.messages = *messages;

    utility::LCSInitialize();
    if (!utility::InitStackWatcher())
        return call.finish(Code::ServicesNotStarted);

    process.started = true;
    return call.succeed();
}

} // namespace

Code UtlDLLInit()
{
    static const Code outcome = startUp();
    return outcome;
}

} // namespace lumaris

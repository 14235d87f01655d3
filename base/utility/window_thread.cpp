// LmsInit, and the thread on which it starts the environment library.
#include "base/dbcs/dbcs.h"
#include "base/environment/environment.h"
#include "base/utility/log.h"
#include "base/utility/sessions/communication.h"
#include "base/utility/startup.h"
#include "base/utility/state.h"
#include "platform/kernel/handle.h"
#include "platform/kernel/thread.h"
#include "platform/window/queue.h"

#include <algorithm>

namespace lumaris {
namespace {

using kernel::Error;

// Event numbers of the trace records for the entry and for the thread it starts.
constexpr Routine kLmsInit = utility::entryRoutine("LmsInit", 10000);
constexpr Routine kWinThread = utility::internalRoutine("WinThread", 10005);

constexpr const char* kEnvironmentModule = "QORNENV";
constexpr const char* kEnvironmentEntry = "L2Initialize";

// Given to readSetting as its fallback and used again as the lower bound, so a smaller setting
// cannot shrink the limit.
constexpr u32 kFewestSessions = 60;
constexpr u32 kHandlesBesideSessions = 20;

constexpr Translation<Error> kThreadFailures[] = {
    {Error::NoMemory, Code::NoMemory},
    {Error::TooManyThreads, Code::NoThread},
};

// Applies to loading the module; an error not listed becomes SystemFailure, the fallback given to
// translate.
constexpr Translation<Error> kLoadFailures[] = {
    {Error::NotFound, Code::ModuleNotFound}, {Error::PathNotFound, Code::ModuleNotFound},
    {Error::BadName, Code::ModuleNotFound},  {Error::NameTooLong, Code::ModuleNotFound},
    {Error::BadModule, Code::BadModule},     {Error::EntryNotFound, Code::BadModule},
};

/// Lives in the frame of LmsInit, so the thread must not touch it after clearing the semaphore.
struct StartReport {
    // Set by LmsInit before the thread starts and cleared by the thread once the code is final.
    kernel::RamSemaphore pending;
    Code code = Code::Ok;
};

// Runs on the window thread. Each of its three steps fails with its own Site, so a log record
// shows how far the start came.
Code startEnvironment(Call& call, const win::AnchorBlock& anchor)
{
    // Preset, so that the message names a module even if load leaves the string alone.
    std::string failedModule = kEnvironmentModule;
    const auto module = kernel::Module::load(kEnvironmentModule, &failedModule);
    if (!module) {
        return call.fail(translate(module.error(), kLoadFailures, Code::SystemFailure), Site{1},
                         {"DosLoadModule", module.error()}, {failedModule.c_str()});
    }
    const auto initialize = module->entry<decltype(L2INITIALIZE)>(kEnvironmentEntry);
    if (!initialize) {
        return call.fail(Code::BadModule, Site{2}, {"DosGetProcAddr", initialize.error()},
                         {kEnvironmentModule, kEnvironmentEntry});
    }
    u16 initialised = 0;
    if (const EnvErrorValue error = (*initialize)(anchor.handle(), &initialised); error != 0)
        return call.fail(Code::SystemFailure, Site{3}, {kEnvironmentEntry, error});
    return call.succeed();
}

// The anchor block and the queue are locals, so they last as long as the message loop and go in
// reverse order after it.
void WinThread(StartReport& report)
{
    LmsStatus status{.ulLogEntry = kWindowThreadChain};
    Call call{kWinThread, &status};
    const win::AnchorBlock anchor;
    const win::MessageQueue queue;

    // The code must be stored before the clear. After the clear LmsInit may return and take the
    // report with it, so the choice below asks `call` instead.
    report.code = startEnvironment(call, anchor);
    report.pending.clear();
    if (call.code() == Code::Ok)
        win::runMessageLoop();
}

Code raiseHandleLimit(Call& call)
{
    // A setting of 40 gives 60 + 20 = 80 handles, and one of 200 gives 220.
    const u32 sessions =
        utility::readSetting(utility::kMaxSessionsKey, sizeof(u16), kFewestSessions, call.status());
    const Error error =
        kernel::raiseHandleLimit(std::max(sessions, kFewestSessions) + kHandlesBesideSessions);
    // A rejected argument is only logged and the start goes on; any other failure ends LmsInit.
    if (error == Error::BadArgument)
        call.log(Code::Ok, Site{1}, {"DosSetMaxFH", error});
    else if (failed(error))
        return call.fail(Code::SystemFailure, Site{2}, {"DosSetMaxFH", error});
    return Code::Ok;
}

} // namespace

Code LmsInit(LmsStatus* pStatus)
{
    Call call{kLmsInit, pStatus};
    if (pStatus == nullptr)
        return call.fail(Code::NullStatus, Site{3});
    if (raiseHandleLimit(call) != Code::Ok)
        return call.code();
    NLSInit();

    StartReport report;
    // Must precede the thread, or its clear could come before the set and the wait would never
    // end.
    report.pending.set();
    const auto thread = kernel::startDetachedThread([&report] { WinThread(report); });
    if (!thread) {
        return call.fail(translate(thread.error(), kThreadFailures, Code::SystemFailure), Site{4},
                         {"DosCreateThread", thread.error()});
    }
    report.pending.wait();
    if (report.code != Code::Ok)
        return call.fail(report.code, Site{5}, {"WinThread", report.code}, {kEnvironmentModule});
    return call.succeed();
}

} // namespace lumaris

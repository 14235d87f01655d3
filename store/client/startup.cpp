#include "store/client/startup.h"

#include "base/utility/config.h"
#include "platform/kernel/handle.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/process.h"
#include "platform/kernel/semaphore.h"
#include "platform/kernel/text.h"
#include "store/access.h"
#include "store/client/exchange.h"
#include "store/client/open.h"
#include "store/client/stage.h"
#include "store/request.h"

namespace lumaris {

char SZMACHINENAME[kMachineNameSize + 1];

namespace store {
namespace {

constexpr Routine kInit{"OmsWsApiInitC"};
constexpr Routine kGlobalInit{"OmsWsApiGlobalInit"};
constexpr Routine kInstanceInit{"OmsWsApiInstanceInit"};
constexpr Routine kInitPipeName{"OmsWsInitPipeName"};
constexpr Routine kGetMachineName{"OmsWsGetMachineName"};
constexpr Routine kCleanupAccessAndStage{"OmsWsCleanupAccessAndStage",
                                         tracedAsEntry(TraceClass::ObjectStore, 220)};

constexpr const char* kStartupSemaphoreName = "\\sem\\omsdll.ws";
constexpr kernel::Milliseconds kStartupWait = 180'000;

constexpr u32 kMachineTypeSize = 12;
constexpr u32 kServerNameSize = 12;
constexpr u32 kNameSettingSize = 20;
constexpr size_t kPipeNameSize = 32;

/// What a process needs beside one handle for each open object.
constexpr u32 kSpareHandles = 256;

/// The first process of the machine fills this in. Afterwards it is only read.
struct SharedData {
    bool begun;
    bool succeeded;
    /// Set by the process that runs the machine-wide start-up as soon as it has its outcome, so that a
    /// later process learns of a starter that was killed on the way and does the start-up itself.
    bool finished;
    char objectServerPipe[kPipeNameSize];
    char stagerPipe[kPipeNameSize];
    char machineName[kMachineNameSize];
};

SharedData* shared = nullptr;
StartupOutcome outcome;

/// `server` stays empty when the servers run on this machine.
Code OmsWsInitPipeName(std::string& server, LmsStatus* pStatus)
{
    Call call{kInitPipeName, pStatus};
    std::string type;
    Code code = readConfigText(kMachineSettings, kMachineTypeKey, kMachineTypeSize, type, pStatus);
    if (code != Code::Ok)
        return call.fail(Code::InternalFailure, Site{1}, {"LmsReadConfigString", code});

    std::string prefix;
    if (type == kWorkstationMachine) {
        code = readConfigText(kMachineSettings, kGlobalServerKey, kServerNameSize, server, pStatus);
        if (server.empty())
            return call.fail(Code::InternalFailure, Site{2}, {"LmsReadConfigString", code});
        prefix = "\\\\" + server;
    }
    copyText(shared->objectServerPipe, prefix + kObjectServerPipe);
    copyText(shared->stagerPipe, prefix + kStagerPipe);
    return call.finish(Code::Ok);
}

Code OmsWsApiGlobalInit(LmsStatus* pStatus)
{
    Call call{kGlobalInit, pStatus};
    std::string name;
    Code code = readConfigText(kMachineSettings, kMachineNameKey, kMachineNameSize, name, pStatus);
    if (code != Code::Ok) {
        call.log(Code::InternalFailure, Site{1}, {"LmsReadConfigString", code});
        return call.finish(Code::StoreNotStarted);
    }
    copyText(shared->machineName, name);

    std::string server;
    code = OmsWsInitPipeName(server, pStatus);
    if (code != Code::Ok)
        return call.fail(Code::StoreNotStarted, Site{2}, {kInitPipeName.name, code});
    if (server.empty())
        return call.finish(Code::Ok);

    code = OmsWsCleanupAccessAndStage(pStatus);
    if (code == Code::Ok)
        return call.finish(Code::Ok);
    const Code result = code == Code::ServerNotRunning ? code : Code::StoreNotStarted;
    return call.fail(result, Site{3}, {kCleanupAccessAndStage.name, code});
}

Code OmsWsApiInstanceInit(LmsStatus* pStatus)
{
    Call call{kInstanceInit, pStatus};
    copyText(SZMACHINENAME, shared->machineName);
    // A host that allows fewer handles still works; its opens fail sooner.
    kernel::raiseHandleLimit(kMaxOpenObjects + kSpareHandles);
    kernel::addExitRoutine(OmsWsOOTClientExit);
    return call.finish(Code::Ok);
}

Code OmsWsApiInitC(LmsStatus* pStatus)
{
    Call call{kInit, pStatus};
    shared = kernel::librarySharedData<SharedData>("QORNOMS");
    if (!shared)
        return call.fail(Code::StoreNotStarted, Site{1}, {"DosAllocSeg", kernel::Error::NoMemory});

    const auto semaphore = kernel::NamedSemaphore::createOrOpen(kStartupSemaphoreName);
    if (!semaphore)
        return call.fail(Code::StoreNotStarted, Site{2}, {"DosCreateSem", semaphore.error()});
    const kernel::SemaphoreLock lock{semaphore->handle(), kStartupWait};
    if (!lock)
        return call.fail(Code::StoreNotStarted, Site{3}, {"DosSemRequest", lock.outcome()});

    // Under the start-up semaphore a start-up that was begun and has no outcome was cut short by the end of
    // its process. One that failed is not tried again, even when a later process ends while refusing.
    const bool starterKilled = shared->begun && !shared->finished;
    if (!std::exchange(shared->begun, true) || starterKilled) {
        const Code code = OmsWsApiGlobalInit(pStatus);
        shared->succeeded = code == Code::Ok;
        shared->finished = true;
        if (code != Code::Ok)
            return call.passOn(code, Site{4}, kGlobalInit.name);
    }
    if (!shared->succeeded)
        return call.fail(Code::StoreNotStarted, Site{5});
    return call.finish(OmsWsApiInstanceInit(pStatus));
}

const kernel::StartupRoutine startup{[] {
    LmsStatus status;
    outcome.code = OmsWsApiInitC(&status);
    outcome.logEntry = status.ulLogEntry;
}};

} // namespace

const StartupOutcome& startupOutcome()
{
    return outcome;
}

const char* pipeName(Target target)
{
    if (!shared)
        return "";
    return target == Target::Stager ? shared->stagerPipe : shared->objectServerPipe;
}

Bytes machineNameField()
{
    return asBytes({shared ? shared->machineName : SZMACHINENAME, kMachineNameSize});
}

Code OmsWsGetMachineName(WhichMachine which, std::string& name, LmsStatus* pStatus)
{
    Call call{kGetMachineName, pStatus};
    const auto read = [&](ConfigKey key) {
        return readConfigText(kMachineSettings, key, kNameSettingSize, name, pStatus);
    };
    Code code = read(which == WhichMachine::This ? kMachineNameKey : kMachineTypeKey);
    if (code == Code::Ok && which != WhichMachine::This)
        code = read(name == kStandaloneMachine ? kMachineNameKey : kGlobalServerKey);
    if (code != Code::Ok)
        return call.fail(Code::SystemFailure, Site{1}, {"LmsReadConfigData", code});
    return call.succeed();
}

} // namespace store

using namespace store;

Code OmsWsCleanupAccessAndStage(LmsStatus* pStatus)
{
    Call call{kCleanupAccessAndStage, pStatus};
    const Reply dropped = ask(pStatus, ServerFunction::DropMachine, machineNameField());
    if (dropped.failed())
        failRequest(call, dropped, Site{1});

    const Reply listed = ask(pStatus, StagerFunction::QueryMachineStages, machineNameField());
    if (listed.failed())
        return failRequest(call, listed, Site{2});
    ByteReader reader{listed.data};
    const auto stages = decodeList<MachineStage>(reader, reader.readU16());
    if (!reader.ok())
        return failReplyData(call, Site{3});

    FirstFailure failure{call};
    for (const MachineStage& stage : stages)
        failure.note(OmsWsEndStage(stage.stageId, 0, kNoLockToken, pStatus), Site{4}, "OmsWsEndStage");
    return call.finish(failure ? failure.code() : dropped.code);
}

} // namespace lumaris

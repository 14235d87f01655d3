#include "access/services/library.h"

#include "access/services/open_objects.h"
#include "base/utility/log.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/process.h"

namespace lumaris::access {
namespace {

constexpr Routine kInit{"OASDLLInit", traceEntry(1094, 1594)};
constexpr Routine kExit{"OasClose", traceEntry(1095, 1595)};
constexpr const char* kInitAsCause = "OasDLLInit";

Code startupCode = Code::AccessNotStarted;

// Never freed: other threads may still be in a service while the process ends.
const ContentClassTable* classTable = nullptr;

/// No handler is called here. The object store's own exit routine closes what is still open.
void OasClose()
{
    const Call call{kExit, nullptr};
    openObjects().forgetAll();
}

void OASDLLInit()
{
    LmsStatus status;
    Call call{kInit, &status};
    if (const Code code = QueryObjCls(&status); code != Code::Ok) {
        startupCode = call.passOn(code, Site{1}, "QueryObjCls");
        return;
    }
    classTable = status.valueAs<ContentClassTable>();
    kernel::addExitRoutine(OasClose);
    startupCode = Code::Ok;
}

const kernel::StartupRoutine startup{OASDLLInit};

} // namespace

AccessCall::AccessCall(const Service& service, const CallTail& tail, TraceData entryData)
    : ServiceCall(service.routine, tail, entryData)
{
    if (ServiceCall::refused()) {
        traceExitAs(code() == Code::NullStatus ? service.nullStatusEvent : service.badOptionsEvent);
    } else if (startupCode != Code::Ok) {
        const char* name = service.notStartedName ? service.notStartedName : service.routine.name;
        LOGERROR(Code::AccessNotStarted, name, 0, toNumber(startupCode), kInitAsCause, status(), nullptr);
        finish(Code::AccessNotStarted);
    }
}

Code AccessCall::startFailureAsError(Code code)
{
    static constexpr Translation<Code> kStartFailures[]{{Code::WorkerNoThread, Code::NoThread},
                                                        {Code::WorkerNoMemory, Code::NoMemory}};
    return isWarning(code) ? translate(code, kStartFailures, Code::SystemFailure) : code;
}

const ContentClassEntry* findContentClass(u8 classId)
{
    for (const ContentClassEntry& entry : classTable->entries()) {
        if (entry.bClassId == classId)
            return &entry;
    }
    return nullptr;
}

} // namespace lumaris::access

/*
 * A start-up routine marks the dialect in use and remembers whether that worked. readiness() turns
 * the result into the code the entries begin with, and openDocuments() gives them the one table of
 * open documents.
 */
#include "access/modca-trailer/library.h"

#include "access/modca-trailer/temp_file.h"
#include "access/modca/object_life.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/scope.h"

namespace lumaris::access::trailer {
namespace {

constexpr Routine kInit = routine("ModcaDLLInit", 1217, 1717);

bool started = false;

void ModcaDLLInit()
{
    LmsStatus status;
    Call call{kInit, &status};
    bool first = false;
    started = markInUse(call, kDialect, first) == Code::Ok;
    // A failed clean-up is only logged; `started` is already settled.
    if (const Code code = first ? ModcaCleanUp(&status) : Code::Ok; code != Code::Ok)
        call.log(Code::TempFileLeft, Site{1}, {"ModcaCleanUp", code});
}

const kernel::StartupRoutine startup{ModcaDLLInit};

} // namespace

Code readiness()
{
    return started ? Code::Ok : Code::ModcaNotStarted;
}

OpenTable<OpenState>& openDocuments()
{
    static kernel::Immortal<OpenTable<OpenState>> table;
    return *table;
}

} // namespace lumaris::access::trailer

// What all the routines of QORNMODC have in common, and its state in a process.
#pragma once

#include "access/handler/handler_call.h"
#include "access/modca/dialect.h"
#include "access/modca/open_table.h"

namespace lumaris::access::trailer {

constexpr Routine routine(const char* name, u16 entryEvent, u16 exitEvent)
{
    return {name, tracedAsInternal(TraceClass::ModcaTrailer, entryEvent, exitEvent)};
}

inline constexpr Dialect kDialect{
    .interchangeSet = 0,
    .validateData = routine("ModcaValidateData", 1234, 1738),
    .adjustValues = routine("ModcaAdjustValues", 1235, 1839),
    .setPageInformation = routine("ModcaSetPageInformation", 1340, 1736),
    .createCompletion = routine("ModcaCreateCompletion", 1198, 1694),
    .cleanUpCreate = routine("ModcaCleanUpCreate", 1199, 1696),
    .exitRoutine = routine("ModcaClose", 1332, 1836),
};

/// Ok once the start-up has succeeded, else the code with which every entry refuses.
Code readiness();

/// All else about an open document lies in the document itself.
struct OpenState {
    bool writable = true;
    /// A change has failed part-way through its writes, so this open must never be committed.
    bool spoiled = false;
};

OpenTable<OpenState>& openDocuments();

} // namespace lumaris::access::trailer

/*
 * Keeps a routine's code, status block and exit event in step from its entry record to its exit
 * record. Failures are logged, choose their exit by site and end in finish(), which alone stores
 * the code.
 */
#include "base/utility/call.h"

#include "base/utility/log.h"

namespace lumaris {

// The routine is held by reference and must outlive the frame. An event of 0 writes no record.
Call::Call(const Routine& routine, LmsStatus* pStatus, TraceData entryData)
    : routine_(routine), status_(pStatus), exitEvent_(routine.tracing.exitEvent)
{
    if (routine.tracing.entryEvent != 0)
        LmsLogTraceN(entryData.size, routine.tracing.entryEvent, entryData.bytes, routine.tracing.entryFlags);
}

Call::~Call()
{
    if (exitEvent_ != 0)
        LmsLogTraceN(sizeof code_, exitEvent_, &code_, routine_.tracing.exitFlags);
}

void Call::clearResults()
{
    succeed();
}

Code Call::finish(Code code)
{
    code_ = code;
    if (status_ != nullptr)
        status_->usReturnCode = code;
    return code;
}

Code Call::succeed(u16 usAux, uptr ulValue)
{
    // Only routines with a site table are reset, so an event set by traceExitAs() survives success
    // in the others.
    if (!routine_.exitBySite.empty())
        exitEvent_ = routine_.tracing.exitEvent;
    if (status_ != nullptr) {
        status_->usAux = usAux;
        status_->ulValue = ulValue;
    }
    return finish(Code::Ok);
}

Code Call::fail(Code code, Site site, Cause cause, Inserts inserts)
{
    log(code, site, cause, inserts);
    exitAt(site);
    return finish(code);
}

Code Call::passOn(Code lower, Site site, const char* called)
{
    if (lower != Code::Cancelled)
        return fail(lower, site, {called, lower});
    exitAt(site);
    return finish(lower);
}

Code Call::passOn(Code lower, CodeSet passed, Site site, const char* called)
{
    // A cancellation missing from the set does not stay silent: it is logged and becomes
    // SystemFailure.
    if (contains(passed, lower))
        return passOn(lower, site, called);
    return fail(Code::SystemFailure, site, {called, lower});
}

void Call::log(Code code, Site site, Cause cause, Inserts inserts) const
{
    // This points into the caller's list, which lives only as long as the call.
    const MsgInserts texts{.usCount = static_cast<u16>(inserts.size()), .ppInserts = inserts.begin()};
    LOGERROR(code, routine_.name, toNumber(site), cause.code, cause.name, status_,
             texts.usCount != 0 ? &texts : nullptr);
}

void Call::exitAt(Site site)
{
    // The site number is the index: with {0, 0, 1950}, Site{2} selects 1950, while 1 and 3 change
    // nothing.
    const size_t index = toNumber(site);
    if (index < routine_.exitBySite.size() && routine_.exitBySite[index] != 0)
        exitEvent_ = routine_.exitBySite[index];
}

void Call::trace(u16 event, TraceData data) const
{
    const u32 component = routine_.tracing.entryFlags & ~(kTraceEntry | kTraceExit);
    LmsLogTraceN(data.size, event, data.bytes, component | kTraceInternal);
}

} // namespace lumaris

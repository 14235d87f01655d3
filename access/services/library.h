// The start-up of QORNOAS in a process, and the frame that all its service entries share.
// What the start-up leaves does not change afterwards, so any thread may read it.
#pragma once

#include "access/content_class.h"
#include "base/utility/service_call.h"

namespace lumaris::access {

constexpr Tracing traceEntry(u16 entryEvent, u16 exitEvent)
{
    return tracedAsEntry(TraceClass::ObjectAccess, entryEvent, exitEvent);
}

constexpr Tracing traceInternal(u16 entryEvent, u16 exitEvent)
{
    return tracedAsInternal(TraceClass::ObjectAccess, entryEvent, exitEvent);
}

/// A service entry, with the exit events by which the trace tells a refused tail from other ends.
struct Service {
    Routine routine;
    u16 nullStatusEvent;
    u16 badOptionsEvent;
    /// The name under which it logs a failed start-up, if that is not its own.
    const char* notStartedName = nullptr;
};

class AccessCall : public ServiceCall {
public:
    AccessCall(const Service& service, const CallTail& tail, TraceData entryData = {});

    /// The tail is bad, or the start-up has failed in this process. The entry returns code() at once.
    bool refused() const { return code() != Code::Ok; }

    /// A worker that cannot be started gives a code below 500, which here would read as "done".
    template <typename Worker, typename... Args>
    Code run(Worker worker, Args... args)
    {
        const Code code = ServiceCall::run(worker, std::move(args)...);
        return isAsynchronous() && code != Code::Ok ? finish(startFailureAsError(code)) : code;
    }

    /// Writes a record for each value, numbered from `firstEvent` on.
    template <typename... Values>
    void traceDetails(u16 firstEvent, const Values&... values) const
    {
        (trace(firstEvent++, traced(values)), ...);
    }

private:
    static Code startFailureAsError(Code code);
};

/// The first entry with this id in the table that the start-up read; null if there is none.
const ContentClassEntry* findContentClass(u8 classId);

/// The worker of LmsQueryObjCls.
Code QueryObjCls(LmsStatus* pStatus);

/// `ulValue` is the ContentClassTable that `text` describes.
Code BuildClassStruct(std::string_view text, LmsStatus* pStatus);

} // namespace lumaris::access

#include "access/handler/handler_call.h"

namespace lumaris::access {

HandlerCall::HandlerCall(const Routine& routine, LmsStatus* pStatus, Code readiness, TraceData entryData)
    : Call(routine, pStatus, entryData)
{
    clearResults();
    if (readiness != Code::Ok)
        fail(readiness, Site{});
}

Code HandlerCall::endWith(Code lower, Site site, const char* called)
{
    return lower == Code::Ok ? succeed() : passOn(lower, site, called);
}

Code HandlerCall::abandonOpen(StoredObject& object, Code code)
{
    const Reply closed = object.close(kDiscardChanges);
    return closed.failed() ? fail(Code::InternalFailure, shared_site::kCloseAfterFailure, closed.cause())
                           : finish(code);
}

Code HandlerCall::giveUp(StoredObject& object, Code code)
{
    const Reply closed = object.close(kDiscardChanges);
    if (!closed.failed()) {
        status()->usAux = kObjectClosed;
        return finish(code);
    }
    noteIfClosed(object);
    return fail(Code::InternalFailure, shared_site::kCloseAfterFailure, closed.cause());
}

Code HandlerCall::failReopen(StoredObject& object, const Reply& reopened, CodeSet passed, Site site)
{
    const Code code = reopened.report(*this, passed, site);
    noteIfClosed(object);
    return code;
}

void HandlerCall::noteIfClosed(StoredObject& object)
{
    if (!object.isOpen())
        status()->usAux = kObjectClosed;
}

} // namespace lumaris::access

// The frame of a content handler's entry, and the ways out that all handlers share.
#pragma once

#include "access/content_handler.h"
#include "access/handler/stored_object.h"

namespace lumaris::access {

class HandlerCall : public Call {
public:
    /// `readiness` is Ok, or the code with which the handler refuses because it has not started.
    HandlerCall(const Routine& routine, LmsStatus* pStatus, Code readiness, TraceData entryData = {});

    bool refused() const { return code() != Code::Ok; }

    /// Ends with the code of the routine `called`, which is logged unless it is Ok.
    Code endWith(Code lower, Site site, const char* called);

    /// Fails an open, whose object is closed again. A failure of that replaces the code.
    Code abandonOpen(StoredObject& object, Code code);

    /// Fails a close or reopen that cannot go on: the changes are discarded, and the caller is told
    /// if the handle is gone.
    Code giveUp(StoredObject& object, Code code);

    /// After a failed close: tells the caller if the handle is gone all the same.
    void noteIfClosed(StoredObject& object);

    /// Fails a reopen with the store's code. A commit that was made with nothing opened after it leaves
    /// no handle, and the caller is told so.
    Code failReopen(StoredObject& object, const Reply& reopened, CodeSet passed, Site site);

    /// Whether the caller has been told so. The handler must then forget the object too.
    bool reportsClosed() const { return status()->usAux == kObjectClosed; }
};

} // namespace lumaris::access

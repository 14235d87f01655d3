// The frame of the TIFF handler's entries.
#pragma once

#include "access/handler/handler_call.h"
#include "access/tiff/tables.h"

namespace lumaris::access::tiff {

class TiffCall : public HandlerCall {
public:
    TiffCall(const Routine& routine, LmsStatus* pStatus);

    /// The block for what the entry calls. The entry's own log entries join the caller's chain, and
    /// do not hang behind those that are written through this one.
    LmsStatus* inner() { return &inner_; }

    /// Fails with SystemFailure, because the routine `called` failed with `lower`.
    Code failOn(Code lower, Site site, const char* called)
    {
        return fail(Code::SystemFailure, site, {called, lower});
    }

    /// The entry of an object that this process has open. Without it, this call has failed.
    OpenObjectEntry* find(const Tables& tables, ClassObjectHandle handle);

private:
    LmsStatus inner_;
};

} // namespace lumaris::access::tiff

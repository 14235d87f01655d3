/*
 * Frames a TIFF handler entry: the constructor passes the start-up's outcome to HandlerCall, and
 * find turns the caller's handle into its open-object entry or fails the call.
 */
#include "access/tiff/tiff_call.h"

#include "platform/kernel/machine.h"

namespace lumaris::access::tiff {
namespace {

// Stays TiffNotStarted whatever code TiffInit fails with; that code is not kept here.
Code readiness = Code::TiffNotStarted;

const kernel::StartupRoutine startup{[] {
    if (TiffInit() == Code::Ok)
        readiness = Code::Ok;
}};

} // namespace

TiffCall::TiffCall(const Routine& routine, LmsStatus* pStatus)
    : HandlerCall(routine, pStatus, readiness), inner_(chainedTo(*pStatus))
{}

OpenObjectEntry* TiffCall::find(const Tables& tables, ClassObjectHandle handle)
{
    if (!tables) {
        failOn(Code::SystemFailure, tiff_site::kLocks, "GetBothSems");
        return nullptr;
    }
    OpenObjectEntry* entry = tables.GetObjRefViaHOBJACC(handle);
    if (!entry)
        failOn(Code::FileNotFound, tiff_site::kNotOpen, "GetObjRefViaHOBJACC");
    return entry;
}

} // namespace lumaris::access::tiff

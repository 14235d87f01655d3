#include "access/tiff/tiff_call.h"

#include "platform/kernel/machine.h"

namespace lumaris::access::tiff {
namespace {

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
        failOn(Code::SystemFailure, Site{}, "GetBothSems");
        return nullptr;
    }
    OpenObjectEntry* entry = tables.GetObjRefViaHOBJACC(handle);
    if (!entry)
        failOn(Code::FileNotFound, Site{}, "GetObjRefViaHOBJACC");
    return entry;
}

} // namespace lumaris::access::tiff

// The codes of the configuration store that object access hands to its callers unchanged.
#pragma once

#include "base/codes.h"

namespace lumaris::access {

inline constexpr Code kConfigCodes[]{
    Code::CommunicationFailed, Code::InternalFailure,  Code::NoMemory,
    Code::ServicesNotStarted,  Code::NoThread,         Code::NoLock,
    Code::NoProductDirectory,  Code::ProfileNotClosed, Code::NoSpace,
    Code::ResourceBusy,        Code::NotConnected,     Code::MachineNotFound};

} // namespace lumaris::access

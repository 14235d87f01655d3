// The library's start-up, and what it has found out about this machine. Once it has run, any thread
// may ask.
#pragma once

#include "base/utility/call.h"
#include "store/protocol/functions.h"

#include <string>

namespace lumaris::store {

/// How the start-up ended in this process. It is not tried again.
struct StartupOutcome {
    Code code = Code::StoreNotStarted;
    u32 logEntry = 0;
};

const StartupOutcome& startupOutcome();

/// With the server's name in front on a workstation. Empty when the start-up did not get that far.
const char* pipeName(Target target);

/// The field by which requests name this machine.
Bytes machineNameField();

enum class WhichMachine : u16 { This, Server };

/// Reads a machine's name from the configuration. A machine that stands alone is its own server.
Code OmsWsGetMachineName(WhichMachine which, std::string& name, LmsStatus* pStatus);

} // namespace lumaris::store

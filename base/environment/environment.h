// Starting and stopping the environment library. The base services do the former, once in a process.
#pragma once

#include "base/environment/error.h"

namespace lumaris {
namespace env {

// How the checked entries of this library report.
inline constexpr Module kEntryModule{"L2ENV", ERRORSET2};

} // namespace env

extern "C" {

// Sets up the memory pools and the root of object messaging, keeping whatever exists of them already.
EnvErrorValue L2INITIALIZE(uptr anchorBlock, u16* pInitialised);

// Ends all tasks and frees all pools, live blocks included. No other thread may be using the library.
EnvErrorValue L2TERMINATE(uptr anchorBlock);

// There are no options at present: both only check `value`.
EnvErrorValue L2SETENV(u16 option, const void* value);
EnvErrorValue L2QUERYENV(u16 option, void* value);
}

} // namespace lumaris

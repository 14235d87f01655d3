// Passing administration entries to the registered queue. Internal to QORNUTL; any thread may call.
#pragma once

#include "base/utility/log/layout.h"

namespace lumaris::utility {

enum class Delivery : u16 { Live = 0, Replay = 1 };

/// NoAdminQueue while none is registered. Other failures carry the kernel layer's number.
Code handToAdminQueue(const LogEntry& entry, u32 chain, Delivery delivery);

} // namespace lumaris::utility

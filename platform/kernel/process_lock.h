// A lock that belongs to a process rather than to a thread. Any thread may use it.
#pragma once

#include "platform/kernel/clock.h"
#include "platform/kernel/error.h"

namespace lumaris::kernel {

/// Four bytes, free when zeroed, usable in private memory and in shared segments alike. While a process
/// holds it, every other thread waits, those of the holder included, and any thread of the holder may
/// release it. When the holder's process ends without releasing it, the next request takes it over.
class ProcessLock {
public:
    /// OwnerEnded: the caller holds it now, and the process that held it before has ended meanwhile.
    Error request(Milliseconds timeout = kForever);
    /// NotOwner when the calling process does not hold it.
    Error release();

private:
    u32 word_ = 0;
};

} // namespace lumaris::kernel

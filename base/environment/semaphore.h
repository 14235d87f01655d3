// The kernel's semaphores, with failures reported as error values. Any thread may call these.
#pragma once

#include "base/environment/error.h"
#include "platform/kernel/semaphore.h"

namespace lumaris {

extern "C" {

// Waits without limit, or with `wait` 0 not at all.
EnvErrorValue SEMREQUEST(kernel::SemaphoreHandle semaphore, u16 wait);
EnvErrorValue SEMCLEAR(kernel::SemaphoreHandle semaphore);
}

} // namespace lumaris

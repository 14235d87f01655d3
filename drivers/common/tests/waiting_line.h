// How many processes wait in a driver's line, read under its lock, for the tests of every driver.
#pragma once

#include "drivers/common/wait_queue.h"

namespace lumaris::drivers {

inline size_t waitingCount(DriverCommon& common)
{
    kernel::SemaphoreLock lock{common.lock};
    size_t count = 0;
    for (Place place = common.queueHead; place != 0; place = common.elements[place - 1].next)
        ++count;
    return count;
}

} // namespace lumaris::drivers

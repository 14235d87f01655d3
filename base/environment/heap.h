// The pools of a process, with kernel segments for whatever they cannot serve. Any thread may use it.
#pragma once

#include "base/environment/pool.h"

#include <map>
#include <mutex>

namespace lumaris::env {

class Heap {
public:
    static Heap& ofProcess();

    // Brings the number of pools up to the few that are kept even when empty.
    kernel::Error addStandingPools();
    void dropAllPools();

    kernel::Result<void*> allocate(u32 size);
    kernel::Error free(void* block);

    // The block's address afterwards. A failure leaves it as it was.
    kernel::Result<void*> resize(void* block, u32 size);

private:
    using Pools = std::map<uptr, Pool>; // by the address of their segments

    kernel::Result<void*> allocateFromPools(u32 size);
    kernel::Result<Pool*> addPool();
    Pools::iterator poolAround(const void* address);
    kernel::Result<void*> resizeSegment(void* block, u32 size);
    kernel::Result<void*> move(void* block, size_t kept, u32 size);

    std::mutex mutex_;
    Pools pools_;
    Pool* recent_ = nullptr; // tried first, so that full pools are not walked at every request
};

} // namespace lumaris::env

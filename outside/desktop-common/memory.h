// QORTLIB's memory calls. All are the kernel's one zero-filling allocator, from which the replies of the
// services and of the item manager come too, so either call frees any such block. Any thread may call.
//
// A kernel::SegmentPtr owns such a block. A failed allocation is logged and gives null.
#pragma once

#include "outside/desktop-common/types.h"
#include "platform/kernel/memory.h"

namespace lumaris {

extern "C" {

void* LibMemAlloc(size_t size, ErrorChain* pChain);
void* LibHugeAlloc(size_t size, ErrorChain* pChain);
void* LibSegAlloc(size_t size, ErrorChain* pChain);

/// The block may move, and new bytes are zero. After a failure the old block is still the caller's.
void* LibMemRealloc(void* block, size_t size, ErrorChain* pChain);
void* LibSegRealloc(void* block, size_t size, ErrorChain* pChain);

/// False for memory that is no such block. Null is legal.
bool LibMemFree(const void* block);
bool LibSegFree(const void* block);

/// Logs the lack of memory and tells the user.
void LibReportNoMemory(ErrorChain* pChain);

} // extern "C"

} // namespace lumaris

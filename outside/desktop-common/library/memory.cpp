#include "outside/desktop-common/memory.h"

#include "desktop/common/error_log.h"

#include <cstring>

namespace lumaris {

void* LibMemAlloc(size_t size, ErrorChain* pChain)
{
    const auto block = kernel::allocateSegment(size);
    if (!block)
        ErrorLog{called::kLibMemAlloc, pChain}.failure(1, {called::kNothing, block.error()},
                                                       shared::kNoMemory);
    return block.valueOr(nullptr);
}

void* LibHugeAlloc(size_t size, ErrorChain* pChain)
{
    return LibMemAlloc(size, pChain);
}

void* LibSegAlloc(size_t size, ErrorChain* pChain)
{
    return LibMemAlloc(size, pChain);
}

void* LibMemRealloc(void* block, size_t size, ErrorChain* pChain)
{
    if (!block)
        return LibMemAlloc(size, pChain);

    const auto oldSize = kernel::segmentSize(block);
    if (!oldSize)
        return ErrorLog{called::kLibSegRealloc, pChain}
            .failure(1, {called::kNothing, oldSize.error()})
            .answer(nullptr);

    void* moved = LibMemAlloc(size, pChain);
    if (moved) {
        std::memcpy(moved, block, std::min(size, *oldSize));
        kernel::freeSegment(block);
    }
    return moved;
}

void* LibSegRealloc(void* block, size_t size, ErrorChain* pChain)
{
    return LibMemRealloc(block, size, pChain);
}

bool LibMemFree(const void* block)
{
    return !block || !kernel::failed(kernel::freeSegment(block));
}

bool LibSegFree(const void* block)
{
    return LibMemFree(block);
}

void LibReportNoMemory(ErrorChain* pChain)
{
    ErrorLog{called::kLibReportNoMemory, pChain}
        .failure(1, {}, shared::kNoMemory)
        .box(win::kDesktop, shared::kNoMemory);
}

} // namespace lumaris

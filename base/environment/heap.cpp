#include "base/environment/heap.h"

#include "base/environment/memory.h"
#include "platform/kernel/scope.h"

#include <cstring>

namespace lumaris::env {
namespace {

using kernel::Error;
using kernel::Result;

constexpr size_t kStandingPools = 4;
constexpr size_t kMostPools = 256;

} // namespace

Heap& Heap::ofProcess()
{
    static const kernel::Immortal<Heap> heap;
    return *heap;
}

Error Heap::addStandingPools()
{
    const std::scoped_lock lock{mutex_};
    while (pools_.size() < kStandingPools) {
        if (const auto pool = addPool(); !pool) {
            recent_ = nullptr;
            std::erase_if(pools_, [](const auto& entry) { return entry.second.isEmpty(); });
            return pool.error();
        }
    }
    return Error::None;
}

void Heap::dropAllPools()
{
    const std::scoped_lock lock{mutex_};
    recent_ = nullptr;
    pools_.clear();
}

Result<void*> Heap::allocate(u32 size)
{
    if (size <= kLargestPoolBlock) {
        const auto block = allocateFromPools(size);
        if (!block || *block != nullptr)
            return block;
    }
    return kernel::allocateSegment(size);
}

Error Heap::free(void* block)
{
    std::unique_lock lock{mutex_};
    const auto found = poolAround(block);
    if (found == pools_.end()) {
        lock.unlock();
        return kernel::freeSegment(block);
    }

    Pool& pool = found->second;
    if (!pool.isBlock(block))
        return Error::BadPointer;
    pool.free(block);
    if (pool.isEmpty() && pools_.size() > kStandingPools) {
        if (recent_ == &pool)
            recent_ = nullptr;
        pools_.erase(found);
    }
    return Error::None;
}

Result<void*> Heap::resize(void* block, u32 size)
{
    std::unique_lock lock{mutex_};
    const auto found = poolAround(block);
    if (found == pools_.end()) {
        lock.unlock();
        return resizeSegment(block, size);
    }

    const Pool& pool = found->second;
    if (!pool.isBlock(block))
        return Error::BadPointer;
    const u32 capacity = pool.capacityOf(block);
    pool.expose(block, std::min(size, capacity));
    lock.unlock();
    return size <= capacity ? block : move(block, capacity, size);
}

// Null when all pools are full and there may be no more of them.
Result<void*> Heap::allocateFromPools(u32 size)
{
    const std::scoped_lock lock{mutex_};
    if (void* block = recent_ ? recent_->allocate(size) : nullptr)
        return block;
    for (auto& [address, pool] : pools_) {
        if (void* block = pool.allocate(size)) {
            recent_ = &pool;
            return block;
        }
    }
    if (pools_.size() == kMostPools)
        return static_cast<void*>(nullptr);

    const auto added = addPool();
    if (!added)
        return added.error();
    recent_ = *added;
    return recent_->allocate(size);
}

Result<Pool*> Heap::addPool()
{
    const auto memory = kernel::allocateSegment(Pool::kSize);
    if (!memory)
        return memory.error();
    kernel::SegmentPtr<std::byte> segment{static_cast<std::byte*>(*memory)};
    try {
        return &pools_.try_emplace(reinterpret_cast<uptr>(*memory), std::move(segment)).first->second;
    } catch (const std::bad_alloc&) {
        return Error::NoMemory;
    }
}

Heap::Pools::iterator Heap::poolAround(const void* address)
{
    const auto value = reinterpret_cast<uptr>(address);
    auto found = pools_.upper_bound(value);
    if (found == pools_.begin())
        return pools_.end();
    --found;
    return value - found->first < Pool::kSize ? found : pools_.end();
}

Result<void*> Heap::resizeSegment(void* block, u32 size)
{
    if (!block || kernel::segmentStart(block).valueOr(nullptr) != block)
        return Error::BadPointer;
    if (!failed(kernel::resizeSegment(block, size)))
        return block;
    return move(block, std::min<size_t>(size, kernel::segmentSize(block).valueOr(0)), size);
}

Result<void*> Heap::move(void* block, size_t kept, u32 size)
{
    const auto moved = allocate(size);
    if (moved) {
        std::memcpy(*moved, block, kept);
        free(block);
    }
    return moved;
}

} // namespace lumaris::env

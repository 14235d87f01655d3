// A library's block that its first process fills. The state of the fill lies behind the library's bytes.
#include "platform/kernel/memory.h"
#include "platform/kernel/process_lock.h"

#include <atomic>
#include <cstring>

namespace lumaris::kernel {
namespace {

struct FillState {
    ProcessLock lock; ///< held while one fills
    u32 filled;
};

} // namespace

void* librarySharedBlock(std::string_view library, size_t size, const std::function<void(void*)>& fill)
{
    const size_t stateOffset = (size + alignof(FillState) - 1) / alignof(FillState) * alignof(FillState);
    void* block = librarySharedBlock(library, stateOffset + sizeof(FillState));
    if (!block)
        return nullptr;
    auto& state = *reinterpret_cast<FillState*>(static_cast<u8*>(block) + stateOffset);
    const std::atomic_ref<u32> filled{state.filled};
    if (filled.load(std::memory_order_acquire) != 0)
        return block;

    const Error outcome = state.lock.request();
    if (filled.load(std::memory_order_acquire) == 0) {
        // Whoever held the lock before died filling, and may have left any part of it done.
        if (outcome == Error::OwnerEnded)
            std::memset(block, 0, size);
        fill(block);
        filled.store(1, std::memory_order_release);
    }
    state.lock.release();
    return block;
}

} // namespace lumaris::kernel

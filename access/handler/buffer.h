// A run of bytes whose length a stored file decides, so that getting it may fail.
#pragma once

#include "base/environment/block.h"
#include "base/utility/call.h"
#include "platform/kernel/error.h"

#include <algorithm>

namespace lumaris::access {

class Buffer {
public:
    Buffer() = default;
    Buffer(env::Block<u8> block, u32 size) : block_(std::move(block)), size_(size) {}

    /// The contents are undefined. A failure is logged and stored through `call`.
    Code allocate(u32 size, Call& call)
    {
        if (block_.allocate(std::max(size, 1U), env::kMemoryModule) != 0)
            return call.fail(Code::NoMemory, Site{}, {"DosAllocHuge", kernel::Error::NoMemory});
        size_ = size;
        return Code::Ok;
    }

    /// Keeps only what follows the first `count` bytes.
    void dropFront(u32 count)
    {
        std::shift_left(block_.get(), block_.get() + size_, count);
        size_ -= count;
    }

    explicit operator bool() const { return static_cast<bool>(block_); }
    u32 size() const { return block_ ? size_ : 0; }
    MutableBytes bytes() const { return {block_.get(), size()}; }

private:
    env::Block<u8> block_;
    u32 size_ = 0;
};

} // namespace lumaris::access

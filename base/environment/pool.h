// One 64 KB segment, carved into small blocks. The books are kept beside the segment, so a caller's overrun
// cannot spoil them and a pointer that is no live block is recognised. Its user does the locking.
#pragma once

#include "platform/kernel/memory.h"

#include <array>

namespace lumaris::env {

class Pool {
public:
    static constexpr u32 kSize = 0x10000;

    explicit Pool(kernel::SegmentPtr<std::byte> segment);
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;
    ~Pool();

    bool isEmpty() const { return liveBlocks_ == 0; }

    // Null when there is no room.
    void* allocate(u32 size);

    // These take any address inside the segment. A block's capacity is its first size, rounded up to a word.
    bool isBlock(const void* address) const;
    u32 capacityOf(const void* block) const;
    void free(const void* block);

    // Tells the address sanitizer how much of a block's capacity may be touched.
    void expose(const void* block, u32 size) const;

private:
    static constexpr u32 kGranule = alignof(std::max_align_t);
    static constexpr u32 kGranules = kSize / kGranule;
    static constexpr u32 kWordBits = 64;

    static u32 granulesFor(u32 blockSize) { return (blockSize + kGranule - 1) / kGranule; }

    u32 offsetOf(const void* address) const;
    u32 findNext(bool used, u32 from, u32 limit) const;
    void flip(u32 first, u32 count);

    kernel::SegmentPtr<std::byte> segment_;
    std::array<u64, kGranules / kWordBits> used_{};
    std::array<u16, kGranules> blockSizes_{}; // at the first granule of each live block, else 0
    u32 liveBlocks_ = 0;
    u32 searchStart_ = 0;        // nothing below it is free
    u32 largestGap_ = kGranules; // no free run is longer
};

} // namespace lumaris::env

/*
 * Hands out blocks made of whole granules of one segment. A bit per granule tells used from free,
 * and the size noted at a live block's first granule gives its extent when it is freed or exposed.
 * Allocation takes the first gap that fits, and two hints shorten the search. Neither hint may
 * rule out a gap that exists.
 */
#include "base/environment/pool.h"

#include "platform/kernel/poison.h"

#include <algorithm>
#include <bit>

namespace lumaris::env {
namespace {

constexpr u32 kCapacityStep = 4;

// Behind every block, so that the address sanitizer sees an overrun and an empty block has an address.
constexpr u32 kGuardSize = 4;

} // namespace

Pool::Pool(kernel::SegmentPtr<std::byte> segment) : segment_(std::move(segment))
{
    kernel::poison(segment_.get(), kSize);
}

Pool::~Pool()
{
    kernel::unpoison(segment_.get(), kSize);
}

void* Pool::allocate(u32 size)
{
    // A size of 10 gives 12 + 4 = 16 bytes; 13 gives 16 + 4 = 20, which takes two granules of 16.
    const u32 blockSize = (size + kCapacityStep - 1) / kCapacityStep * kCapacityStep + kGuardSize;
    const u32 wanted = granulesFor(blockSize);
    if (wanted > largestGap_)
        return nullptr;

    searchStart_ = findNext(false, searchStart_, kGranules);
    for (u32 first = searchStart_; first + wanted <= kGranules;) {
        const u32 gapEnd = findNext(true, first, first + wanted);
        if (gapEnd == first + wanted) {
            flip(first, wanted);
            blockSizes_[first] = static_cast<u16>(blockSize);
            ++liveBlocks_;
            std::byte* block = segment_.get() + size_t{first} * kGranule;
            kernel::unpoison(block, size);
            return block;
        }
        first = findNext(false, gapEnd, kGranules);
    }
    // No free run has `wanted` granules, so until the next free a request this large fails without
    // a search.
    largestGap_ = wanted - 1;
    return nullptr;
}

bool Pool::isBlock(const void* address) const
{
    const u32 offset = offsetOf(address);
    return offset % kGranule == 0 && blockSizes_[offset / kGranule] != 0;
}

u32 Pool::capacityOf(const void* block) const
{
    return blockSizes_[offsetOf(block) / kGranule] - kGuardSize;
}

void Pool::free(const void* block)
{
    // Needs the recorded size, so it comes before the entry is cleared.
    expose(block, 0);
    const u32 first = offsetOf(block) / kGranule;
    flip(first, granulesFor(std::exchange(blockSizes_[first], 0)));
    --liveBlocks_;
    searchStart_ = std::min(searchStart_, first);
    // The freed run may have joined its neighbours to any length, so the bound starts over.
    largestGap_ = kGranules;
}

void Pool::expose(const void* block, u32 size) const
{
    kernel::poison(block, size_t{granulesFor(capacityOf(block) + kGuardSize)} * kGranule);
    kernel::unpoison(block, size);
}

u32 Pool::offsetOf(const void* address) const
{
    return static_cast<u32>(static_cast<const std::byte*>(address) - segment_.get());
}

// The first granule in [from, limit) that is used, or free; else `limit`.
u32 Pool::findNext(bool used, u32 from, u32 limit) const
{
    while (from < limit) {
        const u64 word = used_[from / kWordBits];
        const u64 candidates = (used ? word : ~word) >> (from % kWordBits);
        if (candidates != 0)
            return std::min(limit, from + static_cast<u32>(std::countr_zero(candidates)));
        from += kWordBits - from % kWordBits;
    }
    return limit;
}

// Toggles, so the whole run must be in one state. From granule 60, a count of 10 flips 4 bits in
// one word and 6 in the next.
void Pool::flip(u32 first, u32 count)
{
    while (count > 0) {
        const u32 shift = first % kWordBits;
        const u32 bits = std::min(count, kWordBits - shift);
        used_[first / kWordBits] ^= ~u64{0} >> (kWordBits - bits) << shift;
        first += bits;
        count -= bits;
    }
}

} // namespace lumaris::env

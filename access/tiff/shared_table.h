// A table in shared memory that grows and shrinks in place. Its capacity is the size of its segment
// and a zeroed entry is a free one, so a table is sound from the instant at which it exists, and a
// process that dies while resizing it leaves nothing half done. The caller provides the lock.
#pragma once

#include "platform/kernel/memory.h"

#include <algorithm>

namespace lumaris::access::tiff {

/// `Entry` has a member `inUse`.
template <typename Entry>
class SharedTable {
public:
    SharedTable(size_t smallest, size_t largest) : smallest_(smallest), largest_(largest) {}

    kernel::Error attach(std::string_view name)
    {
        const auto segment =
            kernel::createOrOpenSharedSegment(name, smallest_ * sizeof(Entry), largest_ * sizeof(Entry));
        if (segment)
            first_ = static_cast<Entry*>(segment->memory);
        return segment.error();
    }

    std::span<Entry> entries() const
    {
        return {first_, kernel::segmentSize(first_).valueOr(0) / sizeof(Entry)};
    }
    Entry& operator[](u32 index) const { return first_[index]; }

    /// Makes sure that `count` entries are free.
    kernel::Error reserve(size_t count)
    {
        const std::span<Entry> all = entries();
        const auto free = static_cast<size_t>(std::count_if(all.begin(), all.end(), isFree));
        if (free >= count)
            return kernel::Error::None;
        return resize(all.size() + (count - free + kGrowth - 1) / kGrowth * kGrowth);
    }

    /// The index of the first free entry from `from` on. There must be one.
    u32 nextFree(u32 from = 0) const
    {
        while (first_[from].inUse)
            ++from;
        return from;
    }

    /// Gives up the free entries at the end, once there are enough of them. A table that cannot be
    /// cut only wastes a little memory.
    void shrink()
    {
        const std::span<Entry> all = entries();
        const auto lastInUse = std::find_if_not(all.rbegin(), all.rend(), isFree);
        const size_t needed = std::max<size_t>(all.rend() - lastInUse, 1);
        if (all.size() >= needed + kSlack)
            resize(std::max(needed, smallest_));
    }

private:
    static constexpr size_t kGrowth = 2;
    static constexpr size_t kSlack = 3;

    static bool isFree(const Entry& entry) { return !entry.inUse; }
    kernel::Error resize(size_t capacity) { return kernel::resizeSegment(first_, capacity * sizeof(Entry)); }

    Entry* first_ = nullptr;
    size_t smallest_;
    size_t largest_;
};

} // namespace lumaris::access::tiff

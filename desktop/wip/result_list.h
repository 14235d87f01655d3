// The result entries of a work-in-process run, kept by the rules of the list window. The run's worker
// thread alone uses it.
#pragma once

#include "outside/list-window/list_owner.h"

#include <unordered_map>
#include <vector>

namespace lumaris::wip {

/// Result entries by the rules of the list: a departure (Left) replaces the item's other entries and
/// admits no more, and no entry comes twice. Lookups go by item, so a long run stays linear.
class ResultList {
public:
    void add(ItemResult code, const ItemId& id)
    {
        std::vector<size_t>& mine = byItem_[id];
        for (const size_t slot : mine) {
            if (!slots_[slot].alive)
                continue;
            if (slots_[slot].entry.code == ItemResult::Left || slots_[slot].entry.code == code)
                return;
        }
        if (code == ItemResult::Left)
            for (const size_t slot : mine)
                slots_[slot].alive = false;
        mine.push_back(slots_.size());
        slots_.push_back({{code, id}, true});
    }

    void clear()
    {
        slots_.clear();
        byItem_.clear();
    }

    void addAll(const ResultList& other)
    {
        for (const Slot& slot : other.slots_)
            if (slot.alive)
                add(slot.entry.code, slot.entry.id);
    }

    void appendTo(std::vector<ItemResultEntry>& entries) const
    {
        for (const Slot& slot : slots_)
            if (slot.alive)
                entries.push_back(slot.entry);
    }

private:
    struct Slot {
        ItemResultEntry entry;
        bool alive = true;
    };
    std::vector<Slot> slots_;
    std::unordered_map<ItemId, std::vector<size_t>> byItem_;
};

} // namespace lumaris::wip

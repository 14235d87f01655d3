// Things that callers know by a 16-bit handle. Any thread may call.
#pragma once

#include "outside/item-manager/engine/answer.h"

#include <map>
#include <memory>
#include <mutex>

namespace lumaris::oim {

template <typename T>
class HandleTable {
public:
    /// Handles go round, so that a stale one is unlikely to name something else.
    u16 add(std::shared_ptr<T> thing)
    {
        const std::lock_guard guard{mutex_};
        if (things_.size() == UINT16_MAX)
            refuse(Code::ItemManagerNoMemory, "no free handle");
        do
            ++lastHandle_;
        while (lastHandle_ == 0 || things_.contains(lastHandle_));
        things_.emplace(lastHandle_, std::move(thing));
        return lastHandle_;
    }

    std::shared_ptr<T> get(u16 handle)
    {
        const std::lock_guard guard{mutex_};
        return find(handle)->second;
    }

    std::shared_ptr<T> take(u16 handle)
    {
        const std::lock_guard guard{mutex_};
        return std::move(things_.extract(find(handle)).mapped());
    }

private:
    auto find(u16 handle)
    {
        const auto found = things_.find(handle);
        if (found == things_.end())
            refuse(Code::UnknownHandle, std::to_string(handle));
        return found;
    }

    std::mutex mutex_;
    std::map<u16, std::shared_ptr<T>> things_;
    u16 lastHandle_ = 0;
};

} // namespace lumaris::oim

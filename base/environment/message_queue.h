// The posted messages of one task, first in, first out. Any thread may post and take.
#pragma once

#include "base/environment/block.h"
#include "base/environment/object.h"

#include <condition_variable>
#include <mutex>
#include <optional>

namespace lumaris::env {

struct OmMsgSlot {
    OmObject* pTarget;
    u16 usMsg;
    uptr ulMp1;
    uptr ulMp2;
};

class OmMsgQueue {
public:
    // Once, before any other use.
    EnvErrorValue allocate(u16 slots)
    {
        capacity_ = slots;
        return slots_.allocate(slots, kModule);
    }

    EnvErrorValue post(const OmMsgSlot& message)
    {
        const std::scoped_lock lock{mutex_};
        if (queued_ == capacity_)
            return kModule.fail(kQueueFull);
        slots_[(first_ + queued_++) % capacity_] = message;
        changed_.notify_one();
        return 0;
    }

    // Waits for a message. Nothing once the queue is closed, even if messages are left.
    std::optional<OmMsgSlot> take()
    {
        std::unique_lock lock{mutex_};
        changed_.wait(lock, [this] { return closed_ || queued_ > 0; });
        if (closed_)
            return std::nullopt;
        --queued_;
        return slots_[std::exchange(first_, (first_ + 1) % capacity_)];
    }

    // Needs no free slot, so a task can be stopped however full its queue is.
    void close()
    {
        const std::scoped_lock lock{mutex_};
        closed_ = true;
        changed_.notify_all();
    }

private:
    static constexpr Module kModule{"OMMSGQ"};

    std::mutex mutex_;
    std::condition_variable changed_;
    Block<OmMsgSlot> slots_;
    u32 capacity_ = 0;
    u32 first_ = 0;
    u32 queued_ = 0;
    bool closed_ = false;
};

} // namespace lumaris::env

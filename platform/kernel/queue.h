// Named queues between processes, first in first out. A queue ends with its creator, who alone reads it.
// Any thread may use these.
#pragma once

#include "platform/kernel/clock.h"
#include "platform/kernel/error.h"
#include "platform/kernel/ids.h"

namespace lumaris::kernel {

struct QueueElement {
    ProcessId sender = 0; ///< filled in by the write
    u16 request = 0;
    u16 length = 0;
    u32 value = 0;
};

/// The creator's end.
class Queue {
public:
    /// AlreadyExists when the name is taken.
    static Result<Queue> create(std::string_view name);

    Queue() = default;
    Queue(Queue&& other) noexcept : key_(std::exchange(other.key_, 0)) {}
    Queue& operator=(Queue&& other) noexcept;
    ~Queue();

    Result<QueueElement> read(Milliseconds timeout = kForever) const;

private:
    u64 key_ = 0;
};

/// A way to write to one queue. It holds nothing, and never reaches a later queue of the same name.
class QueueWriter {
public:
    /// NotFound when there is none.
    static Result<QueueWriter> open(std::string_view name);

    ProcessId owner() const { return owner_; }
    /// QueueGone once the queue has ended, NoQueueRoom while its owner is thousands of elements behind.
    Error write(QueueElement element) const;

private:
    u64 key_ = 0;
    ProcessId owner_ = 0;
};

} // namespace lumaris::kernel

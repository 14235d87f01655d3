// Named queues between processes. A queue ends with its creator, who alone reads it; any process may
// write to it. Any thread may use these.
#pragma once

#include "platform/kernel/clock.h"
#include "platform/kernel/error.h"
#include "platform/kernel/handle.h"
#include "platform/kernel/ids.h"

#include <functional>
#include <memory>

namespace lumaris::kernel {

inline constexpr u8 kHighestQueuePriority = 15;

struct QueueElement {
    ProcessId sender = 0; ///< filled in by the write
    u16 request = 0;
    u16 length = 0;
    u32 value = 0;
    u8 priority = 0; ///< 0 to kHighestQueuePriority; a first-in-first-out queue ignores it
};

enum class QueueOrder : u8 {
    FirstInFirstOut,
    ByPriority, ///< the highest priority first, and the oldest first within one
};

struct QueueMapping;

/// A queue as a handle of the process, from the handle table of files and pipes. The creator's handle
/// reads and writes; an opened one writes. A library may write through a handle that it is given.
class QueueHandle : public HandleOwner<QueueHandle> {
public:
    /// AlreadyExists when the name is taken, NoQueueRoom when the machine can hold no more queues.
    static Result<QueueHandle> create(std::string_view name, QueueOrder order = QueueOrder::ByPriority);
    /// NotFound when there is none.
    static Result<QueueHandle> open(std::string_view name);

    /// QueueGone for a handle that is no open queue, and once the queue's creator has closed it or ended;
    /// NoQueueRoom while it holds all that it can; BadArgument above the highest priority.
    Error write(const QueueElement& element) const;
    /// The next element, or TimedOut. NotOwner through a handle that did not create the queue.
    Result<QueueElement> read(Milliseconds timeout = kForever) const;
    /// The next element, taken only when `wanted` accepts it; otherwise TimedOut at once, and the queue
    /// stays as it was. `wanted` runs under the queue's lock, so it must be short.
    Result<QueueElement> readIf(const std::function<bool(const QueueElement&)>& wanted) const;
};

/// The creator's end of a first-in-first-out queue.
class Queue {
public:
    /// AlreadyExists when the name is taken.
    static Result<Queue> create(std::string_view name);

    Result<QueueElement> read(Milliseconds timeout = kForever) const { return handle_.read(timeout); }

private:
    QueueHandle handle_;
};

/// A way to write to one queue, without a handle. It holds nothing of the machine's, and never reaches a
/// later queue of the same name.
class QueueWriter {
public:
    /// NotFound when there is none.
    static Result<QueueWriter> open(std::string_view name);

    ProcessId owner() const;
    /// QueueGone once the queue has ended, NoQueueRoom while its owner is thousands of elements behind.
    Error write(QueueElement element) const;

private:
    std::shared_ptr<QueueMapping> queue_;
};

} // namespace lumaris::kernel

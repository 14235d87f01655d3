// A queue lies in the file of its registry object, which its creator and its writers map. Reads and writes
// take only the queue's own lock, so that a write costs no more than a message to a socket. The slots
// are linked into a list for each priority and a list of free ones.
#include "platform/kernel/queue.h"

#include "platform/kernel/internal/futex.h"
#include "platform/kernel/internal/handle_table.h"
#include "platform/kernel/internal/registry.h"
#include "platform/kernel/process_lock.h"

#include <vector>

#include <fcntl.h>
#include <sys/mman.h>

namespace lumaris::kernel {

using testing::FaultAction;
using testing::FaultSite;

struct QueueMapping;

namespace {

constexpr u32 kCapacity = 16384;
constexpr u32 kLevels = kHighestQueuePriority + 1;
constexpr u32 kNoSlot = UINT32_MAX;

// The word on which the reader sleeps: bit 0 while it may, and above that a count of the writes.
constexpr u32 kReaderSleeps = 0x1;
constexpr u32 kOneArrival = 0x2;
/// Nobody wakes the reader when a writer dies between its write and its wake-up, so it looks now and then.
constexpr Milliseconds kLongestSleep = 1000;

struct Slot {
    u32 next;
    u32 value;
    ProcessId sender;
    u16 request;
    u16 length;
    u8 priority;
};

struct SharedQueue {
    ProcessLock lock;
    u32 arrivals;
    QueueOrder order;
    u32 free;
    u32 first[kLevels];
    u32 last[kLevels];
    Slot slots[kCapacity];
};

/// A writer that died holding the lock may have left a slot on no list, or a list's last slot short of its
/// end. What can be reached from a list's first slot is sound, since a slot is filled before it is linked.
void repair(SharedQueue& queue)
{
    std::vector<bool> queued(kCapacity);
    for (u32 level = 0; level < kLevels; ++level) {
        u32 last = kNoSlot;
        for (u32 slot = queue.first[level]; slot < kCapacity && !queued[slot];
             slot = queue.slots[slot].next) {
            queued[slot] = true;
            last = slot;
        }
        if (last != kNoSlot)
            queue.slots[last].next = kNoSlot;
        queue.last[level] = last;
    }
    queue.free = kNoSlot;
    for (u32 slot = kCapacity; slot-- > 0;)
        if (!queued[slot]) {
            queue.slots[slot].next = queue.free;
            queue.free = slot;
        }
}

class HeldQueue {
public:
    explicit HeldQueue(SharedQueue& queue) : queue_(queue)
    {
        if (queue_.lock.request() == Error::OwnerEnded)
            repair(queue_);
    }
    HeldQueue(const HeldQueue&) = delete;
    ~HeldQueue() { queue_.lock.release(); }

private:
    SharedQueue& queue_;
};

void initialise(SharedQueue& queue, QueueOrder order)
{
    queue.order = order;
    std::fill(std::begin(queue.first), std::end(queue.first), kNoSlot);
    std::fill(std::begin(queue.last), std::end(queue.last), kNoSlot);
    for (u32 slot = 0; slot < kCapacity; ++slot)
        queue.slots[slot].next = slot + 1 < kCapacity ? slot + 1 : kNoSlot;
    queue.free = 0;
}

std::optional<QueueElement> takeFirst(SharedQueue& queue,
                                      const std::function<bool(const QueueElement&)>* wanted = nullptr)
{
    const HeldQueue held{queue};
    for (u32 level = kLevels; level-- > 0;) {
        const u32 slot = queue.first[level];
        if (slot == kNoSlot)
            continue;
        Slot& taken = queue.slots[slot];
        if (wanted && !(*wanted)({taken.sender, taken.request, taken.length, taken.value, taken.priority}))
            return std::nullopt;
        queue.first[level] = taken.next;
        if (taken.next == kNoSlot)
            queue.last[level] = kNoSlot;
        taken.next = queue.free;
        queue.free = slot;
        return QueueElement{taken.sender, taken.request, taken.length, taken.value, taken.priority};
    }
    return std::nullopt;
}

void wakeReader(SharedQueue& queue)
{
    const std::atomic_ref<u32> arrivals{queue.arrivals};
    if ((arrivals.fetch_add(kOneArrival) & kReaderSleeps) != 0) {
        arrivals.fetch_and(~kReaderSleeps);
        wakeAll(&queue.arrivals);
    }
}

} // namespace

/// This process's view of one queue.
struct QueueMapping {
    QueueMapping(SharedQueue* memory, ObjectKey object, ProcessId owner, std::string_view queueName)
        : shared(memory), key(object), creator(owner), name(queueName)
    {}
    QueueMapping(const QueueMapping&) = delete;
    ~QueueMapping() { ::munmap(shared, sizeof(SharedQueue)); }

    SharedQueue* shared;
    ObjectKey key;
    ProcessId creator;
    std::string name;
};

namespace {

/// The creator's handle, or a writer's.
class QueueEnd final : public OpenThing {
public:
    QueueEnd(std::shared_ptr<QueueMapping> mapping, bool isCreator)
        : queue(std::move(mapping)), isCreator(isCreator)
    {}

    ~QueueEnd() override
    {
        if (!isCreator)
            return;
        const Registry::Lock lock;
        if (Object* object = lock->find(queue->key))
            lock.release(*object);
    }

    void interrupt() override
    {
        closed = true;
        wakeAll(&queue->shared->arrivals);
    }

    const std::shared_ptr<QueueMapping> queue;
    const bool isCreator;
    std::atomic<bool> closed{false};
};

/// `order` only for a new queue, whose file this makes.
Result<std::shared_ptr<QueueMapping>> map(const Registry::Lock& lock, const Object& object,
                                          std::optional<QueueOrder> order)
{
    const UniqueFd file = openHostFile(lock->fileOf(object), order ? O_RDWR | O_CREAT : O_RDWR);
    if (!file)
        return lastError();
    // Reserved, so that a full disk cannot turn a write into a fault.
    if (order && ::posix_fallocate(file.get(), 0, sizeof(SharedQueue)) != 0)
        return Error::NoQueueRoom;
    void* memory = ::mmap(nullptr, sizeof(SharedQueue), PROT_READ | PROT_WRITE, MAP_SHARED, file.get(), 0);
    if (memory == MAP_FAILED)
        return Error::NoMemory;
    auto* shared = static_cast<SharedQueue*>(memory);
    if (order)
        initialise(*shared, *order);
    return std::make_shared<QueueMapping>(shared, lock->keyOf(object), object.creator, object.name());
}

Result<std::shared_ptr<QueueMapping>> openMapping(std::string_view name)
{
    const auto canonical = canonicalName(name);
    if (!canonical)
        return canonical.error();
    const Registry::Lock lock;
    const Object* object = lock.find(ObjectKind::Queue, *canonical);
    if (!object)
        return Error::NotFound;
    return map(lock, *object, std::nullopt);
}

bool hasEnded(const QueueMapping& queue)
{
    return !Registry::get().find(queue.key) || !isProcessAlive(queue.creator);
}

Error writeTo(const QueueMapping& queue, const QueueElement& element)
{
    if (element.priority > kHighestQueuePriority)
        return Error::BadArgument;
    if (hasEnded(queue))
        return Error::QueueGone;
    const auto fault = plannedFault(FaultSite::QueueWrite, queue.name);
    if (fault && *fault != FaultAction::Die)
        return Error::NoQueueRoom;

    SharedQueue& shared = *queue.shared;
    {
        const HeldQueue held{shared};
        const u32 slot = shared.free;
        if (slot == kNoSlot)
            return Error::NoQueueRoom;
        shared.free = shared.slots[slot].next;
        shared.slots[slot] = {kNoSlot,         element.value,  currentProcessId(),
                              element.request, element.length, element.priority};
        // A writer that dies here leaves the slot on no list, holding the lock.
        if (fault)
            sufferFault(*fault);

        const u32 level = shared.order == QueueOrder::ByPriority ? element.priority : 0;
        if (shared.last[level] == kNoSlot)
            shared.first[level] = slot;
        else
            shared.slots[shared.last[level]].next = slot;
        shared.last[level] = slot;
    }
    wakeReader(shared);
    return Error::None;
}

Result<QueueElement> readFrom(const QueueEnd& end, Milliseconds timeout)
{
    SharedQueue& queue = *end.queue->shared;
    const std::atomic_ref<u32> arrivals{queue.arrivals};
    for (const Deadline deadline{timeout};;) {
        if (end.closed)
            return Error::QueueGone;
        u32 seen = arrivals.load();
        if (const auto element = takeFirst(queue))
            return *element;
        if (deadline.expired())
            return Error::TimedOut;
        if (arrivals.compare_exchange_strong(seen, seen | kReaderSleeps))
            sleepOn({&queue.arrivals, seen | kReaderSleeps},
                    deadline.isForever() ? kLongestSleep : deadline.slice());
    }
}

} // namespace

Result<QueueHandle> QueueHandle::create(std::string_view name, QueueOrder order)
{
    const auto canonical = canonicalName(name);
    if (!canonical)
        return canonical.error();
    std::shared_ptr<QueueMapping> queue;
    {
        const Registry::Lock lock;
        if (lock.find(ObjectKind::Queue, *canonical))
            return Error::AlreadyExists;
        Object* object = lock.add(ObjectKind::Queue, *canonical, {});
        if (!object)
            return Error::NoQueueRoom;
        auto mapped = map(lock, *object, order);
        if (!mapped) {
            lock.release(*object);
            return mapped.error();
        }
        queue = std::move(*mapped);
    }
    // Made outside the lock, since a failed addition closes the queue again.
    const auto handle = addHandle(std::make_shared<QueueEnd>(std::move(queue), true));
    return handle ? adopt(*handle) : Result<QueueHandle>{handle.error()};
}

Result<QueueHandle> QueueHandle::open(std::string_view name)
{
    auto queue = openMapping(name);
    if (!queue)
        return queue.error();
    const auto handle = addHandle(std::make_shared<QueueEnd>(std::move(*queue), false));
    return handle ? adopt(*handle) : Result<QueueHandle>{handle.error()};
}

Error QueueHandle::write(const QueueElement& element) const
{
    const auto end = findHandle<QueueEnd>(handle());
    return end ? writeTo(*end->queue, element) : Error::QueueGone;
}

Result<QueueElement> QueueHandle::read(Milliseconds timeout) const
{
    const auto end = findHandle<QueueEnd>(handle());
    if (!end)
        return Error::QueueGone;
    if (!end->isCreator)
        return Error::NotOwner;
    return readFrom(*end, timeout);
}

Result<QueueElement> QueueHandle::readIf(const std::function<bool(const QueueElement&)>& wanted) const
{
    const auto end = findHandle<QueueEnd>(handle());
    if (!end)
        return Error::QueueGone;
    if (!end->isCreator)
        return Error::NotOwner;
    if (end->closed)
        return Error::QueueGone;
    if (const auto element = takeFirst(*end->queue->shared, &wanted))
        return *element;
    return Error::TimedOut;
}

Result<Queue> Queue::create(std::string_view name)
{
    auto handle = QueueHandle::create(name, QueueOrder::FirstInFirstOut);
    if (!handle)
        return handle.error();
    Queue queue;
    queue.handle_ = std::move(*handle);
    return queue;
}

Result<QueueWriter> QueueWriter::open(std::string_view name)
{
    auto queue = openMapping(name);
    if (!queue)
        return queue.error();
    QueueWriter writer;
    writer.queue_ = std::move(*queue);
    return writer;
}

ProcessId QueueWriter::owner() const
{
    return queue_ ? queue_->creator : 0;
}

Error QueueWriter::write(QueueElement element) const
{
    return queue_ ? writeTo(*queue_, element) : Error::QueueGone;
}

} // namespace lumaris::kernel

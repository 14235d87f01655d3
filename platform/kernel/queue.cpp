// The elements lie in a ring in the object's file; head and tail count them for ever.
#include "platform/kernel/queue.h"

#include "platform/kernel/bytes.h"
#include "platform/kernel/internal/registry.h"
#include "platform/kernel/internal/semaphore_word.h"

#include <array>

#include <fcntl.h>
#include <unistd.h>

namespace lumaris::kernel {
namespace {

constexpr u32 kCapacity = 16384;
using ElementBytes = std::array<u8, 10>;

off_t offsetOf(u32 count)
{
    return static_cast<off_t>(count % kCapacity * sizeof(ElementBytes));
}

/// Set while the queue is empty.
SemaphoreWord emptyFlag(Object& queue)
{
    return {queue.state.word, 0};
}

Result<QueueElement> takeFirst(const Registry::Lock& lock, Object& queue)
{
    ElementBytes bytes{};
    const UniqueFd file = openHostFile(lock->fileOf(queue), O_RDONLY);
    if (!file || ::pread(file.get(), bytes.data(), bytes.size(), offsetOf(queue.state.queue.head)) < 0)
        return lastError();
    ++queue.state.queue.head;

    ByteReader reader{bytes};
    return QueueElement{reader.readU16(), reader.readU16(), reader.readU16(), reader.readU32()};
}

} // namespace

Result<Queue> Queue::create(std::string_view name)
{
    const auto canonical = canonicalName(name);
    if (!canonical)
        return canonical.error();
    const Registry::Lock lock;
    if (lock.find(ObjectKind::Queue, *canonical))
        return Error::AlreadyExists;
    const Object* object = lock.add(ObjectKind::Queue, *canonical, {});
    if (!object)
        return Error::NoMemory;

    Queue queue;
    queue.key_ = lock->keyOf(*object);
    return queue;
}

Queue& Queue::operator=(Queue&& other) noexcept
{
    Queue taken{std::move(other)};
    std::swap(key_, taken.key_);
    return *this;
}

Queue::~Queue()
{
    if (key_ == 0)
        return;
    const Registry::Lock lock;
    if (Object* queue = lock->find(key_)) {
        emptyFlag(*queue).clear();
        lock.release(*queue);
    }
}

Result<QueueElement> Queue::read(Milliseconds timeout) const
{
    // Looks now and then although nobody woke it: a writer may die between its write and its wake-up.
    constexpr Milliseconds kLongestWait = 1000;
    const ObjectKey key = key_;
    for (const Deadline deadline{timeout};;) {
        Object* queue = nullptr;
        {
            const Registry::Lock lock;
            queue = lock->find(key);
            if (!queue)
                return Error::QueueGone;
            if (queue->state.queue.head != queue->state.queue.tail)
                return takeFirst(lock, *queue);
            emptyFlag(*queue).set();
        }
        if (deadline.expired())
            return Error::TimedOut;
        emptyFlag(*queue).wait(deadline.isForever() ? kLongestWait
                                                    : std::min(deadline.remaining(), kLongestWait));
    }
}

Result<QueueWriter> QueueWriter::open(std::string_view name)
{
    const auto canonical = canonicalName(name);
    if (!canonical)
        return canonical.error();
    const Registry::Lock lock;
    const Object* queue = lock.find(ObjectKind::Queue, *canonical);
    if (!queue)
        return Error::NotFound;

    QueueWriter writer;
    writer.key_ = lock->keyOf(*queue);
    writer.owner_ = queue->creator;
    return writer;
}

Error QueueWriter::write(QueueElement element) const
{
    const Registry::Lock lock;
    Object* queue = lock->find(key_);
    if (!queue)
        return Error::QueueGone;
    auto& ring = queue->state.queue;
    if (ring.tail - ring.head == kCapacity)
        return Error::NoQueueRoom;

    ElementBytes bytes{};
    ByteWriter writer{bytes};
    writer.writeU16(lock->self());
    writer.writeU16(element.request);
    writer.writeU16(element.length);
    writer.writeU32(element.value);
    const UniqueFd file = openHostFile(lock->fileOf(*queue), O_WRONLY | O_CREAT);
    if (::pwrite(file.get(), bytes.data(), bytes.size(), offsetOf(ring.tail)) != std::ssize(bytes))
        return Error::NoQueueRoom;
    ++ring.tail;
    emptyFlag(*queue).clear();
    return Error::None;
}

} // namespace lumaris::kernel

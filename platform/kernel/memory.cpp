/*
 * Hands out zero-filled segments and finds them again from any pointer into them. A private
 * segment is heap memory of its full capacity; a shared one is a mapped file whose size and handle
 * are kept in the registry. Both kinds are entered in segments(), where the calls that take a
 * pointer begin. The shared calls work under the registry's lock: they find or add the object,
 * take a reference and then map it, at one address per process. Address space for the capacity is
 * set aside at the start, so a resize changes the size and never the address.
 */
#include "platform/kernel/memory.h"

#include "platform/kernel/internal/registry.h"
#include "platform/kernel/scope.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>

#include <fcntl.h>
#include <sanitizer/asan_interface.h>
#include <sys/mman.h>
#include <unistd.h>

namespace lumaris::kernel {
namespace {

constexpr int kHandleShift = 16;
constexpr size_t kLargestSegment = size_t{1} << 32;

struct Segment {
    u8* start = nullptr;
    size_t size = 0; ///< of a private one; a shared one's is in the registry
    size_t capacity = 0;
    Object* shared = nullptr;
};

/// The segments of this process. Lock order: the registry, then this.
class SegmentMap {
public:
    // An entry with the same start is overwritten, which is how resizeSegment() stores a new size.
    void add(const Segment& segment)
    {
        const std::lock_guard guard{mutex_};
        entries_[keyOf(segment.start)] = {segment.size, segment.capacity, segment.shared};
    }

    void remove(const Segment& segment)
    {
        const std::lock_guard guard{mutex_};
        entries_.erase(keyOf(segment.start));
    }

    std::optional<Segment> find(const void* inside)
    {
        const std::lock_guard guard{mutex_};
        // Inverted keys sort high addresses first, so this finds the nearest start at or below the
        // pointer. The difference of two keys is the offset: for a start of 0x1000 and a pointer
        // of 0x1010 it is 0x10, which must be below the capacity.
        const auto entry = entries_.lower_bound(keyOf(inside));
        if (entry == entries_.end() || entry->first - keyOf(inside) >= entry->second.capacity)
            return std::nullopt;
        const Entry& found = entry->second;
        // A copy, so a caller that changes it must add it again.
        return Segment{reinterpret_cast<u8*>(~entry->first), found.size, found.capacity, found.shared};
    }

private:
    struct Entry {
        size_t size;
        size_t capacity;
        Object* shared;
    };

    /// Inverted, so that the leak checker does not take the map for a user of every segment.
    static uptr keyOf(const void* address) { return ~reinterpret_cast<uptr>(address); }

    std::mutex mutex_;
    std::map<uptr, Entry> entries_;
};

SegmentMap& segments()
{
    static Immortal<SegmentMap> map;
    return *map;
}

/// Where this process has each shared segment. Guarded by the registry's lock.
std::map<const Object*, void*>& mappings()
{
    static Immortal<std::map<const Object*, void*>> map;
    return *map;
}

/// Lets the address sanitizer see the end of a private segment.
void markBounds([[maybe_unused]] const Segment& segment)
{
    // The whole new size is opened first, since an earlier call may have closed part of it.
    ASAN_UNPOISON_MEMORY_REGION(segment.start, segment.size);
    ASAN_POISON_MEMORY_REGION(segment.start + segment.size, segment.capacity - segment.size);
}

Result<size_t> capacityFor(size_t size, size_t maximum)
{
    // At least one byte, so that a segment of size 0 still has an address that find() recognises.
    // A size of 10 with a maximum of 0 gives 10, and a maximum below the size is ignored.
    const size_t capacity = std::max({size, maximum, size_t{1}});
    if (capacity > kLargestSegment || failed(faultPoint(testing::FaultSite::Allocation)))
        return Error::NoMemory;
    return capacity;
}

/// The space is reserved, since a store into a hole on a full disk would kill the process.
Error reserve(const std::string& file, size_t size, size_t capacity)
{
    const UniqueFd fd = openHostFile(file, O_RDWR | O_CREAT);
    // The file gets its full capacity at once but disk space for the size only. A size of 0 skips
    // the second call, which rejects an empty range.
    const bool done = fd && ::ftruncate(fd.get(), static_cast<off_t>(capacity)) == 0 &&
                      (size == 0 || ::posix_fallocate(fd.get(), 0, static_cast<off_t>(size)) == 0);
    return done ? Error::None : Error::NoMemory;
}

Result<void*> map(const Registry::Lock& lock, Object& object)
{
    // A second mapping would give the process two addresses for one segment.
    if (const auto mapped = mappings().find(&object); mapped != mappings().end())
        return mapped->second;

    const size_t capacity = object.state.segment.maximum;
    const UniqueFd fd = openHostFile(lock->fileOf(object), O_RDWR);
    void* memory = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_SHARED, fd.get(), 0);
    if (memory == MAP_FAILED)
        return Error::NoMemory;
    mappings()[&object] = memory;
    // The size stays 0 here, because other processes can change it; segmentSize() reads it from
    // the registry.
    segments().add({static_cast<u8*>(memory), 0, capacity, &object});
    return memory;
}

Result<void*> mapOrRelease(const Registry::Lock& lock, Object& object)
{
    // For callers that have just taken a reference: without an address they could never free it,
    // so a failure gives it up here.
    auto memory = map(lock, object);
    if (!memory)
        lock.release(object);
    return memory;
}

Result<void*> openShared(const Registry::Lock& lock, Object& object)
{
    if (const Error error = lock.hold(object, lock->self()); failed(error))
        return error;
    return mapOrRelease(lock, object);
}

Result<OpenedSegment> obtainShared(std::string_view name, size_t size, size_t maximum, bool mayOpen)
{
    const auto canonical = name.empty() ? Result{std::string{}} : canonicalName(name);
    if (!canonical)
        return canonical.error();
    const auto capacity = capacityFor(size, maximum);
    if (!capacity)
        return capacity.error();

    // One lock covers the look-up and the adding, so two callers cannot both find the name free
    // and create it.
    const Registry::Lock lock;
    Object* object = name.empty() ? nullptr : lock.find(ObjectKind::Segment, *canonical);
    const bool isNew = object == nullptr;
    if (!isNew && !mayOpen)
        return Error::AlreadyExists;
    if (isNew) {
        object = lock.add(ObjectKind::Segment, *canonical, {.segment = {size, *capacity}});
        if (!object)
            return Error::NoMemory;
        // The object is already registered, so a failure here must take it out again.
        if (failed(reserve(lock->fileOf(*object), size, *capacity))) {
            lock.release(*object);
            return Error::NoMemory;
        }
    }
    // The creator holds a reference from adding the object, whereas an opener has yet to take one.
    const auto memory = isNew ? mapOrRelease(lock, *object) : openShared(lock, *object);
    if (!memory)
        return memory.error();
    return OpenedSegment{*memory, isNew};
}

Object* findByHandle(const Registry::Lock& lock, SegmentHandle handle)
{
    // The kind is compared as well as the handle, and entries with a serial of 0 are passed over.
    for (Object& object : lock.objects())
        if (object.serial != 0 && object.kind == ObjectKind::Segment && object.handle == handle)
            return &object;
    return nullptr;
}

Error resizeShared(const Segment& segment, size_t size)
{
    const Registry::Lock lock;
    u64& current = segment.shared->state.segment.size;
    // Space is reserved and zeroed before the size is published, so a reader that sees the new
    // size can use the bytes. Shrinking clears nothing; growth does. Going from 100 to 40 and then
    // to 80 clears bytes 40 to 79, which may hold old data.
    if (size > current) {
        if (const Error error = reserve(lock->fileOf(*segment.shared), size, segment.capacity); failed(error))
            return error;
        std::memset(segment.start + current, 0, size - current);
    }
    // Written under the lock but read without it, since tables in shared segments ask for it at every
    // look-up.
    std::atomic_ref<u64>{current}.store(size, std::memory_order_release);
    return Error::None;
}

} // namespace

Result<void*> allocateSegment(size_t size, size_t maximum)
{
    const auto capacity = capacityFor(size, maximum);
    // All of the capacity is allocated now, which lets resizeSegment() grow in place.
    void* memory = capacity ? std::calloc(1, *capacity) : nullptr;
    if (!memory)
        return Error::NoMemory;
    const Segment segment{static_cast<u8*>(memory), size, *capacity};
    markBounds(segment);
    segments().add(segment);
    return memory;
}

Error freeSegment(const void* inside)
{
    const auto segment = segments().find(inside);
    if (!segment)
        return Error::BadPointer;
    if (!segment->shared) {
        segments().remove(*segment);
        std::free(segment->start);
        return Error::None;
    }

    const Registry::Lock lock;
    // A process may hold several references but has one mapping, so only its last one unmaps. The
    // local entries go before the release, while the object is still held.
    if (lock->ownHolds(*segment->shared) == 1) {
        segments().remove(*segment);
        mappings().erase(segment->shared);
        ::munmap(segment->start, segment->capacity);
    }
    lock.release(*segment->shared);
    return Error::None;
}

Result<size_t> segmentSize(const void* inside)
{
    const auto segment = segments().find(inside);
    if (!segment)
        return Error::BadPointer;
    if (!segment->shared)
        return segment->size;
    // Pairs with the release store in resizeShared(), so the bytes below this size are seen as
    // zeroed.
    return size_t{std::atomic_ref<u64>{segment->shared->state.segment.size}.load(std::memory_order_acquire)};
}

Result<void*> segmentStart(const void* inside)
{
    const auto segment = segments().find(inside);
    if (!segment)
        return Error::BadPointer;
    return static_cast<void*>(segment->start);
}

Error resizeSegment(const void* inside, size_t size)
{
    auto segment = segments().find(inside);
    if (!segment)
        return Error::BadPointer;
    // Checked against the capacity fixed at creation, before anything is changed, so a failure
    // leaves the segment as it was.
    if (size > segment->capacity || failed(faultPoint(testing::FaultSite::Allocation)))
        return Error::NoMemory;
    if (segment->shared)
        return resizeShared(*segment, size);

    const size_t before = std::exchange(segment->size, size);
    // The bounds move before the clearing, as the sanitizer would report a write to bytes still
    // marked as beyond the end.
    markBounds(*segment);
    if (size > before)
        std::memset(segment->start + before, 0, size - before);
    segments().add(*segment);
    return Error::None;
}

Result<void*> createSharedSegment(std::string_view name, size_t size, size_t maximum)
{
    const auto opened = obtainShared(name, size, maximum, false);
    if (!opened)
        return opened.error();
    return opened->memory;
}

Result<OpenedSegment> createOrOpenSharedSegment(std::string_view name, size_t size, size_t maximum)
{
    return obtainShared(name, size, maximum, true);
}

Result<void*> openSharedSegment(std::string_view name)
{
    const auto canonical = canonicalName(name);
    if (!canonical)
        return canonical.error();
    const Registry::Lock lock;
    Object* object = lock.find(ObjectKind::Segment, *canonical);
    return object ? openShared(lock, *object) : Error::NotFound;
}

Result<void*> openSharedSegment(SegmentHandle handle)
{
    const Registry::Lock lock;
    Object* object = findByHandle(lock, handle);
    return object ? openShared(lock, *object) : Error::BadHandle;
}

Result<SegmentHandle> segmentHandle(const void* inside)
{
    const auto segment = segments().find(inside);
    if (!segment || !segment->shared)
        return Error::BadPointer;
    return segment->shared->handle;
}

Result<SharedAddress> sharedAddress(const void* inside)
{
    const auto segment = segments().find(inside);
    if (!segment || !segment->shared)
        return Error::BadPointer;
    const auto offset = static_cast<const u8*>(inside) - segment->start;
    // The offset has 16 bits, so 65535 is the last one that can be expressed. Handle 0x0012 with
    // offset 0x0034 gives 0x00120034.
    if (offset > UINT16_MAX)
        return Error::BadArgument;
    return u32{segment->shared->handle} << kHandleShift | static_cast<u32>(offset);
}

Result<SharedAddress> giveSegment(const void* inside, ProcessId receiver)
{
    const auto address = sharedAddress(inside);
    if (!address)
        return address;
    // The reference is entered in the receiver's name before the address is returned, so the
    // segment outlives the giver's own reference. The temporary lock lasts to the end of the
    // statement, and the map's lock is taken inside it, in the required order.
    const Error error = Registry::Lock{}.hold(*segments().find(inside)->shared, receiver);
    return failed(error) ? Result<SharedAddress>{error} : address;
}

Result<void*> resolveSharedAddress(SharedAddress address)
{
    const Registry::Lock lock;
    Object* object = findByHandle(lock, static_cast<SegmentHandle>(address >> kHandleShift));
    const u16 offset = static_cast<u16>(address);
    // A handle alone is not enough: this process must hold a reference. The offset is measured
    // against the maximum, not the current size.
    if (!object || lock->ownHolds(*object) == 0 || offset >= object->state.segment.maximum)
        return Error::BadHandle;
    // After giveSegment() the receiver may hold a reference without a mapping, which is made here.
    // A failure leaves that reference in place, since this call did not take it.
    const auto start = map(lock, *object);
    if (!start)
        return start;
    return static_cast<void*>(static_cast<u8*>(*start) + offset);
}

void* librarySharedBlock(std::string_view library, size_t size)
{
    // Each call takes another reference, even when the block is already mapped.
    const auto block = createOrOpenSharedSegment("\\LIBRARY\\" + std::string{library}, size);
    return block ? block->memory : nullptr;
}

} // namespace lumaris::kernel

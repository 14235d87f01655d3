// Segments: the one allocator for memory that one library hands to another, private or shared between
// processes. A segment is zero-filled, aligned for any type, and known by any pointer into it.
// Any thread may call these.
#pragma once

#include "platform/kernel/error.h"
#include "platform/kernel/ids.h"

#include <functional>
#include <memory>

namespace lumaris::kernel {

/// A private segment, which can later be resized up to `maximum`. A size of 0 is legal.
Result<void*> allocateSegment(size_t size, size_t maximum = 0);

/// Frees a private segment, or gives up one reference to a shared one. BadPointer for null and for
/// memory that is no segment.
Error freeSegment(const void* inside);

Result<size_t> segmentSize(const void* inside);
Result<void*> segmentStart(const void* inside);

/// In place, also for every process that shares the segment. New bytes are zero. NoMemory above the
/// segment's maximum.
Error resizeSegment(const void* inside, size_t size);

struct SegmentDeleter {
    void operator()(const void* inside) const { freeSegment(inside); }
};

/// Owns a segment, or one reference to a shared one. No destructor runs on the contents.
template <typename T>
using SegmentPtr = std::unique_ptr<T, SegmentDeleter>;

/// A zeroed record with `extra` bytes behind it; null when there is no memory.
template <typename T>
SegmentPtr<T> makeSegment(size_t extra = 0)
{
    static_assert(std::is_trivially_destructible_v<T>);
    return SegmentPtr<T>{static_cast<T*>(allocateSegment(sizeof(T) + extra).valueOr(nullptr))};
}

/// `count` zeroed elements; null when there is no memory.
template <typename T>
SegmentPtr<T[]> makeSegmentArray(size_t count)
{
    static_assert(std::is_trivially_destructible_v<T>);
    if (count > SIZE_MAX / sizeof(T))
        return nullptr;
    return SegmentPtr<T[]>{static_cast<T*>(allocateSegment(count * sizeof(T)).valueOr(nullptr))};
}

// A shared segment lives while any process holds a reference to it. Each create and open gives the
// caller one, which freeSegment() gives up. A process sees a segment at one address however often it
// opens it.

/// Machine-wide and never 0.
using SegmentHandle = u16;

/// A place in the first 64 KB of a shared segment, in the form that crosses processes: the handle in
/// the high half, the offset in the low half.
using SharedAddress = u32;

/// An empty name makes a segment that is reached by its handle only. AlreadyExists when the name is taken.
Result<void*> createSharedSegment(std::string_view name, size_t size, size_t maximum = 0);
/// NotFound when there is none.
Result<void*> openSharedSegment(std::string_view name);
/// BadHandle when there is none.
Result<void*> openSharedSegment(SegmentHandle handle);

struct OpenedSegment {
    void* memory;
    bool created;
};
Result<OpenedSegment> createOrOpenSharedSegment(std::string_view name, size_t size, size_t maximum = 0);

Result<SegmentHandle> segmentHandle(const void* inside);
Result<SharedAddress> sharedAddress(const void* inside);

/// Adds a reference for another process, which finds the segment with resolveSharedAddress() and frees
/// it in the end. The giver keeps its own.
Result<SharedAddress> giveSegment(const void* inside, ProcessId receiver);
/// The pointer for an address in a segment to which this process holds a reference. It adds none.
Result<void*> resolveSharedAddress(SharedAddress address);

/// The block that all processes using a library share: zero at first, and dropped with the last of
/// them. It is the shared segment `\LIBRARY\name`. Null when there is no memory. Ask once and keep the
/// pointer, and always in the same one of these two ways.
void* librarySharedBlock(std::string_view library, size_t size);
/// The same, filled by `fill` in the first process before any process gets the pointer. When a process
/// ends while filling, the next one to ask fills it anew, from zero.
void* librarySharedBlock(std::string_view library, size_t size, const std::function<void(void*)>& fill);

template <typename T>
T* librarySharedData(std::string_view library)
{
    static_assert(std::is_trivially_destructible_v<T>);
    return static_cast<T*>(librarySharedBlock(library, sizeof(T)));
}

/// `fill` is called with a T&.
template <typename T, typename Fill>
T* librarySharedData(std::string_view library, Fill fill)
{
    static_assert(std::is_trivially_destructible_v<T>);
    return static_cast<T*>(
        librarySharedBlock(library, sizeof(T), [&fill](void* block) { fill(*static_cast<T*>(block)); }));
}

} // namespace lumaris::kernel

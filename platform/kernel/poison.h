// For allocators that carve up a segment: tells the address sanitizer which bytes nobody may touch.
// In any other build these do nothing. Any thread may call them.
#pragma once

#include "platform/kernel/types.h"

#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#else
#define ASAN_POISON_MEMORY_REGION(start, size) ((void)(start), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(start, size) ((void)(start), (void)(size))
#endif

namespace lumaris::kernel {

inline void poison(const void* start, size_t size)
{
    ASAN_POISON_MEMORY_REGION(start, size);
}

inline void unpoison(const void* start, size_t size)
{
    ASAN_UNPOISON_MEMORY_REGION(start, size);
}

} // namespace lumaris::kernel

#include "base/environment/memory.h"

#include "base/environment/block.h"
#include "base/environment/environment.h"
#include "base/environment/heap.h"

#include <cstring>

namespace lumaris {
namespace {

using env::Heap;
using env::kEntryModule;
using env::kMemoryModule;

constexpr size_t kSegmentUnit = 0x10000;

EnvErrorValue handOut(const kernel::Result<void*>& block, void** ppBlock, u16 line, const char* sourcePath)
{
    *ppBlock = block.valueOr(nullptr);
    return block ? 0 : env::Module{sourcePath}.failSystem(env::kNoMemory, toNumber(block.error()), line);
}

EnvErrorValue allocateChecked(decltype(&IMEMALLOC) allocate, u32 size, void** ppBlock)
{
    if (size == 0 || !ppBlock)
        return kEntryModule.fail(env::kBadArgument);
    return kEntryModule.relay(allocate(size, ppBlock, __LINE__, kEntryModule.name));
}

} // namespace

EnvErrorValue MEMINIT()
{
    const kernel::Error error = Heap::ofProcess().addStandingPools();
    return failed(error) ? kMemoryModule.failSystem(env::kNoMemory, toNumber(error)) : 0;
}

void MEMTERM()
{
    Heap::ofProcess().dropAllPools();
}

EnvErrorValue IMEMALLOC(u32 size, void** ppBlock, u16 line, const char* sourcePath)
{
    return handOut(Heap::ofProcess().allocate(size), ppBlock, line, sourcePath);
}

EnvErrorValue IMEMALLOCSHARED(u32 size, void** ppBlock, u16 line, const char* sourcePath)
{
    return IMEMALLOCMAXSEG(size, ppBlock, 0, line, sourcePath);
}

EnvErrorValue IMEMALLOCGIVEABLE(u32 size, void** ppBlock, u16 line, const char* sourcePath)
{
    return IMEMALLOCMAXSEG(size, ppBlock, 0, line, sourcePath);
}

EnvErrorValue IMEMALLOCMAXSEG(u32 size, void** ppBlock, u16 maxSegments, u16 line, const char* sourcePath)
{
    const size_t maximum = std::max<size_t>(size, maxSegments * kSegmentUnit);
    return handOut(kernel::allocateSegment(size, maximum), ppBlock, line, sourcePath);
}

EnvErrorValue IMEMFREE(void** ppBlock, u16 line, const char* sourcePath)
{
    const kernel::Error error = Heap::ofProcess().free(std::exchange(*ppBlock, nullptr));
    return failed(error) ? env::Module{sourcePath}.failSystem(env::kBadBlock, toNumber(error), line) : 0;
}

EnvErrorValue IMEMFREESHARED(void** ppBlock, u16 line, const char* sourcePath)
{
    return IMEMFREE(ppBlock, line, sourcePath);
}

EnvErrorValue MEMREALLOC(u32 newSize, void** ppBlock)
{
    const auto block = Heap::ofProcess().resize(*ppBlock, newSize);
    if (!block)
        return kMemoryModule.failSystem(env::kNoMemory, toNumber(block.error()));
    *ppBlock = *block;
    return 0;
}

void MEMCOPY(void* target, const void* source, u32 count)
{
    if (count != 0)
        std::memmove(target, source, count);
}

EnvErrorValue MEMSET(void* target, u16 value, u32 count)
{
    if (count != 0)
        std::memset(target, static_cast<u8>(value), count);
    return 0;
}

u32 MEMSUBTRACTHUGEPOINTERS(const void* p1, const void* p2)
{
    return static_cast<u32>(reinterpret_cast<uptr>(p1) - reinterpret_cast<uptr>(p2));
}

EnvErrorValue L2MEMALLOC(u32 size, void** ppBlock)
{
    return allocateChecked(IMEMALLOC, size, ppBlock);
}

EnvErrorValue L2MEMALLOCSHARED(u32 size, void** ppBlock)
{
    return L2MEMALLOC(size, ppBlock);
}

EnvErrorValue L2MEMALLOCGIVEABLE(u32 size, void** ppBlock)
{
    return allocateChecked(IMEMALLOCGIVEABLE, size, ppBlock);
}

EnvErrorValue L2MEMALLOCMAXSEG(u32 size, void** ppBlock, u16 maxSegments)
{
    if (size == 0 || !ppBlock)
        return kEntryModule.fail(env::kBadArgument);
    return kEntryModule.relay(IMEMALLOCMAXSEG(size, ppBlock, maxSegments, __LINE__, kEntryModule.name));
}

EnvErrorValue L2MEMFREE(void** ppBlock)
{
    if (!ppBlock || !*ppBlock)
        return kEntryModule.fail(env::kBadArgument);
    return kEntryModule.relay(IMEMFREE(ppBlock, __LINE__, kEntryModule.name));
}

EnvErrorValue L2MEMFREESHARED(void** ppBlock)
{
    return L2MEMFREE(ppBlock);
}

EnvErrorValue L2MEMREALLOC(u32 newSize, void** ppBlock)
{
    if (newSize == 0 || !ppBlock || !*ppBlock)
        return kEntryModule.fail(env::kBadArgument);
    return kEntryModule.relay(MEMREALLOC(newSize, ppBlock));
}

EnvErrorValue L2MEMCOPY(void* target, const void* source, u32 count)
{
    if (!target || !source)
        return kEntryModule.fail(env::kBadArgument);
    MEMCOPY(target, source, count);
    return 0;
}

EnvErrorValue L2MEMSET(void* target, u16 value, u32 count)
{
    return target ? MEMSET(target, value, count) : kEntryModule.fail(env::kBadArgument);
}

u32 L2MEMSUBTRACTHUGEPOINTERS(const void* p1, const void* p2)
{
    return MEMSUBTRACTHUGEPOINTERS(p1, p2);
}

} // namespace lumaris

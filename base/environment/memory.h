// The process's memory manager: small blocks come from pools, larger ones are kernel segments, and every
// routine takes either kind. Blocks are aligned for any type, and their contents start out undefined.
// Any thread may use it, also before L2INITIALIZE; MEMTERM only while no other thread does.
// C++ callers will mostly want the owner in block.h.
#pragma once

#include "base/environment/error.h"

namespace lumaris {
namespace env {

// The largest request that a pool serves.
inline constexpr u32 kLargestPoolBlock = 4092;

} // namespace env

extern "C" {

// Checked entries: a size of 0 or a null pointer is refused, and results come through ERRORSET2.
EnvErrorValue L2MEMALLOC(u32 size, void** ppBlock);
EnvErrorValue L2MEMALLOCSHARED(u32 size, void** ppBlock);
EnvErrorValue L2MEMALLOCGIVEABLE(u32 size, void** ppBlock);
EnvErrorValue L2MEMALLOCMAXSEG(u32 size, void** ppBlock, u16 maxSegments);
EnvErrorValue L2MEMFREE(void** ppBlock);
EnvErrorValue L2MEMFREESHARED(void** ppBlock);
EnvErrorValue L2MEMREALLOC(u32 newSize, void** ppBlock);
EnvErrorValue L2MEMCOPY(void* target, const void* source, u32 count);
EnvErrorValue L2MEMSET(void* target, u16 value, u32 count);
u32 L2MEMSUBTRACTHUGEPOINTERS(const void* p1, const void* p2);

// Inner routines. `line` and `sourcePath` name the caller in the error record.
EnvErrorValue MEMINIT();
void MEMTERM();
EnvErrorValue IMEMALLOC(u32 size, void** ppBlock, u16 line, const char* sourcePath);

// These three always give a segment; the last one can grow in place to `maxSegments` times 64 KB.
EnvErrorValue IMEMALLOCSHARED(u32 size, void** ppBlock, u16 line, const char* sourcePath);
EnvErrorValue IMEMALLOCGIVEABLE(u32 size, void** ppBlock, u16 line, const char* sourcePath);
EnvErrorValue IMEMALLOCMAXSEG(u32 size, void** ppBlock, u16 maxSegments, u16 line, const char* sourcePath);

// `*ppBlock` is null afterwards, whatever the result.
EnvErrorValue IMEMFREE(void** ppBlock, u16 line, const char* sourcePath);
EnvErrorValue IMEMFREESHARED(void** ppBlock, u16 line, const char* sourcePath);

// The block may move. After a failure it is as it was.
EnvErrorValue MEMREALLOC(u32 newSize, void** ppBlock);

void MEMCOPY(void* target, const void* source, u32 count);
EnvErrorValue MEMSET(void* target, u16 value, u32 count);
u32 MEMSUBTRACTHUGEPOINTERS(const void* p1, const void* p2);
}

} // namespace lumaris

#include "base/utility/trace.h"

#include "base/utility/state.h"
#include "platform/kernel/bytes.h"
#include "platform/kernel/ids.h"
#include "platform/kernel/trace.h"

#include <algorithm>

namespace lumaris {
namespace {

constexpr u32 kKindBits = kTraceInternal | kTraceEntry | kTraceExit;
constexpr u32 kClassBits = ~u32{0x3F};
constexpr size_t kMostDataBytes = 21;

// The pointer is never null, so that a filtered call costs two loads and one test.
constinit std::atomic<u32> maskBeforeStartUp{0};
constinit std::atomic<std::atomic<u32>*> mask{&maskBeforeStartUp};

u32 currentMask()
{
    return mask.load(std::memory_order_relaxed)->load(std::memory_order_relaxed);
}

bool selects(u32 traceMask, u32 flags)
{
    if ((flags & kTraceInternal) != 0)
        flags &= ~kTraceEntry;
    const u32 common = traceMask & flags;
    return (traceMask & kTraceOn) != 0 && (common & kKindBits) != 0 && (common & kClassBits) != 0;
}

[[gnu::noinline]] u16 setMaskOrWrite(u16 cbData, u16 usEvent, const void* pData, u32 ulFlags)
{
    if ((ulFlags & kTraceSetMask) != 0) {
        utility::attachTraceMask();
        mask.load()->store(ulFlags);
        return 0;
    }
    const u32 traceMask = currentMask();
    if (!selects(traceMask, ulFlags))
        return 0;

    ByteWriter record;
    if (pData != nullptr)
        record.writeBytes({static_cast<const u8*>(pData), std::min<size_t>(cbData, kMostDataBytes)});
    if ((traceMask & kTraceThreadId) != 0)
        record.writeU16(kernel::currentThreadId());
    kernel::writeTraceRecord(kTraceMajorCode, usEvent, record.bytes());
    return 0;
}

} // namespace

void utility::attachTraceMask()
{
    if (SharedData* shared = sharedData())
        mask = &shared->traceMask;
}

u16 LmsLogTraceN(u16 cbData, u16 usEvent, const void* pData, u32 ulFlags)
{
    const u32 ofInterest = (currentMask() & kKindBits) | kTraceSetMask;
    if ((ulFlags & ofInterest) == 0) [[likely]]
        return 0;
    return setMaskOrWrite(cbData, usEvent, pData, ulFlags);
}

u16 LmsLogTrace(u16 cbData, u16 usEvent, const void* pData)
{
    return LmsLogTraceN(cbData, usEvent, pData, traceFlags(TraceClass::ObjectStore, kTraceInternal));
}

} // namespace lumaris

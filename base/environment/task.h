// Tasks: a bounded queue of posted messages, delivered in order by a thread of the task or of the caller.
// Any thread may post; a task is destroyed by one thread, and nobody posts to it afterwards.
#pragma once

#include "base/environment/object.h"

namespace lumaris {

// The root of a list of tasks.
struct OmAnchor;

extern "C" {

// With `ownMemory` the anchor starts the memory manager, and OMTERM stops it.
EnvErrorValue OMINIT(u16 ownMemory, OmAnchor** ppAnchor);
EnvErrorValue OMTERM(OmAnchor** ppAnchor);

// A passive task has no thread. `priority` and `stackSize` (below 64 KB) are hints; 0 slots means 20.
EnvErrorValue OMCREATETASK(OmAnchor* anchor, u16 passive, i16 priority, u32 stackSize, u16 queueSlots,
                           OmTask** ppTask);
EnvErrorValue OMDESTROYTASK(OmTask** ppTask);

EnvErrorValue OMPOSTMSG(OmObject* object, u16 message, uptr mp1, uptr mp2);

// Delivers messages until the task is stopped, or until one fails whose target has nobody to tell.
// Whoever runs this for a passive task has it return before destroying the task.
EnvErrorValue OMDISPATCHMSGS(OmTask* task);
}

} // namespace lumaris

// The cheapest call into another shared library, as a reference.
#pragma once

#include "platform/kernel/types.h"

namespace lumaris::bench {

u16 doNothing(u16 size, u16 event, const void* data, u32 flags);

} // namespace lumaris::bench

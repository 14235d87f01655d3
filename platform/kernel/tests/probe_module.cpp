// Built twice, as two modules that export the same names.
#include "platform/kernel/machine.h"
#include "platform/kernel/module.h"
#include "platform/kernel/queue.h"

using namespace lumaris;

int probeStarts = 0;
const kernel::StartupRoutine startup{[] { ++probeStarts; }};

extern "C" int ProbeStarts()
{
    return probeStarts;
}

extern "C" kernel::StringTable ModuleStrings()
{
    static constexpr kernel::NumberedText kTexts[] = {{5, "five"}};
    return kTexts;
}

/// Writes through a queue handle that the caller lends it.
extern "C" kernel::Error ProbeWriteQueue(kernel::Handle queue, u32 value)
{
    return kernel::QueueHandle::borrow(queue).write({.value = value});
}

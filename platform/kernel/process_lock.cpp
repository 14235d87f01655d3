/*
 * Runs a ProcessLock's one word through SemaphoreWord under the calling process's id, so all
 * threads of a process count as one owner.
 */
#include "platform/kernel/process_lock.h"

#include "platform/kernel/ids.h"
#include "platform/kernel/internal/semaphore_word.h"

namespace lumaris::kernel {

static_assert(sizeof(ProcessLock) == sizeof(u32));

Error ProcessLock::request(Milliseconds timeout)
{
    return SemaphoreWord{word_, currentProcessId()}.request(timeout);
}

Error ProcessLock::release()
{
    return SemaphoreWord{word_, currentProcessId()}.clearIfHeld();
}

} // namespace lumaris::kernel

/*
 * Passes requests and clears on to a kernel semaphore and wraps a failure's system code in an
 * error value.
 */
#include "base/environment/semaphore.h"

namespace lumaris {
namespace {

constexpr env::Module kModule{"SEM"};

} // namespace

EnvErrorValue SEMREQUEST(kernel::SemaphoreHandle semaphore, u16 wait)
{
    // Any nonzero `wait` means forever; no timeout in between can be asked for.
    const kernel::Error outcome = semaphore.request(wait != 0 ? kernel::kForever : 0);
    return failed(outcome) ? kModule.failSystem(env::kSemaphoreRequestFailed, toNumber(outcome)) : 0;
}

EnvErrorValue SEMCLEAR(kernel::SemaphoreHandle semaphore)
{
    const kernel::Error outcome = semaphore.clear();
    return failed(outcome) ? kModule.failSystem(env::kSemaphoreClearFailed, toNumber(outcome)) : 0;
}

} // namespace lumaris

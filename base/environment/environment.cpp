/*
 * Starts and stops the process's memory pools and its object messaging root. processAnchor tells
 * whether the root exists, and anchorMutex is held through the whole of a start or stop, so two
 * threads cannot both create it.
 */
#include "base/environment/environment.h"

#include "base/environment/memory.h"
#include "base/environment/task.h"

#include <mutex>

namespace lumaris {
namespace {

using env::kEntryModule;

constinit std::mutex anchorMutex;
constinit OmAnchor* processAnchor = nullptr;

} // namespace

EnvErrorValue L2INITIALIZE(uptr anchorBlock, u16* pInitialised)
{
    if (anchorBlock == 0 || !pInitialised)
        return kEntryModule.fail(env::kBadArgument);

    const std::scoped_lock lock{anchorMutex};
    // MEMINIT runs on each call, but OMINIT only while there is no anchor, so a repeated start
    // keeps the existing root.
    if (MEMINIT() != 0 || (!processAnchor && OMINIT(false, &processAnchor) != 0))
        return kEntryModule.fail(env::kStartFailed);
    *pInitialised = true;
    return 0;
}

EnvErrorValue L2TERMINATE(uptr anchorBlock)
{
    if (anchorBlock == 0)
        return kEntryModule.fail(env::kBadArgument);

    const std::scoped_lock lock{anchorMutex};
    if (!processAnchor)
        return kEntryModule.fail(env::kNotStarted);
    // A failure here returns before MEMTERM, so the pools stay.
    ENV_TRY(kEntryModule.relay(OMTERM(&processAnchor)));
    MEMTERM();
    return 0;
}

EnvErrorValue L2SETENV(u16, const void* value)
{
    return value ? 0 : kEntryModule.fail(env::kBadArgument);
}

EnvErrorValue L2QUERYENV(u16, void* value)
{
    return value ? 0 : kEntryModule.fail(env::kBadArgument);
}

} // namespace lumaris

/*
 * Keeps the process's one table from handle numbers to shared open things, guarded by a mutex. New
 * entries take the next free number in a cycle. A lookup hands out a shared pointer, so a thing
 * outlives its closing for as long as another thread still uses it. Closing takes the entry out
 * under the lock and does the rest outside it.
 */
#include "platform/kernel/handle.h"

#include "platform/kernel/internal/handle_table.h"
#include "platform/kernel/internal/host.h"
#include "platform/kernel/scope.h"

#include <mutex>
#include <unordered_map>

#include <sys/resource.h>

namespace lumaris::kernel {
namespace {

constexpr Handle kFirstHandle = 3;
constexpr Handle kLastHandle = 0xFFF0; ///< callers use the numbers above as marks
constexpr u32 kUsualLimit = 8192;
constexpr u32 kHostReserve = 256; ///< for the descriptors that are not in the table

struct HandleTable {
    HandleTable() { raiseHandleLimit(kUsualLimit); }

    std::mutex mutex;
    std::unordered_map<Handle, std::shared_ptr<OpenThing>> things;
    Handle last = kLastHandle;
};

HandleTable& table()
{
    static Immortal<HandleTable> instance;
    return *instance;
}

} // namespace

Result<Handle> addHandle(std::shared_ptr<OpenThing> thing)
{
    HandleTable& handles = table();
    const std::lock_guard guard{handles.mutex};
    // The range holds 65518 numbers, one more than the difference 65517. Once all are taken, the
    // search below would never end.
    if (handles.things.size() > kLastHandle - kFirstHandle)
        return Error::TooManyHandles;
    do
        handles.last = handles.last == kLastHandle ? kFirstHandle : static_cast<Handle>(handles.last + 1);
    while (handles.things.contains(handles.last));
    handles.things.emplace(handles.last, std::move(thing));
    return handles.last;
}

void addHandleAs(Handle handle, std::shared_ptr<OpenThing> thing)
{
    // An entry that already has this number stays, as emplace does not replace it.
    const std::lock_guard guard{table().mutex};
    table().things.emplace(handle, std::move(thing));
}

std::shared_ptr<OpenThing> findThing(Handle handle)
{
    HandleTable& handles = table();
    const std::lock_guard guard{handles.mutex};
    const auto found = handles.things.find(handle);
    return found == handles.things.end() ? nullptr : found->second;
}

std::vector<std::pair<Handle, std::shared_ptr<OpenThing>>> allHandles()
{
    const std::lock_guard guard{table().mutex};
    return {table().things.begin(), table().things.end()};
}

Error closeHandle(Handle handle)
{
    // Declared outside the block, so that closing and destroying the thing do not hold up the
    // table.
    std::shared_ptr<OpenThing> thing;
    {
        const std::lock_guard guard{table().mutex};
        auto entry = table().things.extract(handle);
        if (!entry)
            return Error::BadHandle;
        thing = std::move(entry.mapped());
    }
    const Error outcome = thing->close();
    // The table's reference is gone by now, so a count above one means that somebody else still
    // holds the thing.
    if (thing.use_count() > 1)
        thing->interrupt();
    return outcome;
}

Error raiseHandleLimit(u32 count)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return lastError();
    // For 8192 handles this asks for 8448 descriptors. A hard limit of 4096 lowers that to 4096
    // without an error.
    const rlim_t wanted = std::min(rlim_t{count} + kHostReserve, limit.rlim_max);
    if (limit.rlim_cur >= wanted)
        return Error::None;
    limit.rlim_cur = wanted;
    return outcomeOf(::setrlimit(RLIMIT_NOFILE, &limit));
}

} // namespace lumaris::kernel

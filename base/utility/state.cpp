/*
 * Reaches the machine-wide and the per-process state through function statics, set up on first
 * use; a null is kept too.
 */
#include "base/utility/state.h"

#include "platform/kernel/memory.h"
#include "platform/kernel/scope.h"

namespace lumaris::utility {

SharedData* sharedData()
{
    static auto* const data = kernel::librarySharedData<SharedData>("QORNUTL");
    return data;
}

ProcessData& processData()
{
    static kernel::Immortal<ProcessData> data;
    return *data;
}

} // namespace lumaris::utility

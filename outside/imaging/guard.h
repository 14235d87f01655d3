// The frame of an entry that answers with an environment error value. Any thread may use it.
#pragma once

#include "base/environment/error.h"

#include <new>
#include <type_traits>

namespace lumaris::imaging {

// Runs `work`, which returns an error value or nothing. Lack of memory becomes a code, and every failure
// leaves with the error bit, also one that a checked entry of another library had stripped of it.
template <typename Work>
EnvErrorValue guarded(const env::Module& module, Work work, int line = __builtin_LINE())
{
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<Work>>) {
            work();
            return 0;
        } else {
            return module.relay(work(), line);
        }
    } catch (const std::bad_alloc&) {
        return module.fail(env::kNoMemory, line);
    }
}

} // namespace lumaris::imaging

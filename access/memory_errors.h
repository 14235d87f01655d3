// How the environment, page and imaging libraries say that memory has run out.
#pragma once

#include "base/environment/error.h"

namespace lumaris::access {

constexpr bool isOutOfMemory(EnvErrorValue result)
{
    constexpr u16 kNoImageMemory = 1024;
    constexpr u16 kNoCodingMemory = 1361;
    const u16 code = env::codeOf(result);
    return code == env::kNoMemory || code == kNoImageMemory || code == kNoCodingMemory;
}

} // namespace lumaris::access

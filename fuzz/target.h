// What a fuzz target defines. It runs in a new, empty machine (see tests/support/isolation.h), which it
// sets up in a function-local static if it needs one.
#pragma once

#include "platform/kernel/types.h"

namespace lumaris::fuzz {

/// Hands one input to the code under test. It must neither crash, hang nor leak.
void feed(Bytes input);

} // namespace lumaris::fuzz

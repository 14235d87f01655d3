// A measurement is a pair of benchmarks that do the same work, NAME/lumaris and NAME/reference, so that
// their ratio means something on a noisy machine.
//
// Each pair runs in a process and a new, empty machine of its own (see tests/support/isolation.h). Both
// functions are called several times there, so keep a costly set-up in a function-local static.
#pragma once

#include <benchmark/benchmark.h>

namespace lumaris::bench {

/// Define one at namespace scope.
struct Pair {
    using Function = void (*)(benchmark::State&);

    Pair(const char* name, double target, Function lumaris, Function reference);

    const char* name;
    double target; ///< the ratio of the two times is at most this
    Function lumaris;
    Function reference;
};

} // namespace lumaris::bench

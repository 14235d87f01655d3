// The host's plainest exchange of a short message with another process: the reference for the pairs
// that measure a request to a server or a pipe.
#pragma once

#include <benchmark/benchmark.h>

namespace lumaris::bench {

/// 64 bytes there and back over a Unix socket pair, to a helper process that echoes them.
void socketRoundTrip(benchmark::State& state);

} // namespace lumaris::bench

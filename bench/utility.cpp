/*
 * Times two basic costs of a service call: a trace call against an empty function, and an
 * asynchronous call that is waited for against starting and joining a thread.
 */
#include "base/utility/service_call.h"
#include "bench/empty_library.h"
#include "bench/pair.h"
#include "platform/kernel/semaphore.h"
#include "tests/support/base_machine.h"

#include <thread>

namespace lumaris::bench {
namespace {

constexpr u16 kEvent = 100;
constexpr Routine kEmptyEntry{"LmsEmpty", tracedAsEntry(TraceClass::Base, kEvent)};

void startMachine()
{
    // The benchmark library may call a benchmark function several times; the static starts the
    // machine at the first call only.
    [[maybe_unused]] static const bool started = (test::startBaseMachine(), true);
}

template <auto trace>
void callTrace(benchmark::State& state)
{
    startMachine();
    for (auto _ : state)
        trace(0, kEvent, nullptr, kEmptyEntry.tracing.entryFlags);
}

void asyncCall(benchmark::State& state)
{
    startMachine();
    LmsStatus status;
    kernel::RamSemaphore pending;
    for (auto _ : state) {
        // Set before the call starts, so that a completion arriving before the wait is not lost.
        pending.set();
        ServiceCall{kEmptyEntry,
                    {kAsynchronous | kNotifySemaphore, kernel::SemaphoreHandle{pending}.value(), 0, &status}}
            .run([](LmsStatus*) { return Code::Ok; });
        pending.wait();
    }
    // Read only after the last wait, so it holds the result of the last call.
    if (status.usReturnCode != Code::Ok)
        state.SkipWithError("the call failed");
}

void startAndJoin(benchmark::State& state)
{
    for (auto _ : state)
        std::thread{[] {}}.join();
}

const Pair traceOff{"trace_off", 2, callTrace<LmsLogTraceN>, callTrace<doNothing>};
const Pair async{"async_call", 1.5, asyncCall, startAndJoin};

} // namespace
} // namespace lumaris::bench

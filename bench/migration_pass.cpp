// One pass of migration, plan and execution, over a catalog of 100,000 documents of which ten have
// spent their time on drive C:, against the same pass over a catalog of 1,000: the pass asks the catalog
// for what is due, so its cost must not grow with the documents that are not. Each catalog is a
// machine of its own, served by its own process, and both are driven alike: ten documents come due
// before each pass, outside the time measured, and the pass deletes them.
#include "bench/pair.h"
#include "tests/support/helper_process.h"
#include "tests/support/isolation.h"

#include <memory>
#include <string>

namespace lumaris::bench {
namespace {

constexpr const char* kHost = "lumaris-bench-migration";

/// The process that serves a machine with a catalog of `objects`.
test::Process* host(u32 objects)
{
    const std::string machine = test::scratchDirectory() + "/catalog-" + std::to_string(objects);
    auto started = std::make_unique<test::Process>(
        test::Process::program(kHost, {std::to_string(objects)}, {.machine = machine}));
    return started.release(); // lives as long as the measurement's process
}

void runPasses(benchmark::State& state, test::Process& served)
{
    for (auto _ : state) {
        state.PauseTiming();
        served.writeLine("expire");
        const bool ready = served.readLine() == "ready";
        state.ResumeTiming();
        served.writeLine("pass");
        if (!ready || served.readLine() != "done 10") {
            state.SkipWithError("the pass did not delete the ten documents that were due");
            return;
        }
    }
}

void passLumaris(benchmark::State& state)
{
    static test::Process* const large = host(100'000);
    runPasses(state, *large);
}

void passReference(benchmark::State& state)
{
    static test::Process* const small = host(1'000);
    runPasses(state, *small);
}

const Pair migrationPass{"migration_pass", 1.5, passLumaris, passReference};

} // namespace
} // namespace lumaris::bench

// lumaris-bench [OPTIONS of Google Benchmark] [PAIR...]: runs the pairs and prints their ratios.
#include "bench/pair.h"
#include "tests/support/helper_process.h"
#include "tests/support/isolation.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace lumaris::bench {
namespace {

/// The two sides take turns, and the best round of each counts: noise only ever adds time.
constexpr int kRounds = 5;
constexpr double kSecondsPerRound = 0.3;
constexpr double kMicrosecondsPerSecond = 1e6;

// The list is built at its first use, because Pair objects in other source files register
// themselves during static initialization, whose order across files is not fixed.
std::vector<const Pair*>& pairs()
{
    static std::vector<const Pair*> registered;
    return registered;
}

class BestTimes final : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context&) override { return true; }

    // A run that failed leaves its message and no time; aggregates such as means are passed over.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.error_occurred)
                error = run.error_message;
            if (run.error_occurred || run.run_type != Run::RT_Iteration)
                continue;
            const double time = run.real_accumulated_time / static_cast<double>(run.iterations);
            // The function name lacks the suffixes that settings such as real time add, so measure
            // finds the entry under the name it registered. The first time is stored as it is and
            // later ones can only lower it: 4, 3, 5 leaves 3.
            double& best = seconds.try_emplace(run.run_name.function_name, time).first->second;
            best = std::min(best, time);
        }
    }

    std::map<std::string, double> seconds;
    std::string error;
};

int measure(const Pair& pair)
{
    const std::string ours = std::string{pair.name} + "/lumaris";
    const std::string theirs = std::string{pair.name} + "/reference";
    // Wall-clock time includes waits for other processes and for the disk, which this thread's CPU
    // time would miss.
    benchmark::RegisterBenchmark(ours.c_str(), pair.lumaris)->UseRealTime()->MinTime(kSecondsPerRound);
    benchmark::RegisterBenchmark(theirs.c_str(), pair.reference)->UseRealTime()->MinTime(kSecondsPerRound);

    BestTimes best;
    // Each call runs everything registered in this process, so a round covers both sides. An error
    // in either ends the rounds.
    for (int round = 0; round < kRounds && best.error.empty(); ++round)
        benchmark::RunSpecifiedBenchmarks(&best);
    if (!best.error.empty()) {
        std::fprintf(stderr, "%s: %s\n", pair.name, best.error.c_str());
        return EXIT_FAILURE;
    }

    // At 3 us against 2 us the ratio is 1.5, which meets a target of 1.5. A missed target still
    // returns success; only a benchmark's error fails the pair.
    const double ratio = best.seconds[ours] / best.seconds[theirs];
    std::printf("%-24s %14.3f %14.3f %8.2f %8.2f  %s\n", pair.name,
                best.seconds[ours] * kMicrosecondsPerSecond, best.seconds[theirs] * kMicrosecondsPerSecond,
                ratio, pair.target, ratio <= pair.target ? "met" : "MISSED");
    return EXIT_SUCCESS;
}

} // namespace

Pair::Pair(const char* name, double target, Function lumaris, Function reference)
    : name(name), target(target), lumaris(lumaris), reference(reference)
{
    pairs().push_back(this);
}

} // namespace lumaris::bench

int main(int argc, char** argv)
{
    using namespace lumaris;
    test::runHelperIfAsked(argc, argv);
    // Google Benchmark takes its own options out of argv, so the pair names are what remains after
    // the program's name.
    benchmark::Initialize(&argc, argv);
    const std::vector<std::string_view> wanted(argv + 1, argv + argc);

    std::printf("%-24s %14s %14s %8s %8s\n", "pair", "lumaris (us)", "reference (us)", "ratio", "target");
    int exitCode = EXIT_SUCCESS;
    for (const bench::Pair* pair : bench::pairs()) {
        // Arguments match as prefixes: item_search selects item_search_pg too.
        const auto isNamed = [&](std::string_view name) {
            return std::string_view{pair->name}.starts_with(name);
        };
        if (!wanted.empty() && std::none_of(wanted.begin(), wanted.end(), isNamed))
            continue;
        // A pair that fails changes the exit code, but the pairs after it still run.
        if (test::runIsolated([&] { return bench::measure(*pair); }) != EXIT_SUCCESS) {
            std::printf("%-24s FAILED\n", pair->name);
            exitCode = EXIT_FAILURE;
        }
    }
    return exitCode;
}

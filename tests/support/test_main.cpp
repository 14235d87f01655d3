// The `main` of every test program. A process belongs to one machine for life, so each test runs in a
// child process, with a new machine. (In gdb: set follow-fork-mode child.)
#include "platform/kernel/directory.h"
#include "platform/kernel/text.h"
#include "tests/support/helper_process.h"
#include "tests/support/isolation.h"

#include <algorithm>
#include <iostream>

#include <gtest/gtest.h>

namespace {

using namespace lumaris;

bool matchesAny(std::string_view patterns, const std::string& name)
{
    const auto each = splitText(patterns, ':');
    return std::any_of(each.begin(), each.end(),
                       [&](auto pattern) { return kernel::matchesWildcard(pattern, name); });
}

// Applies the GoogleTest filter in the parent, which needs the names to start one child for each.
// The first '-' parts wanted from unwanted patterns: "Store*:Mount.*-*.Slow" wants "Store*" or
// "Mount.*" and leaves out "*.Slow".
std::vector<std::string> selectedTests()
{
    const std::string filter = GTEST_FLAG_GET(filter);
    const size_t dash = filter.find('-');
    // A filter that begins with '-' only excludes, so everything else is wanted. Without a dash,
    // substr() takes the whole filter.
    const std::string wanted = dash == 0 ? "*" : filter.substr(0, dash);
    const std::string unwanted = dash == std::string::npos ? "" : filter.substr(dash + 1);

    std::vector<std::string> names;
    const testing::UnitTest& program = *testing::UnitTest::GetInstance();
    for (int s = 0; s < program.total_test_suite_count(); ++s) {
        const testing::TestSuite& suite = *program.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const std::string name = std::string{suite.name()} + '.' + suite.GetTestInfo(t)->name();
            if (matchesAny(wanted, name) && !matchesAny(unwanted, name))
                names.push_back(name);
        }
    }
    return names;
}

/// Prints what went wrong and nothing else; the parent prints the verdicts.
class FailurePrinter final : public testing::EmptyTestEventListener {
    void OnTestPartResult(const testing::TestPartResult& result) override
    {
        // The file name can be null, which must not be streamed as a C string.
        if (result.failed())
            std::cout << (result.file_name() ? result.file_name() : "") << ':' << result.line_number()
                      << ": Failure\n"
                      << result.message() << std::endl;
    }
};

int runOne(const std::string& name)
{
    GTEST_FLAG_SET(filter, name);
    // The parent already repeats the rounds; with an inherited count of 3, each test would run 9
    // times.
    GTEST_FLAG_SET(repeat, 1);
    // An exception leaves RUN_ALL_TESTS() and reaches runIsolated(), which makes the child's run a
    // failure.
    GTEST_FLAG_SET(catch_exceptions, false);
    testing::TestEventListeners& listeners = testing::UnitTest::GetInstance()->listeners();
    // Release() hands the printer over to the caller, hence the delete; Append() takes ownership
    // of the new one.
    delete listeners.Release(listeners.default_result_printer());
    listeners.Append(new FailurePrinter);
    return RUN_ALL_TESTS();
}

} // namespace

int main(int argc, char** argv)
{
    // Comes before GoogleTest starts, since a process started as a helper is to run its helper
    // body and no tests.
    test::runHelperIfAsked(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();

    int passed = 0;
    int failed = 0;
    for (int round = 0; round < GTEST_FLAG_GET(repeat); ++round) {
        for (const std::string& name : selectedTests()) {
            // runOne() changes the flags in the child only, so the parent's filter and repeat
            // count still hold for the next test and round.
            const int exitCode = test::runIsolated([&] { return runOne(name); });
            // The verdict is flushed at once, because text left in the buffer would be copied into
            // the next child and could be printed twice.
            if (exitCode == 0)
                std::cout << "[       OK ] " << name << std::endl;
            else
                std::cout << "[  FAILED  ] " << name << " (exit code " << exitCode << ')' << std::endl;
            ++(exitCode == 0 ? passed : failed);
        }
    }
    std::cout << passed << " passed, " << failed << " failed\n";
    // A run without any test fails too: 3 passed and 0 failed is a success, but 0 and 0, as from a
    // mistyped filter, is not.
    return failed == 0 && passed > 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}

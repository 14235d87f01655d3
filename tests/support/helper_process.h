// Further processes for a test: a function of the test program run in a process of its own, or a
// program of the installation.
//
//     HELPER_PROCESS(holdLock)
//     {
//         kernel::attachToMachine();
//         ...                                  // `arguments` holds what the test passed
//         test::tellParent("held");
//         test::awaitParent();
//         return 0;
//     }
//
//     auto holder = test::Process::helper("holdLock");
//     ASSERT_EQ(holder.readLine(), "held");
//     holder.kill();
#pragma once

#include "platform/kernel/process.h"

#include <string>
#include <vector>

namespace lumaris::test {

struct ProcessOptions {
    std::string machine;                  ///< its LUMARIS_HOME; the test's own when empty
    std::string directory;                ///< its working directory on the host; likewise
    std::vector<std::string> environment; ///< NAME=value adds a variable, a bare NAME removes one
    bool captureErrors = false;           ///< standard error goes where standard output does
};

/// A child whose standard input and output belong to the test. It is killed when this is destroyed.
class Process {
public:
    static Process helper(const std::string& name, const kernel::Arguments& arguments = {},
                          const ProcessOptions& options = {});
    /// A program in the build's `bin` directory, or else one along the host's PATH.
    static Process program(const std::string& name, const kernel::Arguments& arguments = {},
                           const ProcessOptions& options = {});

    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;
    ~Process();

    /// Without its line end; empty at the end of the output.
    std::string readLine();
    /// All that it writes until it ends.
    std::string readAll();
    void writeLine(const std::string& line = {}) const;
    void endInput();

    /// Ends its input and waits. Gives the exit code, or 128 plus the signal.
    int wait();
    /// `kill -9`, and waits.
    void kill();
    void signal(int number) const;
    /// Stops it where it is and returns once it has stopped, or lets it go on.
    void hold(bool held) const;

private:
    Process(const std::string& file, const kernel::Arguments& arguments, const ProcessOptions& options);

    int hostId_ = 0;
    int input_ = -1;
    int output_ = -1;
    int exitCode_ = -1;
};

struct Outcome {
    int exitCode;
    std::string output; ///< standard output and standard error
};

/// Runs a program to its end, with no input.
Outcome run(const std::string& program, const kernel::Arguments& arguments = {}, ProcessOptions options = {});

/// In a helper: writes a line for Process::readLine().
void tellParent(const std::string& line);
/// In a helper: waits for Process::writeLine(), or for the end of the input.
std::string awaitParent();

/// For the program's `main`: if this process was started as a helper, runs it and never returns.
void runHelperIfAsked(int argc, char** argv);

struct HelperRegistration {
    HelperRegistration(const char* name, int (*body)(const kernel::Arguments&));
};

} // namespace lumaris::test

#define HELPER_PROCESS(name)                                                                                 \
    int name##Helper(const ::lumaris::kernel::Arguments& arguments);                                         \
    const ::lumaris::test::HelperRegistration name##Registration{#name, name##Helper};                       \
    int name##Helper([[maybe_unused]] const ::lumaris::kernel::Arguments& arguments)

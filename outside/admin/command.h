// The commands of the `lumaris` program, and what they have in common.
//
// The program joins the machine and starts its libraries only when a command asks for that, because
// `init` must write the profiles first.
#pragma once

#include "platform/kernel/process.h"

namespace lumaris::admin {

using kernel::Arguments;

inline constexpr int kSuccess = kernel::kExitSuccess;
inline constexpr int kFailure = kernel::kExitFailure;
/// A command that answers this gets its usage printed.
inline constexpr int kBadUsage = kernel::kExitBadUsage;

struct Command {
    std::string_view name;
    std::string_view usage; ///< its arguments
    std::string_view summary;
    int (*run)(const Arguments&);
    std::string_view details = {}; ///< further paragraphs for its --help
};

/// Runs the command that the first argument names, or prints the help. `prefix` is what was typed before.
int dispatch(std::string_view prefix, std::span<const Command> commands, const Arguments& arguments);

/// Prints "lumaris: TEXT" on standard error and answers kFailure. The text says what to do next.
int fail(std::string_view text);
/// The same for "WHAT: the error in words".
int fail(std::string_view what, kernel::Error error);
/// Prints "lumaris: warning: TEXT" on standard error, for a command that goes on or has done its work.
void warn(std::string_view text);

/// Whether there is a whole machine; says what to do if not. Stopping a half one is allowed.
bool requireMachine(bool halfMadeToo = false);
/// Lets this process, which is making the machine, use it before it is whole.
void acceptHalfMadeMachine();
/// Says that the machine is half made, and what to do; answers kFailure.
int failHalfMade();
/// The same, and then attaches to it, which starts the libraries.
bool attach();

int initMachine(const Arguments& arguments);
int startServices(const Arguments& arguments);
int stopServices(const Arguments& arguments);
int showServices(const Arguments& arguments);
int runProgram(const Arguments& arguments);
int administer(const Arguments& arguments);
int faxDocument(const Arguments& arguments);
int upgradeServices(const Arguments& arguments);
/// Prints the error log's chains, or with --admin the administration log.
int showLog(const Arguments& arguments);

} // namespace lumaris::admin

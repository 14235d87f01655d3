// A machine is one directory, which holds its drives, its profiles and its run-time names. A process
// belongs to one machine for life: the one in LUMARIS_HOME when it first needs one.
// Any thread may call these.
#pragma once

#include "platform/kernel/error.h"

#include <string>

namespace lumaris::kernel {

/// LUMARIS_HOME, else $XDG_DATA_HOME/lumaris, else ~/.local/share/lumaris, as an absolute host path.
std::string machineDirectory();

bool machineExists();

/// Lays out an empty machine with a labelled drive C:. FileExists when its directory holds anything.
Error createMachine();

/// Deletes the machine's directory with all that it holds. The process must end afterwards.
Error destroyMachine();

/// A machine whose making has begun but not ended carries a mark, so that nothing takes a half machine
/// for a whole one after its maker failed or was killed.
Error markMachineUnfinished(bool unfinished);
bool machineUnfinished();

/// Makes the process one of the machine's, without running any start-up routine. NoMachine when there
/// is none. Calls that need the machine do this themselves, and end the process when it fails.
Error joinMachine();

/// Runs the start-up routines that have not run yet, dependencies first.
void runStartupRoutines();

/// joinMachine(), then runStartupRoutines().
Error attachToMachine();

/// A library's start-up. Define one at namespace scope; constructing it only registers the routine:
///
///     const kernel::StartupRoutine startup{[] { UtlDLLInit(); }};
///
/// It runs when the program attaches to its machine or, in a module that is loaded after that, before
/// the load returns.
struct StartupRoutine {
    explicit StartupRoutine(void (*routine)());
};

/// Gives the machine the name by which it reaches itself as `\\NAME`.
Error setMachineName(std::string_view name);
std::string machineName();

/// Lets `\\NAME\...` reach another machine. The host directory is that machine's own or, between hosts,
/// one with forwarded sockets in `run/pipes` and mounted shares in `shares`.
Error addRemoteMachine(std::string_view name, std::string_view hostDirectory);

/// Lets other machines reach a directory as `\\NAME\SHARE`. A share of that name is replaced.
Error shareDirectory(std::string_view share, std::string_view path);

/// The installation's data files (see lumaris_data in cmake/Lumaris.cmake), as a path on drive H:.
std::string dataDirectory();

} // namespace lumaris::kernel

// Runs a test, a benchmark or a fuzz target in a process and a machine of its own.
#pragma once

#include <functional>
#include <string>

namespace lumaris::test {

/// Forks, and calls `body` in the child with LUMARIS_HOME naming a new, empty machine that nobody has
/// joined yet. When the child has ended, however it did, kills every process that it left and deletes
/// the machine. Gives the child's exit code, or 128 plus its signal. An exception that leaves `body` fails
/// the child, which ends through its exit routines.
///
/// The caller must have no threads and no machine.
int runIsolated(const std::function<int()>& body);

/// A host directory for the running test's own files, deleted with the machine. It is the working
/// directory at first, and the machine lies inside it.
std::string scratchDirectory();

} // namespace lumaris::test

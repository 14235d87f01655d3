// The contents of a new folder database: the desktop's four special classes, the class and the users of
// the definition files, and the desktop profile that goes with them. Runs on the set-up's worker, logged
// on and inside a transaction; the caller backs out after a failure.
#pragma once

#include "base/status.h"

#include <stdexcept>
#include <string>

namespace lumaris::setup {

/// Ends the set-up: what failed, with the code and the chain of the call.
struct SetUpFailure : std::runtime_error {
    SetUpFailure(std::string what, Code failedCode, u32 failedChain)
        : std::runtime_error(std::move(what)), code(failedCode), chain(failedChain)
    {}

    Code code;
    u32 chain;
};

/// Throws SetUpFailure. Ends the first transaction half-way, logs on anew and opens a second one.
/// `directory` holds the definition files, and ends with a separator.
void defineContents(const std::string& directory, const std::string& database);

/// Logs the set-up on to the database, as its settings say.
Code logOnForSetUp(const std::string& database, LmsStatus* pStatus);

} // namespace lumaris::setup

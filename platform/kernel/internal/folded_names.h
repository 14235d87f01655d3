// The names of small directories folded to one case, kept for a process that looks in them again, so
// that a name that is missing in every case costs a probe rather than a read of its directory. The host
// tells of every name that is made or removed there, by any process, before the call that does it
// returns; what it told is taken in before each answer. Any thread may call these.
#pragma once

#include "platform/kernel/error.h"

#include <string>

namespace lumaris::kernel {

/// The name as it is stored in `directory`, differing from `name` in the case of A to Z alone. NotFound
/// when there is none, PathNotFound when the directory is missing. A directory too large to read is
/// probed only for the name in upper and in lower case.
Result<std::string> storedSpelling(const std::string& directory, const std::string& name);

} // namespace lumaris::kernel

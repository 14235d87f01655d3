// The text file in which failures can be recorded: 103 lines of 80 bytes. The first holds the number of the
// line written last, two are titles, and the rest are entries, reused in turn.
// Any thread of any process may write to it.
#pragma once

#include "base/environment/error.h"

#include <string_view>

namespace lumaris::env {

struct ErrorEntry {
    Severity severity;
    u16 code;
    u16 sysRc;
    u16 line;
    std::string_view sourcePath;
};

// Makes the file if need be. There is nobody to tell of a failure to write it.
void appendToErrorFile(std::string_view path, const ErrorEntry& entry);

} // namespace lumaris::env

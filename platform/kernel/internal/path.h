// From a path on a drive to the file on the host.
#pragma once

#include "platform/kernel/error.h"

#include <string>
#include <vector>

namespace lumaris::kernel {

/// A full path, taken apart. No part is empty, "." or "..".
struct ParsedPath {
    char drive = 0; ///< 0 for a share
    std::string machine;
    std::string share;
    std::vector<std::string> parts;

    std::string text() const;
};

Result<ParsedPath> parsePath(std::string_view path);

/// The host directory that is a drive's root, without a slash at its end.
std::string driveRoot(char drive);
/// Without links in it. UnknownMachine when the name is not in the table.
Result<std::string> directoryOfMachine(std::string_view name);

enum class LastLink : u8 { Follow, Keep };

struct HostLocation {
    std::string path; ///< spelt as it is stored, as far as it exists
    bool exists = false;
};

/// PathNotFound unless everything before the last part is a directory. NotReady below a drive or
/// directory that is marked so.
Result<HostLocation> locate(std::string_view path, LastLink lastLink = LastLink::Follow);
/// The same, whatever the marks say.
Result<HostLocation> locateUnmarked(std::string_view path, LastLink lastLink = LastLink::Follow);
/// NotFound unless the last part exists too.
Result<std::string> locateExisting(std::string_view path, LastLink lastLink = LastLink::Follow);

} // namespace lumaris::kernel

// The user's groups of programs to start, kept in the user profile. Needs no display. Any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumaris::win {

struct ProgramEntry {
    std::string title = {};
    std::string path = {};
    std::string parameters = {};
    std::string directory = {};

    friend bool operator==(const ProgramEntry&, const ProgramEntry&) = default;
};

/// In the order in which they were added; empty for a group that does not exist yet.
/// Nothing, with Error::ProfileFailure, if the profile cannot be read.
std::optional<std::vector<ProgramEntry>> readProgramGroup(std::string_view group);

/// Creates the group or replaces its programs.
bool writeProgramGroup(std::string_view group, const std::vector<ProgramEntry>& programs);

} // namespace lumaris::win

// Where a command file is found by its bare name: in the current directory, along PATH, and then among
// the installation's data. Shared by the command processor and `lumaris run`
// (target lumaris-command-files). Any thread may call.
#pragma once

#include <optional>
#include <string>

namespace lumaris::cmd {

/// The program that runs command files.
inline constexpr const char* kProcessorProgram = "CMDPROC";

/// `CMDPROC /C WORD...` runs one line whose words are given already split, so that each stays one word.
inline constexpr const char* kOneLineOption = "/C";

/// The full path of NAME.CMD, or of NAME when it ends in ".CMD" already. Nothing for a name with a
/// directory in it that does not name a file, or when there is none.
std::optional<std::string> findCommandFile(std::string_view name);

} // namespace lumaris::cmd

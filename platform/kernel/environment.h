// Environment variables. Any thread may call these.
#pragma once

#include "platform/kernel/error.h"

#include <string>
#include <string_view>

namespace lumaris::kernel {

/// Where programs are looked for, and where data files are.
inline constexpr std::string_view kProgramPathVariable = "PATH";
inline constexpr std::string_view kDataPathVariable = "DPATH";

/// The host's variable, else the host's with "_" for each "-" (which a shell cannot export), else the
/// machine's. PATH and DPATH, lists of drive paths separated by ";", come from the machine only.
std::optional<std::string> environmentVariable(std::string_view name);

/// Sets a variable of the machine for good. An empty value removes it.
Error setMachineVariable(std::string_view name, std::string_view value);

enum class SearchCurrentDirectory : u8 { No, First };

/// The full path of the first file of that name in the directories that a variable lists, or NotFound.
Result<std::string> searchPath(std::string_view variable, std::string_view fileName,
                               SearchCurrentDirectory current = SearchCurrentDirectory::No);

} // namespace lumaris::kernel

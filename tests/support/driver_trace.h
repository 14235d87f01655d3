// Reads back what the drivers' trace facility wrote, for tests.
#pragma once

#include "platform/kernel/types.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace lumaris::test {

/// The event number and the label of each record of a trace file; the label is empty where the record's
/// first item is no text.
std::vector<std::pair<u16, std::string>> tracedEvents(const std::filesystem::path& file);

/// The event number of each record and its items of bytes and text, in order; numbers and lists are
/// left out.
std::vector<std::pair<u16, std::vector<std::string>>> tracedBytes(const std::filesystem::path& file);

} // namespace lumaris::test

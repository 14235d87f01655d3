// The sheets that a simulated printer puts out: bilevel PBM files, or colour PPM files, in its `out/`
// directory, numbered in the order of printing. A sheet takes its name only when it is whole, so a reader
// never sees half of one.
#pragma once

#include "outside/imaging/raster/raster.h"

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace lumaris::devices {

/// Beside a sheet, the record that a print queue took it. Its number stays taken while the record lies
/// there, so that a record whose sheet is gone never speaks for a later sheet.
inline constexpr std::string_view kPrintedExtension = ".printed";

/// Under the next free number, which the file is given; nothing when it could not be written.
std::optional<std::filesystem::path> writeSheet(const std::filesystem::path& out,
                                                const imaging::Raster& sheet);
/// In the order of printing.
std::vector<std::filesystem::path> sheetsIn(const std::filesystem::path& out);
/// Nothing for a file that is no sheet.
std::optional<imaging::Raster> readSheet(const std::filesystem::path& file);

} // namespace lumaris::devices

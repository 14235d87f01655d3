/*
 * Keeps printed sheets as numbered PNM files in one directory. Writing looks for a free number,
 * puts the pels under a temporary name and then renames the file; listing sorts the names, and
 * reading turns such a file back into a raster. No counter is held in memory: the numbers follow
 * from the files that lie there.
 */
#include "outside/devices/sheets.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#include <unistd.h>

namespace lumaris::devices {
namespace {

namespace fs = std::filesystem;

/// Bilevel sheets are PBM files, colour ones PPM, red first.
constexpr std::string_view kBilevel = ".pbm";
constexpr std::string_view kColour = ".ppm";

// Leading zeros up to six digits let a sort by name follow the numbers: 2 becomes 000002, which
// sorts before 000010.
fs::path numbered(const fs::path& out, u32 number, std::string_view extension)
{
    char name[16];
    std::snprintf(name, sizeof name, "%06u", number);
    return out / (std::string{name} + std::string{extension});
}

// A sheet of either kind uses up the number, so a colour sheet does not share one with a bilevel
// sheet.
bool taken(const fs::path& out, u32 number)
{
    std::error_code failed;
    return fs::exists(numbered(out, number, kBilevel), failed) ||
           fs::exists(numbered(out, number, kColour), failed) ||
           fs::exists(numbered(out, number, kPrintedExtension), failed);
}

} // namespace

std::optional<fs::path> writeSheet(const fs::path& out, const imaging::Raster& sheet)
{
    const bool colour = sheet.shape.bitsPerPel == 24;
    u32 number = 1;
    while (taken(out, number))
        ++number;
    // The only dot leads this name, so it has no extension and sheetsIn() passes over it. It lies
    // in the same directory as the final name, so the rename moves no data.
    const fs::path part = out / (".sheet-" + std::to_string(getpid()));
    {
        // The block closes the stream, which flushes its last bytes, before the rename below gives
        // the sheet its name.
        std::ofstream file{part, std::ios::binary | std::ios::trunc};
        file << (colour ? "P6\n" : "P4\n") << sheet.shape.width << ' ' << sheet.shape.height << '\n';
        if (colour)
            file << "255\n";
        file.write(reinterpret_cast<const char*>(sheet.pels.data()),
                   static_cast<std::streamsize>(sheet.pels.size()));
        if (!file)
            return std::nullopt;
    }
    fs::path whole = numbered(out, number, colour ? kColour : kBilevel);
    std::error_code failed;
    fs::rename(part, whole, failed);
    if (failed)
        return std::nullopt;
    return whole;
}

std::vector<fs::path> sheetsIn(const fs::path& out)
{
    std::vector<fs::path> found;
    std::error_code missing;
    for (const auto& entry : fs::directory_iterator{out, missing})
        if (entry.path().extension() == kBilevel || entry.path().extension() == kColour)
            found.push_back(entry.path());
    std::sort(found.begin(), found.end());
    return found;
}

std::optional<imaging::Raster> readSheet(const fs::path& file)
{
    std::ifstream in{file, std::ios::binary};
    std::string magic;
    u32 width = 0;
    u32 height = 0;
    in >> magic >> width >> height;
    const bool colour = magic == "P6";
    u32 most = 0;
    if (colour)
        in >> most;
    // Exactly one byte of white space ends the header. Skipping more would eat pels whose bytes
    // happen to look like blanks.
    in.get();
    const imaging::RasterShape shape{width, height, static_cast<u16>(colour ? 24 : 1)};
    // The shape is checked before a raster of that size is made.
    if (!in || (magic != "P4" && !(colour && most == 255)) || !shape.isValid())
        return std::nullopt;
    imaging::Raster sheet = imaging::Raster::blank(shape);
    in.read(reinterpret_cast<char*>(sheet.pels.data()), static_cast<std::streamsize>(sheet.pels.size()));
    if (!in)
        return std::nullopt;
    return sheet;
}

} // namespace lumaris::devices

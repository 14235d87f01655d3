#include "outside/devices/sheets.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#include <unistd.h>

namespace lumaris::devices {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kExtension = ".pbm";

fs::path numbered(const fs::path& out, u32 number)
{
    char name[16];
    std::snprintf(name, sizeof name, "%06u", number);
    return out / (std::string{name} + std::string{kExtension});
}

} // namespace

bool writeSheet(const fs::path& out, const imaging::Raster& sheet)
{
    std::error_code failed;
    u32 number = 1;
    while (fs::exists(numbered(out, number), failed))
        ++number;
    const fs::path part = out / (".sheet-" + std::to_string(getpid()));
    {
        std::ofstream file{part, std::ios::binary | std::ios::trunc};
        file << "P4\n" << sheet.shape.width << ' ' << sheet.shape.height << '\n';
        file.write(reinterpret_cast<const char*>(sheet.pels.data()),
                   static_cast<std::streamsize>(sheet.pels.size()));
        if (!file)
            return false;
    }
    fs::rename(part, numbered(out, number), failed);
    return !failed;
}

std::vector<fs::path> sheetsIn(const fs::path& out)
{
    std::vector<fs::path> found;
    std::error_code missing;
    for (const auto& entry : fs::directory_iterator{out, missing})
        if (entry.path().extension() == kExtension)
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
    in.get();
    const imaging::RasterShape shape{width, height, 1};
    if (!in || magic != "P4" || !shape.isValid())
        return std::nullopt;
    imaging::Raster sheet = imaging::Raster::blank(shape);
    in.read(reinterpret_cast<char*>(sheet.pels.data()), static_cast<std::streamsize>(sheet.pels.size()));
    if (!in)
        return std::nullopt;
    return sheet;
}

} // namespace lumaris::devices

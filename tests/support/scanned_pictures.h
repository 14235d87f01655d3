// Pictures for the trays of the simulated scanners, and what a scan of them must give.
#pragma once

#include "outside/imaging/raster/codec.h"
#include "platform/kernel/machine.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace lumaris::test {

/// No two pels alike, and nothing the same turned or mirrored.
inline imaging::Raster colourPicture(u32 width, u32 height, u32 seed)
{
    auto raster = imaging::Raster::blank({width, height, 24});
    for (u32 y = 0; y < height; ++y)
        for (u32 x = 0; x < width; ++x)
            raster.setPel(
                x, y, ((x * 5 + seed) & 0xFF) << 16 | ((y * 6) & 0xFF) << 8 | ((x + y) % 7 == 0 ? 250 : 10));
    return raster;
}

/// Letter size at 200 dpi, with marks that differ from sheet to sheet and show any turn or mirror.
inline imaging::Raster markedSheet(u32 seed)
{
    auto raster = imaging::Raster::blank({1696, 2200, 1});
    for (u32 y = 100 + seed * 40; y < 900; ++y)
        for (u32 x = 50; x < 300 + seed * 200 + y / 4; ++x)
            if ((x / 9 + y / 5) % 4 != seed)
                raster.setPel(x, y, 1);
    return raster;
}

inline std::filesystem::path trayOf(std::string_view device)
{
    return std::filesystem::path{kernel::machineDirectory()} / "devices" / device / "tray";
}

/// A TIFF file with the picture's resolution: Group 4 for a bilevel picture, else uncompressed.
inline void putInTray(std::string_view device, const std::string& name, const imaging::Raster& raster,
                      double dpi)
{
    const Compression coding = raster.shape.bitsPerPel == 1 ? Compression::Group4 : Compression::None;
    const auto bytes = imaging::toTiffFile(std::span{&raster, 1}, coding, dpi);
    std::ofstream{trayOf(device) / name, std::ios::binary}.write(reinterpret_cast<const char*>(bytes.data()),
                                                                 static_cast<std::streamsize>(bytes.size()));
}

/// What a scan of the colour picture gives at `bits` over `pels` by `lines` from its row `top`, white
/// outside it: 24 bits red first, 8 bits the luminance, 1 bit with 1 for white, as the drivers give it.
inline std::vector<u8> scannedBytes(const imaging::Raster& raster, u16 bits, u32 pels, u32 lines, u32 top = 0)
{
    std::vector<u8> bytes;
    for (u32 y = top; y < top + lines; ++y) {
        u8 bilevel = 0;
        for (u32 x = 0; x < pels; ++x) {
            const u32 rgb = x < raster.shape.width && y < raster.shape.height ? raster.pel(x, y) : 0xFFFFFF;
            const u8 level =
                static_cast<u8>((77 * (rgb >> 16 & 0xFF) + 150 * (rgb >> 8 & 0xFF) + 29 * (rgb & 0xFF)) >> 8);
            if (bits == 24) {
                bytes.insert(bytes.end(),
                             {static_cast<u8>(rgb >> 16), static_cast<u8>(rgb >> 8), static_cast<u8>(rgb)});
            } else if (bits == 8) {
                bytes.push_back(level);
            } else {
                bilevel = static_cast<u8>(bilevel << 1 | (level >= 128 ? 1 : 0));
                if (x % 8 == 7 || x + 1 == pels) {
                    bytes.push_back(static_cast<u8>(bilevel << (7 - x % 8)));
                    bilevel = 0;
                }
            }
        }
    }
    return bytes;
}

} // namespace lumaris::test

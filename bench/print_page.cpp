// A letter page at 240 dpi in Group 4 through the page printer driver into its device's stand-in, which
// keeps its log but prints no sheet, against writing the same bytes to a file.
#include "bench/pair.h"
#include "drivers/page-printer/entries.h"
#include "drivers/page-printer/parameters.h"
#include "outside/imaging/raster/codec.h"
#include "platform/kernel/device.h"
#include "platform/window/queue.h"

#include <cstdio>
#include <fstream>

namespace lumaris::bench {
namespace {

constexpr const char* kModel = "ZEL6120-H01";
constexpr u32 kGroup4 = 0x10;
constexpr u32 kWidth = 2040;
constexpr u32 kHeight = 2640;

/// Lines of "text": runs of marks with gaps, as a typed letter has.
const std::vector<u8>& codedPage()
{
    static const std::vector<u8> coded = [] {
        imaging::Raster page = imaging::Raster::blank({kWidth, kHeight, 1});
        for (u32 y = 240; y < kHeight - 240; ++y)
            for (u32 x = 240; x < kWidth - 240; ++x)
                if (y % 48 < 30 && (x / 14 + y / 48) % 7 != 0 && (x * 31 + y * 17) % 5 != 0)
                    page.setPel(x, y, 1);
        return imaging::encode(page, Compression::Group4).value_or(std::vector<u8>{});
    }();
    return coded;
}

void printLumaris(benchmark::State& state)
{
    static const bool ready = [] {
        if (kernel::failed(kernel::setDevice("PRN", "PAGE-PRINTER-SIM", std::string{"PRN"} + " nosheets")))
            return false;
        return PrintInit() == 0;
    }();
    const win::AnchorBlock anchor;
    u32 handle = 0;
    std::vector<u8> record(printer::kParmSize);
    u32 flags = kGroup4;
    if (!ready || PrintOpen(kModel, 0, &handle) != 0 ||
        PrintSetParm(kModel, record.data(), 0, nullptr) != 0 ||
        PrintSetParm(kModel, record.data(), 3, &flags) != 0 || PrintSetState(handle, record.data()) != 0) {
        state.SkipWithError("the printer cannot be opened");
        return;
    }
    const std::vector<u8>& data = codedPage();
    const printer::PrintArea target{{0, 0}, {kWidth, kHeight}};
    for (auto _ : state)
        if (PrintImageData(handle, static_cast<u32>(data.size()), nullptr, &target, data.data(), kWidth,
                           kHeight) != 0 ||
            PrintEject(handle) != 0)
            state.SkipWithError("the page failed");
    (void)PrintClose(handle);
}

void printReference(benchmark::State& state)
{
    const std::vector<u8>& data = codedPage();
    // The page's records come to about a hundred bytes beside the image.
    std::vector<u8> stream(data.size() + 100, 0x1B);
    std::copy(data.begin(), data.end(), stream.begin() + 50);
    for (auto _ : state) {
        std::FILE* file = std::fopen("stream.prn", "wb");
        if (file == nullptr || std::fwrite(stream.data(), 1, stream.size(), file) != stream.size())
            state.SkipWithError("the file cannot be written");
        if (file != nullptr)
            std::fclose(file);
    }
}

const Pair printPair{"print_page", 3, printLumaris, printReference};

} // namespace
} // namespace lumaris::bench

/*
 * Times a letter page scanned from the simulator's tray and stored as a document, against coding
 * the same page as a Group 4 TIFF and syncing it to a file. Both sides draw on one generated
 * raster. The scan's TIFF is coded before its loop, while the reference codes it in every
 * iteration.
 */
#include "bench/pair.h"
#include "outside/capture/scan_batch.h"
#include "outside/capture/store.h"
#include "outside/imaging/raster/codec.h"
#include "platform/kernel/device.h"
#include "platform/kernel/machine.h"
#include "platform/window/queue.h"
#include "tests/support/documents.h"
#include "tests/support/isolation.h"

#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <unistd.h>

namespace lumaris::bench {
namespace {

namespace fs = std::filesystem;

constexpr u32 kDpi = 300;
constexpr imaging::RasterShape kLetter{2544, 3300, 1};

/// Lines of words, as a typed letter has them.
const imaging::Raster& letterPage()
{
    static const imaging::Raster page = [] {
        auto raster = imaging::Raster::blank(kLetter);
        // Rows go in groups of 36, the first 12 blank and the other 24 marked, with a 17-pel gap
        // at every sixth column that shifts from group to group. At y = 300, x = 252 the tests
        // give 1, 4 and 2, so the pel is set; at x = 250 the last gives 10 and it stays blank.
        for (u32 y = 300; y < 3000; ++y)
            for (u32 x = 250; x < 2300; ++x)
                if ((y / 12) % 3 != 0 && (x / 17 + y / 36) % 6 != 0 && (x * 7 + y * 3) % 11 < 6)
                    raster.setPel(x, y, 1);
        return raster;
    }();
    return page;
}

void scanLumaris(benchmark::State& state)
{
    test::startDocumentMachine();
    static const bool listed = kernel::setDevice("RICOH$", "PAGE-SCANNER-SIM") == kernel::Error::None;
    const fs::path tray = fs::path{kernel::machineDirectory()} / "devices" / "RICOH$" / "tray";
    fs::create_directories(tray);
    const auto picture = imaging::toTiffFile(std::span{&letterPage(), 1}, Compression::Group4, kDpi);
    const win::AnchorBlock anchor;
    const auto driver = capture::ScanDriver::load("QORN74");
    if (!listed || !driver) {
        state.SkipWithError("the page scanner cannot be had");
        return;
    }
    for (auto _ : state) {
        // Laying the sheet in the tray is kept out of the measured time. The temporary stream
        // closes at the end of its statement, so the file is complete before the scan starts.
        state.PauseTiming();
        std::ofstream{tray / "sheet.tif", std::ios::binary}.write(
            reinterpret_cast<const char*>(picture.data()), static_cast<std::streamsize>(picture.size()));
        state.ResumeTiming();
        const capture::BatchOutcome outcome =
            capture::scanBatch(*driver, {.device = "ZEL7402-1", .dpi = kDpi, .pageLimit = 1});
        if (outcome.code != 0 || outcome.pages.size() != 1 || capture::storePages(outcome.pages).object == 0)
            state.SkipWithError("the page was not stored");
    }
}

void scanReference(benchmark::State& state)
{
    const std::string path = test::scratchDirectory() + "/page.tif";
    for (auto _ : state) {
        const auto bytes = imaging::toTiffFile(std::span{&letterPage(), 1}, Compression::Group4, kDpi);
        const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // A short write counts as a failure, and the sync is part of the measured time.
        const bool written =
            file >= 0 && ::write(file, bytes.data(), bytes.size()) == std::ssize(bytes) && ::fsync(file) == 0;
        if (file >= 0)
            ::close(file);
        if (!written)
            state.SkipWithError("the file was not written");
    }
}

const Pair scanPage{"scan_page", 2, scanLumaris, scanReference};

} // namespace
} // namespace lumaris::bench

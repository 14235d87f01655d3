// The image adapter: a letter page decoded into a bitplane through the run time and the engine, against
// libtiff decoding the same strip into a buffer; and a sheet delivered by the adapter's scanner driver in
// 64 KB requests, against the engine's sampler making the same pels from the tray's picture.
#include "drivers/adapter/adapter.h"

#include "bench/pair.h"
#include "outside/capture/scan_driver.h"
#include "outside/devices/simulator.h"
#include "outside/image-adapter/setup.h"
#include "outside/imaging/raster/codec.h"
#include "platform/kernel/environment.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/memory.h"

#include <filesystem>
#include <fstream>

namespace lumaris::bench {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFiles = "C:\\ADAPTER";
// 1696 pels are 212 bytes a row, and 2200 lines at 200 dpi are 11 inches.
constexpr imaging::RasterShape kLetter{1696, 2200, 1};
constexpr imaging::RasterShape kSheet{1696, 2800, 1};
constexpr u32 kDpi = 200;
// A sheet is 212 * 2800 = 593,600 bytes, which takes nine full requests and a tenth of 3,776
// bytes.
constexpr u32 kRequest = 64 * 1024;
constexpr size_t kParmSize = 207;
constexpr u8 kThreshold = 128;

/// Lines of words, as a typed letter has them.
imaging::Raster letter(imaging::RasterShape shape)
{
    // Lines repeat every 36 rows, 12 of them blank. Every sixth 17-pel cell is a gap between
    // words, shifted by one cell from line to line, and the last test breaks the cells into
    // strokes. The margins stay white.
    auto raster = imaging::Raster::blank(shape);
    for (u32 y = 200; y + 200 < shape.height; ++y)
        for (u32 x = 160; x + 160 < shape.width; ++x)
            if ((y / 12) % 3 != 0 && (x / 17 + y / 36) % 6 != 0 && (x * 7 + y * 3) % 11 < 6)
                raster.setPel(x, y, 1);
    return raster;
}

// Encoded once and shared by both decoders, which therefore work on identical bytes; both fetch it
// before their timed loop.
const std::vector<u8>& codedLetter()
{
    static const std::vector<u8> coded = imaging::encode(letter(kLetter), Compression::Group4).value();
    return coded;
}

const std::vector<u8>& sheetFile()
{
    static const std::vector<u8> file = [] {
        const imaging::Raster sheet = letter(kSheet);
        return imaging::toTiffFile(std::span{&sheet, 1}, Compression::Group4, kDpi);
    }();
    return file;
}

fs::path trayFile()
{
    return devices::deviceDirectory(adapter::kCardName) / "tray" / "sheet.tif";
}

/// A machine with the adapter, started once in this process.
bool startAdapter()
{
    // The outcome is kept, so after a failure later calls return false without a new try.
    static const bool started = [] {
        kernel::attachToMachine();
        kernel::setMachineVariable(kernel::kDataPathVariable, std::string{kFiles} + "\\");
        // A result that tests true means that the installation failed.
        if (adapter::installAdapter({}, kFiles))
            return false;
        fs::create_directories(trayFile().parent_path());
        return true;
    }();
    return started;
}

void decodeLumaris(benchmark::State& state)
{
    if (!startAdapter() || DSSINIT() != 0) {
        state.SkipWithError("the adapter cannot be started");
        return;
    }
    u32 plane = 0;
    DSSALLOCATEPLANE(&plane, static_cast<u16>(kLetter.width), static_cast<u16>(kLetter.height), 1);
    adapter::DssDecodeRecord record;
    record.kind = 3;
    // Source and target have the same size, so the decode does not scale. Both measures fit in 16
    // bits.
    record.sourceWidth = record.targetWidth = static_cast<u16>(kLetter.width);
    record.sourceLines = record.targetLines = static_cast<u16>(kLetter.height);
    const std::vector<u8>& coded = codedLetter();
    // Every round decodes into the same plane, which is allocated before the loop and freed before
    // DSSFREE.
    for (auto _ : state)
        if (DSSDECODE(plane, coded.data(), static_cast<u32>(coded.size()), &record) != 0)
            state.SkipWithError("the page was not decoded");
    DSSFREEPLANE(plane);
    DSSFREE();
}

void decodeReference(benchmark::State& state)
{
    const std::vector<u8>& coded = codedLetter();
    for (auto _ : state) {
        auto raster = imaging::decode(coded, Compression::Group4, kLetter);
        if (!raster)
            state.SkipWithError("the page was not decoded");
        benchmark::DoNotOptimize(raster);
    }
}

// The stream is a temporary that closes at the end of the statement, so the file is written out
// when this returns. The tray's directory must exist, hence startAdapter comes first in both
// callers.
void putSheet()
{
    const std::vector<u8>& file = sheetFile();
    std::ofstream{trayFile(), std::ios::binary}.write(reinterpret_cast<const char*>(file.data()),
                                                      static_cast<std::streamsize>(file.size()));
}

void scanLumaris(benchmark::State& state)
{
    auto driver = capture::ScanDriver::load("QORNVXCS");
    if (!startAdapter() || !driver || driver->init() != 0) {
        state.SkipWithError("the adapter's scanner cannot be had");
        return;
    }
    std::vector<u8> parm(kParmSize);
    u32 handle = 0;
    // The block passed here is the one that setState takes below.
    driver->setParm("B&H2135", parm.data(), 0, nullptr);
    if (driver->open("B&H2135", 0, &handle) != 0 || driver->setState(handle, parm.data()) != 0) {
        state.SkipWithError("the adapter's scanner cannot be opened");
        driver->free();
        return;
    }
    std::vector<u8> buffer(kRequest);
    for (auto _ : state) {
        // Writing the sheet into the tray stays out of the time on both sides.
        state.PauseTiming();
        putSheet();
        state.ResumeTiming();
        u8* header = nullptr;
        u32 count = 0;
        driver->areaEject(handle, &header, nullptr, &count);
        // Owns the header segment until the end of the round; getData still needs the pointer
        // until then.
        const kernel::SegmentPtr<u8> owned{header};
        size_t total = 0;
        for (u32 answer = 0; answer == 0;) {
            // The count goes in as the room in the buffer and comes back as the bytes delivered,
            // so it is reset before each call. A nonzero answer ends the loop, but the bytes that
            // came with it are still added.
            count = kRequest;
            answer = driver->getData(handle, buffer.data(), &count, header);
            total += count;
        }
        if (total != kSheet.byteCount())
            state.SkipWithError("the sheet did not come whole");
    }
    driver->close(handle);
    driver->free();
}

void scanReference(benchmark::State& state)
{
    if (!startAdapter()) {
        state.SkipWithError("the machine cannot be had");
        return;
    }
    std::vector<u8> pels(kSheet.byteCount());
    std::vector<u8> levels(kSheet.width);
    for (auto _ : state) {
        state.PauseTiming();
        putSheet();
        state.ResumeTiming();
        const auto picture = devices::readPicture(trayFile());
        if (!picture) {
            state.SkipWithError("the sheet cannot be read");
            return;
        }
        const devices::Window window{kDpi, 0, 0};
        // The columns depend only on the picture's width-wise sampling, so they are worked out
        // once and serve all rows.
        const std::vector<u32> columns = devices::columnsOf(*picture, window, kSheet.width);
        // White is 1 and the loop only clears bits, so without this fill the black pels of the
        // last round would remain.
        std::fill(pels.begin(), pels.end(), u8{0xFF});
        for (u32 y = 0; y < kSheet.height; ++y) {
            devices::sampleRow(*picture, window, columns, y, levels);
            u8* row = pels.data() + y * kSheet.rowBytes();
            for (u32 x = 0; x < kSheet.width; ++x)
                if (levels[x] < kThreshold)
                    row[x / 8] = static_cast<u8>(row[x / 8] & ~(0x80 >> (x % 8)));
        }
        // Removing the sheet counts in the time, unlike writing it.
        std::filesystem::remove(trayFile());
        benchmark::DoNotOptimize(pels.data());
    }
}

const Pair adapterDecode{"adapter_decode", 1.5, decodeLumaris, decodeReference};
const Pair adapterScan{"adapter_scan", 1.5, scanLumaris, scanReference};

} // namespace
} // namespace lumaris::bench

// One grey page from SANE's test device: SCAN reads it through the page scanner's driver and the simulator's
// SANE source and stores it as a document, with the settings kept for the scanner as the desktop's dialog
// keeps them; the reference is SANE's own scanning program writing the same page to a file and syncing it.
#include "bench/pair.h"
#include "outside/capture/kept_settings.h"
#include "outside/capture/scan_driver.h"
#include "platform/kernel/device.h"
#include "platform/kernel/machine.h"
#include "platform/window/queue.h"
#include "tests/support/documents.h"
#include "tests/support/helper_process.h"
#include "tests/support/isolation.h"
#include "tests/support/office.h"
#include "tests/support/sane_config.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <unistd.h>

namespace lumaris::bench {
namespace {

namespace fs = std::filesystem;

constexpr u32 kDpi = 300;
constexpr const char* kName = "ZEL7402-1";
/// 200 mm at 300 dpi, the test device's largest frame; the width in whole bytes.
constexpr u16 kFrameWidth = 2360;
constexpr u16 kFrameHeight = 2362;
constexpr u16 kGrey = 8;

/// The driver's record for a grey page of the whole frame at 300 dpi, made through its own calls as its
/// dialog's OK would leave it. The driver keeps the window's pels when the resolution changes, so the
/// window is made small first.
std::vector<u8> greyFrameRecord()
{
    const win::AnchorBlock anchor;
    const auto driver = capture::ScanDriver::load("QORN74");
    u16 size = 0;
    if (!driver || driver->init() != 0)
        return {};
    std::vector<u8> record;
    if (driver->queryInfo(kName, 0, &size) == 0) {
        record.assign(size, 0);
        u16 bits = kGrey;
        std::array<u16, 4> small{0, 0, 400, 400};
        std::array<u16, 4> frame{0, 0, kFrameWidth, kFrameHeight};
        std::array<u8, 18> ratio{};
        const u32 fields[4] = {kDpi, 1, kDpi, 1};
        std::memcpy(ratio.data(), fields, sizeof fields);
        const bool set = driver->setParm(kName, record.data(), 0, nullptr) == 0 &&
                         driver->setParm(kName, record.data(), 2, &bits) == 0 &&
                         driver->setParm(kName, record.data(), 3, small.data()) == 0 &&
                         driver->setParm(kName, record.data(), 1, ratio.data()) == 0 &&
                         driver->setParm(kName, record.data(), 3, frame.data()) == 0;
        if (!set)
            record.clear();
    }
    driver->free();
    return record;
}

void scanLumaris(benchmark::State& state)
{
    test::startDocumentMachine();
    // SCAN files the document as an item of an office, which it logs on to itself.
    [[maybe_unused]] static const bool furnished = [] {
        test::createFolderDatabase();
        test::furnishOffice();
        test::callOim(OIMLOGOFF);
        return true;
    }();
    test::configureSane();
    setenv("SANE_CONFIG_DIR", test::saneConfigDirectory().c_str(), 1);
    const fs::path directory = fs::path{kernel::machineDirectory()} / "devices" / "RICOH$";
    fs::create_directories(directory);
    std::ofstream{directory / "sane"} << "test\n";
    if (kernel::setDevice("RICOH$", "PAGE-SCANNER-SIM") != kernel::Error::None) {
        state.SkipWithError("the page scanner cannot be had");
        return;
    }
    const std::vector<u8> record = greyFrameRecord();
    if (record.empty() || !capture::keepSettings(kName, 0, record)) {
        state.SkipWithError("the grey settings cannot be kept");
        return;
    }
    const kernel::Arguments arguments{kName, "1", "--kept"};
    for (auto _ : state)
        if (const int exit = test::Process::program("SCAN", arguments).wait(); exit != 0)
            state.SkipWithError(("the page was not stored: " + std::to_string(exit)).c_str());
}

void scanReference(benchmark::State& state)
{
    test::configureSane();
    const std::string path = test::scratchDirectory() + "/page.tif";
    const kernel::Arguments arguments{"-d", "test", "--mode", "Gray", "--resolution",  std::to_string(kDpi),
                                      "-x", "200",  "-y",     "200",  "--format=tiff", "-o",
                                      path};
    setenv("SANE_CONFIG_DIR", test::saneConfigDirectory().c_str(), 1);
    for (auto _ : state) {
        bool written = test::Process::program("scanimage", arguments).wait() == 0;
        const int file = ::open(path.c_str(), O_WRONLY);
        written = written && file >= 0 && ::fsync(file) == 0;
        if (file >= 0)
            ::close(file);
        if (!written)
            state.SkipWithError("scanimage did not write the page");
    }
}

const Pair saneScan{"sane_scan", 2, scanLumaris, scanReference};

} // namespace
} // namespace lumaris::bench

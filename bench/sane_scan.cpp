// One grey page from SANE's test device: the page scanner's driver reads it through the simulator's SANE
// source and the capture library stores it, in a program of its own as SCAN would; the reference is SANE's
// own scanning program writing the same page to a file and syncing it.
#include "bench/pair.h"
#include "platform/kernel/device.h"
#include "platform/kernel/machine.h"
#include "tests/support/documents.h"
#include "tests/support/helper_process.h"
#include "tests/support/isolation.h"
#include "tests/support/sane_config.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <unistd.h>

namespace lumaris::bench {
namespace {

namespace fs = std::filesystem;

constexpr u32 kDpi = 300;
/// Scans and stores the page in a process of its own; see sane_scan_host.cpp.
constexpr const char* kHost = "lumaris-bench-sane-scan";

void scanLumaris(benchmark::State& state)
{
    test::startDocumentMachine();
    test::configureSane();
    setenv("SANE_CONFIG_DIR", test::saneConfigDirectory().c_str(), 1);
    const fs::path directory = fs::path{kernel::machineDirectory()} / "devices" / "RICOH$";
    fs::create_directories(directory);
    std::ofstream{directory / "sane"} << "test\n";
    if (kernel::setDevice("RICOH$", "PAGE-SCANNER-SIM") != kernel::Error::None) {
        state.SkipWithError("the page scanner cannot be had");
        return;
    }
    for (auto _ : state)
        if (const int exit = test::Process::program(kHost).wait(); exit != 0)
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

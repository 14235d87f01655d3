// SCAN: scans a batch from a scanner into one document of a workbasket, or into picture files.
//
//     SCAN DEVICE [PAGES] [--settings | --kept[=USER]] [-DCLASS] [-ANAME=VALUE]... [-WWORKBASKET]
//     SCAN DEVICE [PAGES] [--settings | --kept[=USER]] FILE...
//
// --kept scans with the settings that the user accepted last for the device in the desktop's settings
// dialog (user 0's, which serve everybody, by default or when the user has none of his own).
// It prints the document's handle and its workbasket, or the driver's last-error text, and exits
// non-zero on a failure. Nothing is stored unless the whole batch was scanned.
#include "outside/capture/kept_settings.h"
#include "outside/capture/scan_batch.h"
#include "outside/capture/store.h"
#include "outside/imaging/raster/codec.h"
#include "platform/kernel/process.h"
#include "platform/window/frame.h"
#include "platform/window/queue.h"
#include "platform/window/system.h"

#include <fstream>
#include <iostream>

namespace lumaris::capture {
namespace {

constexpr int kUsageExit = 2;
constexpr int kScanExit = 1;
/// The frame that owns the driver's dialog: a title and a close button, and no menu bar that would stand
/// empty.
constexpr u32 kOwnerFrame = win::frame::kTitleBar | win::frame::kSystemMenu | win::frame::kBorder;

struct Command {
    std::string device;
    u32 pages = 0;
    bool settings = false;
    std::optional<u16> keptFor; ///< the user whose kept settings the batch uses
    Filing filing;
    std::vector<std::string> files;
};

std::optional<Command> parse(const kernel::Arguments& arguments)
{
    Command command;
    for (const std::string& argument : arguments) {
        if (argument == "--settings") {
            command.settings = true;
        } else if (argument == "--kept") {
            command.keptFor = 0;
        } else if (argument.starts_with("--kept=")) {
            const std::string user = argument.substr(7);
            if (user.empty() || user.size() > 5 ||
                user.find_first_not_of("0123456789") != std::string::npos || std::stoul(user) > 0xFFFF)
                return std::nullopt;
            command.keptFor = static_cast<u16>(std::stoul(user));
        } else if (argument.size() > 1 && argument[0] == '-') {
            const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(argument[1])));
            const std::string value = argument.substr(2);
            if (letter == 'D') {
                command.filing.indexClass = value;
            } else if (letter == 'W') {
                command.filing.workbasket = value;
            } else if (letter == 'A') {
                const size_t equals = value.find('=');
                command.filing.values.emplace_back(
                    value.substr(0, equals), equals == std::string::npos ? "" : value.substr(equals + 1));
            } else {
                return std::nullopt;
            }
        } else if (command.device.empty()) {
            command.device = argument;
        } else if (command.pages == 0 && command.files.empty() && !argument.empty() &&
                   argument.find_first_not_of("0123456789") == std::string::npos) {
            command.pages = static_cast<u32>(std::stoul(argument));
        } else {
            command.files.push_back(argument);
        }
    }
    if (command.device.empty() || (command.settings && command.keptFor))
        return std::nullopt;
    return command;
}

/// The page's pels, white as 0, for a picture file.
std::optional<imaging::Raster> pelsOf(const ScannedPage& page)
{
    const imaging::RasterShape shape{page.width, page.lines, page.bits};
    if (page.compression == 3) {
        if (page.data.size() < shape.byteCount())
            return std::nullopt;
        imaging::Raster raster{
            shape, {page.data.begin(), page.data.begin() + static_cast<ptrdiff_t>(shape.byteCount())}, {}};
        if (page.bits == 1)
            for (u8& byte : raster.pels)
                byte = static_cast<u8>(~byte);
        else if (page.bits <= 8)
            for (u32 value = 0; value < shape.tableEntries(); ++value)
                raster.table.push_back(
                    imaging::Colour::grey(page.table.size() > value * 3 ? page.table[value * 3] : 0));
        return raster;
    }
    const Compression compression = page.compression == 128   ? Compression::Group3OneDimensional
                                    : page.compression == 129 ? Compression::Group3TwoDimensional
                                                              : Compression::Group4;
    return imaging::decode(page.data, compression, shape);
}

int writeFiles(const Command& command, const std::vector<ScannedPage>& pages)
{
    for (size_t i = 0; i < pages.size() && i < command.files.size(); ++i) {
        const auto pels = pelsOf(pages[i]);
        if (!pels) {
            std::cerr << "SCAN: page " << i + 1 << " cannot be read.\n";
            return kScanExit;
        }
        const bool bilevel = pels->shape.bitsPerPel == 1;
        const auto bytes = imaging::toTiffFile(
            std::span{&*pels, 1}, bilevel ? Compression::Group4 : Compression::None, pages[i].dpi);
        std::ofstream file{command.files[i], std::ios::binary};
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!file) {
            std::cerr << "SCAN: " << command.files[i] << " cannot be written.\n";
            return kScanExit;
        }
        std::cout << command.files[i] << '\n';
    }
    return 0;
}

/// The driver's dialog, owned by a frame of SCAN's own, fills the record that the batch uses. Nothing when
/// the user accepted, else the exit code.
std::optional<int> askSettings(const ScanDriver& driver, const std::string& device, BatchRequest& request)
{
    // Nobody could answer a dialog there, and the scan would wait for good.
    if (win::isUnattended() || !win::hasDisplay()) {
        std::cerr << "SCAN: the settings could not be shown: there is no display.\n";
        return kScanExit;
    }
    constexpr win::Size kFrameSize{360, 120};
    const std::string title = "SCAN " + device;
    const win::Frame frame = win::createFrame({.flags = kOwnerFrame, .title = title});
    const win::Size screen = win::Window{win::kDesktop}.size();
    frame.place({(screen.width - kFrameSize.width) / 2, (screen.height - kFrameSize.height) / 3,
                 kFrameSize.width, kFrameSize.height});
    frame.activate();
    u16 size = 0;
    driver.init();
    std::optional<int> refused;
    u32 answer = driver.queryInfo(device.c_str(), 0, &size);
    if (answer == 0) {
        request.settings.assign(size, 0);
        answer = driver.parmsDlg(device.c_str(), request.settings.data());
    }
    if (answer == toNumber(drivers::ScanCode::DialogCancelled)) {
        std::cerr << "SCAN: the settings were cancelled, so nothing was scanned.\n";
        refused = kScanExit;
    } else if (answer != 0 && answer != toNumber(drivers::ScanCode::SavedAs)) {
        char text[512] = {};
        driver.lastError(text, sizeof text);
        std::cerr << "SCAN: " << (text[0] != '\0' ? text : "the settings were not accepted.") << '\n';
        refused = kScanExit;
    }
    driver.free();
    frame.destroy();
    return refused;
}

/// The record kept for the user and the device, if it is one of this driver's. Nothing when it is, else
/// the exit code.
std::optional<int> useKept(const ScanDriver& driver, const std::string& device, u16 user,
                           BatchRequest& request)
{
    request.settings = keptSettings(device, user);
    if (request.settings.empty()) {
        std::cerr << "SCAN: no settings are kept for " << device
                  << "; choose them in the desktop's settings "
                     "dialog, or use --settings.\n";
        return kScanExit;
    }
    u16 size = 0;
    const bool started = driver.init() == 0;
    const bool fits =
        started && driver.queryInfo(device.c_str(), 0, &size) == 0 && size == request.settings.size();
    if (started)
        driver.free();
    if (!fits) {
        std::cerr << "SCAN: the settings kept for " << device
                  << " are not this scanner's; choose them again.\n";
        return kScanExit;
    }
    return std::nullopt;
}

int run(const kernel::Arguments& arguments)
{
    const auto command = parse(arguments);
    if (!command) {
        std::cerr
            << "Usage: SCAN DEVICE [PAGES] [--settings | --kept[=USER]] [-DCLASS] [-ANAME=VALUE]... "
               "[-WWORKBASKET]\n"
               "       SCAN DEVICE [PAGES] [--settings | --kept[=USER]] FILE...\n"
               "  --settings     choose the settings in the scanner's dialog first\n"
               "  --kept[=USER]  use the settings that USER (a user number; 0, everybody's, by default)\n"
               "                 accepted last for the scanner on the desktop\n";
        return kUsageExit;
    }
    const std::string_view module = scannerModule(command->device);
    if (module.empty()) {
        std::cerr << "SCAN: no scanner driver serves " << command->device << ".\n";
        return kUsageExit;
    }
    const win::AnchorBlock anchor;
    const auto driver = ScanDriver::load(module);
    if (!driver) {
        std::cerr << "SCAN: the driver " << module << " cannot be loaded.\n";
        return kScanExit;
    }
    BatchRequest request{.device = command->device,
                         .pageLimit = command->files.empty() ? command->pages
                                                             : static_cast<u32>(command->files.size())};
    if (command->settings)
        if (const auto refused = askSettings(*driver, command->device, request))
            return *refused;
    if (command->keptFor)
        if (const auto refused = useKept(*driver, command->device, *command->keptFor, request))
            return *refused;
    const BatchOutcome outcome = scanBatch(*driver, request);
    if (outcome.code != 0) {
        std::cerr << "SCAN: " << (outcome.error.empty() ? "the scanner failed" : outcome.error) << " (0x"
                  << std::hex << outcome.code << ")\n";
        return kScanExit;
    }
    if (outcome.pages.empty()) {
        std::cerr << "SCAN: there was nothing to scan.\n";
        return kScanExit;
    }
    if (!command->files.empty())
        return writeFiles(*command, outcome.pages);
    const Stored stored = storeDocument(outcome.pages, command->filing);
    if (stored.object == 0) {
        std::cerr << "SCAN: " << stored.failure << '\n';
        return kScanExit;
    }
    std::cout << stored.object << ' ' << stored.workbasket << '\n';
    return 0;
}

} // namespace
} // namespace lumaris::capture

int main(int argc, char** argv)
{
    lumaris::kernel::runMain(argc, argv, lumaris::capture::run);
}

// PRINT: prints a stored document's pages, or a TIFF file's, on a printer.
//
//     PRINT DEVICE [--settings] HANDLE
//     PRINT DEVICE [--settings] -DCLASS [-ANAME=VALUE]...
//     PRINT DEVICE [--settings] FILE.tif
//     PRINT --adapter [--show] HANDLE | -DCLASS [-ANAME=VALUE]... | FILE.tif
//
// By class and values it prints the first document that has them all. With --adapter the printer is the one
// on the image adapter's port, which takes no settings, and which also draws pages of presentation text;
// --show shows the first page on the adapter's display instead of printing.
// It prints how many pages it printed, or the driver's last-error text, and exits non-zero on a failure.
#include "access/class_object.h"
#include "access/page_record.h"
#include "base/environment/block.h"
#include "codeddata/exits/lookups.h"
#include "outside/capture/adapter_print.h"
#include "outside/capture/print_pages.h"
#include "outside/capture/stored_pages.h"
#include "outside/devices/simulator.h"
#include "outside/imaging/image.h"
#include "outside/item-manager/criteria.h"
#include "outside/item-manager/item_manager.h"
#include "outside/item-manager/reply.h"
#include "outside/item-manager/settings.h"
#include "platform/kernel/process.h"
#include "platform/kernel/scope.h"
#include "platform/window/frame.h"
#include "platform/window/queue.h"

#include <iostream>
#include <variant>

namespace lumaris::capture {
namespace {

constexpr int kUsageExit = 2;
constexpr int kPrintExit = 1;
/// The frame that owns the driver's dialog: a title and a close button, and no menu bar that would stand
/// empty.
constexpr u32 kOwnerFrame = win::frame::kTitleBar | win::frame::kSystemMenu | win::frame::kBorder;

struct Command {
    std::string device;
    bool settings = false;
    bool adapter = false;
    bool show = false;
    std::string source;
    std::string indexClass;
    std::vector<std::pair<std::string, std::string>> values;
};

std::optional<Command> parse(const kernel::Arguments& arguments)
{
    Command command;
    for (const std::string& argument : arguments) {
        const char letter =
            argument.size() > 1 && argument[0] == '-' ? static_cast<char>(std::toupper(argument[1])) : '\0';
        if (argument == "--settings") {
            command.settings = true;
        } else if (argument == "--adapter" && command.device.empty()) {
            command.adapter = true;
        } else if (argument == "--show" && command.adapter) {
            command.show = true;
        } else if (letter == 'D') {
            command.indexClass = argument.substr(2);
        } else if (letter == 'A') {
            const std::string value = argument.substr(2);
            const size_t equals = value.find('=');
            if (equals == std::string::npos)
                return std::nullopt;
            command.values.emplace_back(value.substr(0, equals), value.substr(equals + 1));
        } else if (command.device.empty() && !command.adapter)
            command.device = argument;
        else if (command.source.empty())
            command.source = argument;
        else
            return std::nullopt;
    }
    if (command.device.empty() != command.adapter || (command.adapter && command.settings) ||
        command.source.empty() == command.indexClass.empty() ||
        (command.indexClass.empty() && !command.values.empty()))
        return std::nullopt;
    return command;
}

std::variant<std::vector<PrintPage>, std::string> filePages(const std::string& file)
{
    const auto picture = devices::readPicture(file);
    if (!picture)
        return file + " is no picture that can be read";
    imaging::Raster pels{{picture->width, picture->height, 8}, picture->luminance, {}};
    for (u32 level = 0; level < pels.shape.tableEntries(); ++level)
        pels.table.push_back(imaging::Colour::grey(static_cast<u8>(level)));
    return std::vector<PrintPage>{{std::move(pels), picture->dpi}};
}

int run(const kernel::Arguments& arguments)
{
    const auto command = parse(arguments);
    if (!command) {
        std::cerr << "Usage: PRINT DEVICE [--settings] HANDLE\n"
                     "       PRINT DEVICE [--settings] -DCLASS [-ANAME=VALUE]...\n"
                     "       PRINT DEVICE [--settings] FILE.tif\n"
                     "       PRINT --adapter [--show] HANDLE | -DCLASS [-ANAME=VALUE]... | FILE.tif\n";
        return kUsageExit;
    }
    const std::string_view module = command->adapter ? std::string_view{} : printerModule(command->device);
    if (!command->adapter && module.empty()) {
        std::cerr << "PRINT: no printer driver serves " << command->device << ".\n";
        return kUsageExit;
    }
    std::optional<HOBJ> object = handleOf(command->source);
    if (!command->indexClass.empty()) {
        auto found = documentWith(command->indexClass, command->values);
        if (const auto* failure = std::get_if<std::string>(&found)) {
            std::cerr << "PRINT: " << *failure << ".\n";
            return kPrintExit;
        }
        object = std::get<HOBJ>(found);
    }
    auto read = object ? storedPages(*object, {}, command->adapter) : filePages(command->source);
    if (const auto* failure = std::get_if<std::string>(&read)) {
        std::cerr << "PRINT: " << *failure << ".\n";
        return kPrintExit;
    }
    const auto& pages = std::get<std::vector<PrintPage>>(read);
    if (command->show) {
        if (pages.empty()) {
            std::cerr << "PRINT: there is no page to show.\n";
            return kPrintExit;
        }
        if (const std::string failure = showOnAdapter(pages.front()); !failure.empty()) {
            std::cerr << "PRINT: " << failure << ".\n";
            return kPrintExit;
        }
        std::cout << "The first page was shown on the image adapter's display\n";
        return 0;
    }
    if (command->adapter) {
        if (const std::string failure = printOnAdapter(pages); !failure.empty()) {
            std::cerr << "PRINT: " << failure << ".\n";
            return kPrintExit;
        }
        std::cout << pages.size() << (pages.size() == 1 ? " page" : " pages")
                  << " printed on the image adapter\n";
        return 0;
    }
    const win::AnchorBlock anchor;
    const win::MessageQueue queue;
    // The driver's dialog needs an active window to own it.
    win::Frame owner;
    if (command->settings) {
        // Where SCAN puts its own, so that the dialog does not open far from the frame that owns it.
        constexpr win::Size kFrameSize{360, 120};
        const win::Size screen = win::Window{win::kDesktop}.size();
        owner = win::createFrame({.flags = kOwnerFrame, .title = "PRINT"});
        owner.place({(screen.width - kFrameSize.width) / 2, (screen.height - kFrameSize.height) / 3,
                     kFrameSize.width, kFrameSize.height});
        owner.activate();
    }
    const auto driver = PrintDriver::load(module);
    if (!driver) {
        std::cerr << "PRINT: the driver " << module << " cannot be loaded.\n";
        return kPrintExit;
    }
    const std::string failure =
        printPages(*driver, {.device = command->device, .settings = command->settings}, pages);
    if (owner)
        owner.destroy();
    if (!failure.empty()) {
        std::cerr << "PRINT: " << failure << '\n';
        return kPrintExit;
    }
    std::cout << pages.size() << (pages.size() == 1 ? " page" : " pages") << " printed on " << command->device
              << '\n';
    return 0;
}

} // namespace
} // namespace lumaris::capture

int main(int argc, char** argv)
{
    lumaris::kernel::runMain(argc, argv, lumaris::capture::run);
}

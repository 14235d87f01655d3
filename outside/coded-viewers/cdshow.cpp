// CDSHOW PATH: a stand-in for a coded-data class's program. It shows a text file, or a directory's tree with
// each member's size and date, in a window until that is closed; without a display it writes the same on
// standard output and ends.
#include "platform/kernel/directory.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/file.h"
#include "platform/kernel/process.h"
#include "platform/kernel/text.h"
#include "platform/window/controls.h"
#include "platform/window/frame.h"
#include "platform/window/queue.h"
#include "platform/window/system.h"

#include <iostream>

namespace {

using namespace lumaris;

/// Every member below the directory, a line each: its name relative to the top, its size and its date.
void listTree(const std::string& directory, const std::string& prefix, std::string& text)
{
    auto search = kernel::FileSearch::begin(kernel::joinPath(directory, "*"), kernel::kAttributeDirectory |
                                                                                  kernel::kAttributeHidden |
                                                                                  kernel::kAttributeSystem);
    if (!search)
        return;
    for (auto entry = search->next(); entry; entry = search->next()) {
        if (entry->name == "." || entry->name == "..")
            continue;
        const kernel::DateTime& date = entry->status.modified;
        const std::string name = prefix + entry->name;
        text += formatText("%-40s %10llu  %04u-%02u-%02u %02u:%02u\n", name.c_str(),
                           static_cast<unsigned long long>(entry->status.size), date.year, date.month,
                           date.day, date.hour, date.minute);
        if (entry->status.isDirectory())
            listTree(kernel::joinPath(directory, entry->name), name + "\\", text);
    }
}

/// A text file ends at its first end-of-file mark: the system's converters close their texts with one.
std::string textOfFile(const std::string& path)
{
    constexpr char kEndOfText = 0x1A;
    std::string text = kernel::readWholeFile(path).valueOr({});
    if (const size_t end = text.find(kEndOfText); end != std::string::npos)
        text.resize(end);
    return text;
}

int run(const kernel::Arguments& arguments)
{
    if (arguments.size() != 1) {
        std::cerr << "CDSHOW: give the file or directory to show\n";
        return 1;
    }
    const std::string& path = arguments[0];
    const auto status = kernel::fileStatus(path);
    if (!status) {
        std::cerr << "CDSHOW: " << path << ": " << kernel::describe(status.error()) << '\n';
        return 1;
    }
    std::string text;
    if (status->isDirectory())
        listTree(path, {}, text);
    else
        text = textOfFile(path);
    if (!win::hasDisplay()) {
        std::cout << text << std::flush;
        return 0;
    }
    const win::MessageQueue queue;
    const win::Frame frame = win::createFrame({.title = "CDSHOW - " + path});
    if (!frame)
        return 1;
    const win::MultiLineField field = win::createControl<win::MultiLineField>(
        {.parent = frame,
         .id = win::frame::kClientId,
         .text = text,
         .style = win::style::kVisible | win::MultiLineField::kFixedPitch});
    field.setReadOnly();
    frame.place(
        win::Placement{win::place::kMove | win::place::kSize | win::place::kShow | win::place::kActivate,
                       {80, 80, 640, 420}});
    win::runMessageLoop();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    kernel::runMain(argc, argv, run);
}

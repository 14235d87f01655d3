// WPHOTKEY key filter pattern command: installs the word processor's hot key through LM2WP, shows a small
// window that names it, and removes it when the window is closed or the program is asked to end. It says
// on standard output whether the key is installed, so that whoever started it knows when to press it.
#include "codeddata/hotkeys/hotkeys.h"
#include "platform/kernel/process.h"
#include "platform/window/frame.h"
#include "platform/window/queue.h"
#include "platform/window/system.h"

#include <cstring>
#include <iostream>

namespace {

using namespace lumaris;

constexpr size_t kLongestText = 64;
constexpr u32 kAnchorBlock = 1;

/// Each text cut to fit its field, with its NUL.
void put(u8* field, const std::string& text)
{
    std::memcpy(field, text.data(), std::min(text.size(), kLongestText));
}

int run(const kernel::Arguments& arguments)
{
    if (arguments.size() != 4) {
        std::cerr << "WPHOTKEY: give the key, the filter, the window pattern and the command\n";
        return 1;
    }
    const win::MessageQueue queue;
    u8 parameters[coded::kHotKeyParameterSize] = {};
    put(parameters, arguments[2]);
    put(parameters + coded::kHotKeyTextSize, arguments[3]);
    const std::string filter = arguments[1].substr(0, kLongestText);
    const std::string key = arguments[0].substr(0, kLongestText);
    if (coded::INSTALLHOTKEY(kAnchorBlock, filter.c_str(), key.c_str(), parameters) == 0) {
        std::cout << key << " not installed" << std::endl;
        return 1;
    }
    kernel::addExitRoutine([] { coded::REMOVEHOTKEY(0); });
    std::cout << key << " installed" << std::endl;
    // Without a display the key works all the same, until the program is asked to end.
    const win::Frame frame = win::hasDisplay() ? win::createFrame({.title = "Hot key " + key}) : win::Frame{};
    if (frame)
        frame.place(
            win::Placement{win::place::kMove | win::place::kSize | win::place::kShow, {40, 40, 240, 60}});
    win::runMessageLoop();
    coded::REMOVEHOTKEY(0);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    kernel::runMain(argc, argv, run);
}

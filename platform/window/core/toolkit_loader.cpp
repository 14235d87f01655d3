// The toolkit is a module of its own, so that a program without windows never loads it.
#include "platform/kernel/module.h"
#include "platform/window/core/core.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace lumaris::win {

using namespace core;

namespace {

constexpr std::string_view kToolkitModule = "lumaris-window-qt";

std::atomic<Toolkit*> loaded = nullptr;
std::atomic<bool> offScreen = false;

std::string_view hostVariable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

Toolkit* load()
{
    const auto module = kernel::Module::load(kToolkitModule);
    if (!module)
        return nullptr;
    const auto start = module->entry<decltype(StartToolkit)>("StartToolkit");
    Toolkit* kit = start ? (*start)(offScreen || isUnattended()) : nullptr;
    if (kit)
        Tree{}.find(kDesktop)->rect = Rect::at({}, kit->theme().screen);
    loaded = kit;
    return kit;
}

} // namespace

Toolkit* core::toolkit()
{
    static Toolkit* const kit = load();
    return kit;
}

Toolkit* core::loadedToolkit()
{
    return loaded;
}

const Theme& core::theme()
{
    static constexpr Theme kNone;
    return toolkit() ? toolkit()->theme() : kNone;
}

void core::preferOffScreen()
{
    offScreen = true;
}

bool isUnattended()
{
    return hostVariable(kUnattendedVariable) == "1";
}

bool core::mayHaveDisplay()
{
    return offScreen || isUnattended() || !hostVariable("DISPLAY").empty() ||
           !hostVariable("WAYLAND_DISPLAY").empty() || !hostVariable("QT_QPA_PLATFORM").empty();
}

bool hasDisplay()
{
    return mayHaveDisplay() && theme().hasDisplay;
}

bool core::requireDisplay()
{
    if (hasDisplay())
        return true;
    static std::atomic<bool> told = false;
    if (!told.exchange(true)) {
        std::fputs(
            mayHaveDisplay() && !toolkit()
                ? "Lumaris cannot open a window: Qt 6 could not be loaded. Install the Qt 6 Widgets "
                  "packages.\n"
                : "Lumaris cannot open a window: there is no display. Start it from a graphical session.\n",
            stderr);
    }
    setLastError(Error::NoDisplay);
    return false;
}

} // namespace lumaris::win

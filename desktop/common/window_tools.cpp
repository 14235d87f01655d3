#include "desktop/common/window_tools.h"

namespace lumaris {

ScopedHelp::ScopedHelp(win::Window window, ErrorChain* chain)
    : window_(window), earlier_(win::HelpInstance::detach(window)), attached_(LibHelpAttach(window, chain))
{}

ScopedHelp::~ScopedHelp()
{
    if (attached_)
        LibHelpDetach(window_, nullptr);
    if (earlier_)
        earlier_.attach(window_);
}

bool showHelp(win::Window window, win::ResourceId panel)
{
    return win::HelpInstance::of(window).showPanel(panel);
}

int runDesktopDialog(win::ResourceId id, win::WindowProc procedure, win::Window owner, win::Param data)
{
    const win::Dialog dialog = win::loadDialog(
        {.resources = &desktopResources(), .id = id, .procedure = procedure, .owner = owner, .data = data});
    if (!dialog)
        return win::kDialogFailed;

    win::setPointerShape(win::PointerShape::Arrow);
    const int result = dialog.run();
    dialog.destroy();
    LibCountWaitPointer(0);
    return result;
}

std::vector<win::Frame> framesWithClient(std::string_view clientClass, win::Window parent)
{
    std::vector<win::Frame> frames;
    for (const win::Window child : parent.children()) {
        const win::Frame frame{child};
        if (frame.client().className() == clientClass)
            frames.push_back(frame);
    }
    return frames;
}

void bringForward(win::Window frame)
{
    if (win::Frame{frame}.isMinimized())
        frame.place(win::Placement{win::place::kRestore | win::place::kShow});
    if (frame.isVisible())
        frame.activate();
}

win::Rect cascadeRect(win::Size area, unsigned index)
{
    constexpr unsigned kSteps = 6;
    const int offset =
        static_cast<int>(index % kSteps) * (win::metric::kTitleBarHeight + win::metric::kSizingBorder);
    const win::Size size{area.width / 3 * 2, area.height / 3 * 2};
    return win::Rect::at({offset, area.height - offset - size.height}, size);
}

} // namespace lumaris

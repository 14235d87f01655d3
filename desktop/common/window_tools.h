// What the desktop's windows have in common: the wait pointer, help, dialogs, and finding and placing
// frames. Any thread may call.
#pragma once

#include "outside/desktop-common/resources.h"
#include "outside/desktop-common/window_calls.h"
#include "platform/window/dialog.h"
#include "platform/window/help.h"

namespace lumaris {

/// Shows the wait pointer while any of these lives, on any thread.
class [[nodiscard]] WaitPointer {
public:
    WaitPointer() { LibCountWaitPointer(1); }
    WaitPointer(const WaitPointer&) = delete;
    WaitPointer& operator=(const WaitPointer&) = delete;
    ~WaitPointer() { LibCountWaitPointer(-1); }
};

/// Gives a window the desktop's help for a scope, and then its earlier instance again.
class [[nodiscard]] ScopedHelp {
public:
    explicit ScopedHelp(win::Window window, ErrorChain* chain = nullptr);
    ScopedHelp(const ScopedHelp&) = delete;
    ScopedHelp& operator=(const ScopedHelp&) = delete;
    ~ScopedHelp();

    explicit operator bool() const { return attached_; }

private:
    win::Window window_;
    win::HelpInstance earlier_;
    bool attached_;
};

/// Shows a panel in the help instance that serves the window.
bool showHelp(win::Window window, win::ResourceId panel);

/// Runs a dialog of QORTRES modally, with the arrow pointer. win::kDialogFailed if it cannot be loaded.
int runDesktopDialog(win::ResourceId id, win::WindowProc procedure, win::Window owner, win::Param data = {});

/// The child frames of `parent` whose client has that class, topmost first.
std::vector<win::Frame> framesWithClient(std::string_view clientClass, win::Window parent = win::kDesktop);

/// Restores, shows and activates a minimised frame, activates a visible one, and leaves a hidden one alone.
void bringForward(win::Window frame);

/// The place of the frame number `index` in a cascade: two thirds of the area, from its upper left corner.
win::Rect cascadeRect(win::Size area, unsigned index);

} // namespace lumaris

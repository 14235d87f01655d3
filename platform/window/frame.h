// Standard frames: a border, a title bar, a menu bar and scroll bars around a client window. Any thread.
//
// A frame whose parent is the desktop is a window of the host; any other is drawn inside its parent, where it
// can be moved, sized, minimised and maximised. A frame passes close, command, help, menu initialisation,
// scroll and activation messages, and all from msg::kUser up, to its client and returns the client's answer.
#pragma once

#include "platform/window/controls.h"
#include "platform/window/menu.h"

namespace lumaris::win {

class Resources;

constexpr std::string_view kFrameClass = "#frame";

namespace frame {
constexpr u32 kTitleBar = 0x1;
constexpr u32 kSizingBorder = 0x8;
constexpr u32 kMinimizeButton = 0x10;
constexpr u32 kMaximizeButton = 0x20;
constexpr u32 kMinMax = kMinimizeButton | kMaximizeButton;
constexpr u32 kVerticalScroll = 0x40;
constexpr u32 kHorizontalScroll = 0x80;
constexpr u32 kIcon = 0x4000;
constexpr u32 kAccelerators = 0x8000;
constexpr u32 kSystemMenu = 0x10000; ///< A frame with a title bar has a close button also without it.
constexpr u32 kMenu = 0x20000;
constexpr u32 kBorder = 0x40000;
constexpr u32 kDialogBorder = 0x80000;
/// Starts with a sensible size and position instead of 0 by 0.
constexpr u32 kDefaultPlacement = 0x100000;
constexpr u32 kStandard = kTitleBar | kSystemMenu | kSizingBorder | kMinMax | kMenu | kIcon | kAccelerators;

// The ids of a frame's children. Each can be disabled, hidden or destroyed; a scroll bar or menu bar that is
// hidden or destroyed leaves its room to the client.
constexpr WindowId kSystemMenuId = 0x8002;
constexpr WindowId kTitleBarId = 0x8003;
constexpr WindowId kMinMaxId = 0x8004;
constexpr WindowId kMenuId = 0x8005;
constexpr WindowId kVerticalScrollId = 0x8006;
constexpr WindowId kHorizontalScrollId = 0x8007;
constexpr WindowId kClientId = 0x8008;
} // namespace frame

class Frame : public Window {
public:
    Frame() = default;
    explicit Frame(Window window) : Window(window) {}
    /// The nearest frame or dialog that is or holds `window`.
    static Frame around(Window window);

    Window client() const { return child(frame::kClientId); }
    Menu menu() const { return Menu{child(frame::kMenuId)}; }
    /// Holds an item for each SystemCommand. While the close item is greyed, the close button does nothing.
    Menu systemMenu() const { return Menu{child(frame::kSystemMenuId)}; }
    ScrollBar verticalScrollBar() const { return ScrollBar{child(frame::kVerticalScrollId)}; }
    ScrollBar horizontalScrollBar() const { return ScrollBar{child(frame::kHorizontalScrollId)}; }

    bool isMinimized() const { return (placement().flags & place::kMinimize) != 0; }
    bool isMaximized() const { return (placement().flags & place::kMaximize) != 0; }
    bool minimize() const { return place(Placement{place::kMinimize}); }
    bool maximize() const { return place(Placement{place::kMaximize}); }
    bool restore() const { return place(Placement{place::kRestore}); }
    /// Where the frame is when it is neither minimised nor maximised.
    Rect restoreRect() const;
    /// The frame's size for a client of that size.
    Size sizeForClient(Size client) const;
    /// The least width at which the title bar shows the whole title beside its icon and buttons. That of a
    /// top-level frame, whose title bar the host draws, is only a guide.
    int widthForTitle() const;

    bool setIcon(const Icon* icon) const;

    /// Keys are looked up in the frames around the focus, innermost first, and the command goes to the client
    /// of the frame that has the key. It does nothing while its item is greyed in the nearest menu bar that
    /// holds it.
    bool addAccelerators(const AcceleratorTable& table) const;
    bool removeAccelerators(u16 firstCommand, u16 lastCommand) const;
};

struct FrameSpec {
    Window parent = kDesktop;
    Window owner = {};
    u32 flags = frame::kStandard;
    std::string_view title = {};
    std::string_view clientClass = {}; ///< Empty: no client.
    u32 clientStyle = 0;
    const Resources* resources = nullptr;
    /// The frame's window id, and the id of its menu, icon and accelerators. A missing one is no error.
    WindowId id = 0;
    Param data = {}; ///< Handed to the client's msg::kCreate, when the frame's other children exist already.
};

/// The frame starts hidden and 0 by 0: place it to show it. Null on failure, with lastError(); without a
/// display the first failure prints one line to standard error.
Frame createFrame(const FrameSpec& spec);

} // namespace lumaris::win

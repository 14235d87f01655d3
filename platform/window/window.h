// A window handle, and everything that all windows can do.
//
// A Window is a small value. Handles are never reused, and a call on a null or dead one fails quietly: it
// answers false, 0 or an empty value. Every call works from any thread. A window's procedure always runs on
// the thread that created the window, so calls that involve it block until that thread has answered.
//
// Texts are bytes of the process code page and are always plain. In labels, buttons and menus a '~' marks the
// mnemonic.
#pragma once

#include "platform/window/geometry.h"
#include "platform/window/param.h"

#include <chrono>
#include <compare>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumaris::win {

struct Message;
struct Color;

using WindowId = u16;
using WindowProc = Answer (*)(const Message&);
/// Frees what a posted message carries, when the message is never taken.
using Drop = void (*)(const Message&);

constexpr char kMnemonicMarker = '~';

/// Style bits of every window. The low 16 bits belong to the window's class (controls.h). Children and
/// siblings are always clipped, so there is no style for that.
namespace style {
constexpr u32 kVisible = 1U << 16;
constexpr u32 kDisabled = 1U << 17;
constexpr u32 kTabStop = 1U << 18;
constexpr u32 kGroup =
    1U << 19; ///< Starts a group of controls: arrow keys and radio buttons stay within one.
constexpr u32 kSyncPaint =
    1U << 20;                  ///< Painted before the call that invalidates it returns. Also a class style.
constexpr u32 kSizeRedraw = 4; ///< A class style. The layer repaints every window whose size changes.
} // namespace style

/// What a Placement changes.
namespace place {
constexpr u32 kSize = 0x1;
constexpr u32 kMove = 0x2;
constexpr u32 kShow = 0x8;
constexpr u32 kNoRedraw = 0x20; ///< Accepted; changes reach the screen in one update anyway.
constexpr u32 kMinimize = 0x400;
constexpr u32 kMaximize = 0x800;
constexpr u32 kRestore = 0x1000;
constexpr u32 kHide = 0x2000;
constexpr u32 kRaise = 0x4000;
constexpr u32 kLower = 0x4;
constexpr u32 kActivate = 0x10; ///< Also raises.
} // namespace place

struct Placement {
    // No aggregate, so that `place({x, y, width, height})` can only mean a Rect.
    constexpr Placement(u32 what = 0, const Rect& where = {}) : flags(what), rect(where) {}

    u32 flags;
    Rect rect; ///< In the parent's coordinates. A negative size counts as 0.
};

enum class ColorRole { Foreground, Background, Border };

class Window {
public:
    constexpr Window() = default;
    /// From the number that handle() gave, as carried in a notify handle or a record.
    constexpr explicit Window(uptr handle) : handle_(static_cast<u32>(handle)) {}

    constexpr u32 handle() const { return handle_; }
    constexpr operator Param() const { return handle_; }
    /// Not null. Whether it still exists is alive().
    constexpr explicit operator bool() const { return handle_ != 0; }
    friend constexpr auto operator<=>(Window, Window) = default; // NOLINT(modernize-use-nullptr)

    /// False also once it is destroyed while one of its procedures still runs.
    bool alive() const;
    /// Destroys the window, its children and the frames it owns. Allowed inside any of its own messages:
    /// while a procedure of any of them is running, say in a box, a dialog or a loop, they only stop taking
    /// messages and stop counting as alive, so that those loops end; their destroy messages come, and their
    /// blocks go, once the last of those procedures has returned.
    bool destroy() const;

    // Messages
    /// Queues a message and returns. Posts arrive in order. False for a dead window.
    bool post(MessageId id, Param first = {}, Param second = {}) const;
    bool post(const Message& message) const; ///< The same message, but to this window.
    /// For a message that carries a block, which the window's procedure takes over. Until then the layer
    /// holds it: when the window is dead, dies before taking the message, or its thread's queue ends
    /// first, `drop` gets the message to free it.
    bool post(const Message& message, Drop drop) const;
    /// Runs the procedure and gives its answer, 0 if the window dies first. The caller serves sends
    /// meanwhile.
    Answer send(MessageId id, Param first = {}, Param second = {}) const;
    Answer send(const Message& message) const; ///< The same message, but to this window.
    /// Runs `work` on the window's thread, as a send would. False if the window dies first.
    bool call(const std::function<void()>& work) const;
    /// Repeats msg::kTimer until stopped. Starting a running timer restarts it;
    /// stopping an absent one is harmless.
    bool startTimer(u16 id, std::chrono::milliseconds interval) const;
    void stopTimer(u16 id) const;

    // The tree
    Window parent() const;
    Window owner() const;
    bool setParent(Window parent) const;
    Window child(WindowId id) const;
    /// A snapshot, topmost first. The desktop's children are the top-level windows of all threads.
    std::vector<Window> children() const;
    /// The ancestor, or the window itself, whose parent is the desktop or the object window.
    Window topLevel() const;
    /// True for `ancestor` itself and for everything below it.
    bool isInside(Window ancestor) const;
    WindowId id() const;
    std::string className() const;
    u32 processId() const;

    // State
    u32 style() const;
    /// Replaces the bits of `mask` by those of `bits`. Use show() and enable()
    /// for those two bits.
    bool setStyle(u32 bits, u32 mask) const;
    std::string text() const;
    bool setText(std::string_view text) const;
    /// The window's own bit, whatever its parents' state. isShowing() asks the parents too.
    bool isVisible() const;
    bool isShowing() const;
    bool show(bool visible = true) const;
    bool hide() const { return show(false); }
    bool isEnabled() const;
    bool enable(bool enabled = true) const;
    bool disable() const { return enable(false); }
    /// A control's text, background or border colour (color.h).
    bool setColor(ColorRole role, const Color& color) const;

    /// Window words: the class declares bytes, and each 4 of them are one pointer-wide slot. `offset` is 0,
    /// 4, 8... Frames, dialogs and controls have word 0. A window that is not alive() answers 0 until its
    /// destroy messages come.
    Param word(unsigned offset) const;
    bool setWord(unsigned offset, Param value) const;
    template <typename T>
    T* data(unsigned offset = 0) const
    {
        return word(offset).as<T*>();
    }

    /// Gives the previous procedure, which is the same for all controls of a class, or null for a dead
    /// window.
    WindowProc subclass(WindowProc procedure) const;

    // Geometry. It is current when the call returns, and no message comes for what did not change.
    Rect rect() const; ///< In the parent's coordinates.
    Size size() const { return rect().size(); }
    Rect bounds() const { return Rect::at({}, size()); } ///< In the window's own coordinates.
    /// The rectangle, with place::kMinimize or kMaximize for the state and kShow or kHide.
    Placement placement() const;
    bool place(const Placement& placement) const;
    bool place(const Rect& rect, u32 flags = place::kMove | place::kSize | place::kShow) const;
    bool move(Point origin) const { return place(Rect::at(origin, {}), place::kMove); }
    bool resize(Size size) const { return place(Rect::at({}, size), place::kSize); }
    /// Turns a point of this window into the coordinates of `target`, which may be the desktop.
    Point mapTo(Window target, Point point) const;

    // Focus and activation
    /// Moves the focus here at once, the loss before the gain, and activates the frames around the window.
    /// Given to the desktop or to a null window, the focus is merely lost.
    bool setFocus() const;
    /// Activates and raises the frame that is or holds this window. Unless the focus is inside already, it
    /// goes to where it last was in that frame, at first to the client.
    bool activate() const;
    /// The active frame among this window's children. The desktop's is the active top-level frame.
    Window activeChild() const;
    /// Sends all pointer messages here until releasePointer(). A pressed button does that by itself.
    bool capturePointer() const;

    // Painting (painter.h)
    bool invalidate() const;
    bool invalidate(const Rect& area) const;
    bool validate() const;
    bool validate(const Rect& area) const;
    /// Paints now if anything is invalid.
    bool update() const;
    /// While it is off, the window gets no paint message; what is invalidated meanwhile is painted
    /// afterwards.
    bool enableUpdate(bool enabled) const;
    /// Shifts the contents of `area` by any distance. The handler of msg::kPaint supplies what is then seen.
    bool scroll(const Rect& area, Point by) const;

private:
    u32 handle_ = 0;
};

/// The parent of top-level windows. Its size is the screen's.
constexpr Window kDesktop{1};
/// The parent of windows that are never seen. They need no display.
constexpr Window kObjectWindow{2};

Window focusWindow();
void releasePointer();

struct WindowClass {
    WindowProc procedure = nullptr;
    u32 style = 0;          ///< style::kSyncPaint, style::kSizeRedraw
    unsigned wordBytes = 0; ///< See Window::word.
};

/// Registering a name again succeeds, and holds for windows created from then on.
bool registerClass(std::string_view name, const WindowClass& windowClass);
/// Also finds the standard classes of controls.h.
std::optional<WindowClass> findClass(std::string_view name);

struct WindowSpec {
    std::string_view className = {};
    Window parent = kObjectWindow;
    Window owner = {}; ///< Gets a control's commands and notices, and the keys it does not use.
    WindowId id = 0;
    std::string_view text = {};
    u32 style = 0;
    Rect rect = {};
    Param data = {};     ///< Handed to msg::kCreate.
    bool behind = false; ///< Below its siblings rather than on top.
};

/// The window belongs to the calling thread. Null on failure, with lastError().
Window createWindow(const WindowSpec& spec);

/// What a procedure calls for the messages that it does not handle. Keys go on to the owner, and help
/// requests to the owner or else the parent.
Answer defaultProc(const Message& message);

} // namespace lumaris::win

template <>
struct std::hash<lumaris::win::Window> {
    std::size_t operator()(lumaris::win::Window window) const noexcept { return window.handle(); }
};

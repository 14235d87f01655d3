// Typed views of the layer's messages. `XEvent::from(message)` unpacks one; `window.post(event.message())`
// packs one.
#pragma once

#include "platform/window/message.h"

namespace lumaris::win {

constexpr Param packPoint(Point point)
{
    return Param::words(point.x, point.y);
}
constexpr Point unpackPoint(Param param)
{
    return {param.signedLow(), param.signedHigh()};
}
constexpr Param packSize(Size size)
{
    return Param::words(size.width, size.height);
}
constexpr Size unpackSize(Param param)
{
    return {param.low(), param.high()};
}

/// msg::kCreate
struct CreateEvent {
    /// WindowSpec::data or FrameSpec::data. For a control of a dialog template it is a
    /// `const std::vector<u16>*`, the template's control data.
    Param data;
    const WindowSpec& spec;

    static CreateEvent from(const Message& m) { return {m.first, *m.second.as<const WindowSpec*>()}; }
};

/// msg::kSize
struct SizeEvent {
    Size oldSize;
    Size size;

    static constexpr SizeEvent from(const Message& m) { return {unpackSize(m.first), unpackSize(m.second)}; }
    constexpr Message message() const { return {{}, msg::kSize, packSize(oldSize), packSize(size)}; }
};

/// msg::kPositionChanged. The parameters hold no pointer, so they can be posted on.
struct PositionChangedEvent {
    u32 flags;    ///< The place:: flags of what really changed.
    Size oldSize; ///< 0 by 0 the first time.

    static constexpr PositionChangedEvent from(const Message& m)
    {
        return {m.first.as<u32>(), unpackSize(m.second)};
    }
};

/// msg::kActivate, which a frame passes to its client.
struct ActivateEvent {
    bool active;
    Window frame;

    static constexpr ActivateEvent from(const Message& m)
    {
        return {m.first.as<bool>(), m.second.as<Window>()};
    }
};

/// msg::kFocus
struct FocusEvent {
    Window other; ///< Where the focus comes from or goes to.
    bool gained;

    static constexpr FocusEvent from(const Message& m) { return {m.first.as<Window>(), m.second.as<bool>()}; }
};

/// Flags of a key message. The three modifiers also come with pointer messages.
namespace key {
constexpr u16 kCharacter = 0x1; ///< The key types `character`.
constexpr u16 kVirtual = 0x2;   ///< `virtualKey` is set.
constexpr u16 kRelease = 0x8;
constexpr u16 kShift = 0x100;
constexpr u16 kCtrl = 0x200;
constexpr u16 kAlt = 0x400;
constexpr u16 kModifiers = kShift | kCtrl | kAlt;
} // namespace key

enum class Key : u16 {
    None = 0,
    Newline = 8, ///< The main Enter key.
    Enter = 100, ///< The keypad's.
    Escape,
    Tab,
    Backtab,
    Space,
    Backspace,
    Insert,
    Delete,
    Home,
    End,
    PageUp,
    PageDown,
    Left,
    Right,
    Up,
    Down,
    Shift,
    Ctrl,
    Alt,
    Other, ///< Caps Lock and the like.
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
};

/// msg::kKey. Space, Backspace, Tab, Newline and Enter have a character and a virtual key. A letter with Ctrl
/// or Alt has its lower-case `character`, but neither key::kCharacter nor a virtual key. Keypad digits are
/// plain characters.
///
/// The scan code says where the key lies on the keyboard, whatever it types: A is 30, the digits 1 to 9
/// and 0 are 2 to 11, F1 to F10 are 59 to 68, F11 and F12 are 87 and 88. The host's keyboard gives it; where
/// the host gives none, it is that of the key which types the character on a plain keyboard, and 0 for a
/// character that no key types.
struct KeyEvent {
    u16 flags = 0;
    u16 character = 0; ///< In the code page. A double-byte character has its first byte in the low half.
    Key virtualKey = Key::None;
    u16 scanCode = 0;

    static constexpr KeyEvent from(const Message& m)
    {
        return {m.first.low(), m.second.low(), static_cast<Key>(m.second.high()), m.first.high()};
    }
    constexpr Message message() const
    {
        return {{}, msg::kKey, Param::words(flags, scanCode), Param::words(character, virtualKey)};
    }

    /// The press of a key, or of a character's key, as a keyboard would report it.
    static KeyEvent of(Key virtualKey, u16 modifiers = 0);
    static KeyEvent of(char character, u16 modifiers = 0);
    constexpr KeyEvent released() const
    {
        return {static_cast<u16>(flags | key::kRelease), character, virtualKey, scanCode};
    }

    constexpr bool has(u16 flag) const { return (flags & flag) != 0; }
    constexpr bool isPress() const { return !has(key::kRelease); }
    constexpr u16 modifiers() const { return flags & key::kModifiers; }
    /// The virtual key if this is the press of one, else Key::None.
    constexpr Key pressed() const { return isPress() && has(key::kVirtual) ? virtualKey : Key::None; }
    constexpr bool isEnter() const { return pressed() == Key::Newline || pressed() == Key::Enter; }
};

/// msg::kPointerMove and the button messages.
struct PointerEvent {
    Point position = {}; ///< In the receiving window's coordinates.
    u16 modifiers = 0;

    static constexpr PointerEvent from(const Message& m) { return {unpackPoint(m.first), m.second.low()}; }
    constexpr Message message(MessageId id) const { return {{}, id, packPoint(position), modifiers}; }
};

/// msg::kWheel
struct WheelEvent {
    Point position = {};
    u16 modifiers = 0; ///< With key::kShift it scrolls sideways.
    int notches = 0;   ///< Positive towards the start.

    static constexpr WheelEvent from(const Message& m)
    {
        return {unpackPoint(m.first), m.second.low(), m.second.signedHigh()};
    }
    constexpr Message message() const
    {
        return {{}, msg::kWheel, packPoint(position), Param::words(modifiers, notches)};
    }
};

enum class CommandSource : u16 { Other, Button, Menu, Accelerator };

/// msg::kCommand and msg::kHelp. `window.post(msg::kCommand, id)` is a valid command too.
struct CommandEvent {
    u16 id = 0;
    CommandSource source = CommandSource::Other;
    bool byPointer = false;

    static constexpr CommandEvent from(const Message& m)
    {
        return {m.first.low(), static_cast<CommandSource>(m.second.low()), m.second.high() != 0};
    }
    constexpr Message message(MessageId kind = msg::kCommand) const
    {
        return {{}, kind, id, Param::words(source, byPointer)};
    }
};

/// The first parameter of msg::kSystemCommand, and the ids of the system menu's items.
enum class SystemCommand : u16 { Close = 0x8004, Minimize = 0x8101, Maximize, Restore };

/// What a control tells its owner. Changes are reported only when the user made them.
enum class Notice : u16 {
    Selected = 1,         ///< List, table: the selection changed.
    DoubleClicked = 2,    ///< Check box, radio button.
    Enter = 5,            ///< List, table, combination box: Enter, or a double click on an item.
    FocusGained = 8,      ///< Every control.
    Overflow = 13,        ///< Entry and multi-line field: the limit refused some text.
    ClipboardFailed = 15, ///< Multi-line field: the clipboard's text is not in the code page.
    FocusLost = 100,      ///< Every control.
    Changed,              ///< Entry and multi-line field, combination box: the text changed.
    Clicked,              ///< Check box, radio button; the state has changed already.
    ListShowing,          ///< Combination box: its list is about to open.
};

/// msg::kControl
struct ControlEvent {
    WindowId id = 0;
    Notice notice = {};
    Window control = {};

    static constexpr ControlEvent from(const Message& m)
    {
        return {m.first.low(), static_cast<Notice>(m.first.high()), m.second.as<Window>()};
    }
    constexpr Message message() const { return {{}, msg::kControl, Param::words(id, notice), control}; }
};

/// "Back" is up or left.
enum class ScrollCommand : u16 {
    PageBack = 3,
    PageForward = 4,
    End = 7,
    LineBack = 100,
    LineForward,
    SliderTrack,    ///< The slider is being dragged.
    SliderPosition, ///< It was let go.
};

/// msg::kVerticalScroll and msg::kHorizontalScroll. For line and page steps the receiver moves the slider.
struct ScrollEvent {
    ScrollCommand command = ScrollCommand::End;
    i32 position = 0; ///< Of the slider, in full in the first parameter and cut to a word in the second.
    WindowId id = 0;  ///< Of the bar that reports, so that one owner can tell several apart.

    static constexpr ScrollEvent from(const Message& m)
    {
        return {static_cast<ScrollCommand>(m.second.high()), static_cast<i32>(m.first.value()),
                static_cast<WindowId>(m.first.value() >> kIdShift)};
    }
    constexpr Message message(MessageId kind) const
    {
        return {{},
                kind,
                Param{static_cast<u32>(position) | static_cast<uptr>(id) << kIdShift},
                Param::words(position, command)};
    }

private:
    /// The id rides above the position's 32 bits.
    static constexpr int kIdShift = 32;
};

} // namespace lumaris::win

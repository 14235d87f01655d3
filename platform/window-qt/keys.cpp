/*
 * Turns Qt's key events into the layer's KeyEvent and plays a KeyEvent back into a widget as a Qt
 * key press. Both directions read the same two tables, kKeys for named keys and kModifiers for the
 * flags, so a pair added there works both ways. translateKey is the way in: it builds the press,
 * adds the scan code and only then makes a release of it. replayKey is the way out, and the
 * predicates at the end tell callers which keys are worth replaying.
 */
#include "platform/window-qt/keys.h"

#include "platform/window-qt/convert.h"

#include <QCoreApplication>
#include <QWidget>

namespace lumaris::win::qt {

namespace {

// translatePress takes the first pair that matches and replayKey the last, so a value that stood
// twice on one side would not survive a round trip.
constexpr std::pair<Qt::Key, Key> kKeys[] = {
    {Qt::Key_Return, Key::Newline},
    {Qt::Key_Enter, Key::Enter},
    {Qt::Key_Escape, Key::Escape},
    {Qt::Key_Tab, Key::Tab},
    {Qt::Key_Backtab, Key::Backtab},
    {Qt::Key_Space, Key::Space},
    {Qt::Key_Backspace, Key::Backspace},
    {Qt::Key_Insert, Key::Insert},
    {Qt::Key_Delete, Key::Delete},
    {Qt::Key_Home, Key::Home},
    {Qt::Key_End, Key::End},
    {Qt::Key_PageUp, Key::PageUp},
    {Qt::Key_PageDown, Key::PageDown},
    {Qt::Key_Left, Key::Left},
    {Qt::Key_Right, Key::Right},
    {Qt::Key_Up, Key::Up},
    {Qt::Key_Down, Key::Down},
    {Qt::Key_Shift, Key::Shift},
    {Qt::Key_Control, Key::Ctrl},
    {Qt::Key_Alt, Key::Alt},
    {Qt::Key_F1, Key::F1},
    {Qt::Key_F2, Key::F2},
    {Qt::Key_F3, Key::F3},
    {Qt::Key_F4, Key::F4},
    {Qt::Key_F5, Key::F5},
    {Qt::Key_F6, Key::F6},
    {Qt::Key_F7, Key::F7},
    {Qt::Key_F8, Key::F8},
    {Qt::Key_F9, Key::F9},
    {Qt::Key_F10, Key::F10},
    {Qt::Key_F11, Key::F11},
    {Qt::Key_F12, Key::F12},
};

constexpr std::pair<Qt::KeyboardModifier, u16> kModifiers[] = {
    {Qt::ShiftModifier, key::kShift}, {Qt::ControlModifier, key::kCtrl}, {Qt::AltModifier, key::kAlt}};

std::optional<KeyEvent> translatePress(const QKeyEvent& event)
{
    const u16 modifiers = fromQt(event.modifiers());
    for (const auto& [theirs, ours] : kKeys) {
        // Shift+Tab may come as Tab with the Shift flag or as Backtab; both leave here as Backtab.
        if (theirs == event.key())
            return KeyEvent::of(ours == Key::Tab && (modifiers & key::kShift) ? Key::Backtab : ours,
                                modifiers);
    }
    // Qt numbers the keys that stand for no character from Key_Escape up, above every Unicode code
    // point.
    const bool named = event.key() >= Qt::Key_Escape;
    const bool command = (modifiers & (key::kCtrl | key::kAlt)) != 0;
    if (named && event.text().isEmpty())
        return KeyEvent::of(Key::Other, modifiers);
    if (!command && event.text().size() != 1)
        return std::nullopt;

    // With Ctrl the text is a control character, so the key itself must say which letter it is.
    std::optional<KeyEvent> result = translateCharacter(
        command ? QChar{static_cast<char16_t>(event.key())}.toLower() : event.text().front());
    // With Ctrl or Alt the modifiers replace the flags of the plain character. Ctrl+C thus comes
    // out as a lower-case c with Ctrl alone, the form that isCtrl compares with.
    if (result)
        result->flags = command ? modifiers : result->flags | modifiers;
    return result;
}

} // namespace

u16 fromQt(Qt::KeyboardModifiers modifiers)
{
    u16 flags = 0;
    for (const auto& [theirs, ours] : kModifiers)
        flags |= modifiers.testFlag(theirs) ? ours : 0;
    return flags;
}

Qt::KeyboardModifiers toQtModifiers(u16 flags)
{
    Qt::KeyboardModifiers modifiers;
    for (const auto& [theirs, ours] : kModifiers)
        modifiers.setFlag(theirs, (flags & ours) != 0);
    return modifiers;
}

std::optional<KeyEvent> translateKey(const QKeyEvent& event)
{
    std::optional<KeyEvent> press = translatePress(event);
    // The X server numbers its keys from 8 up; below that the host has given no place, and the key's own
    // stands in.
    constexpr quint32 kFirstHostCode = 8;
    // Host code 38 becomes scan code 30.
    if (press && event.nativeScanCode() > kFirstHostCode)
        press->scanCode = static_cast<u16>(event.nativeScanCode() - kFirstHostCode);
    return press && event.type() == QEvent::KeyRelease ? press->released() : press;
}

std::optional<KeyEvent> translateCharacter(QChar character)
{
    const std::optional<std::string> bytes = fromQtExactly(character);
    // Control characters are not printable, so they give nothing here.
    if (!bytes || bytes->empty() || !character.isPrint())
        return std::nullopt;
    return bytes->size() == 1 ? KeyEvent::of(bytes->front())
                              : KeyEvent{key::kCharacter, packCharacter(*bytes)};
}

void replayKey(QWidget& widget, const KeyEvent& event)
{
    const QString character = event.character != 0 ? toQt(unpackCharacter(event.character)) : QString{};
    // Qt names letter keys by their capitals: for 'a' the code is 0x41, which is Qt::Key_A. A
    // named key found in the table below overrides this.
    int code = character.isEmpty() ? int{Qt::Key_unknown} : character.front().toUpper().unicode();
    for (const auto& [theirs, ours] : kKeys) {
        if (ours == event.pressed())
            code = theirs;
    }
    QKeyEvent press{QEvent::KeyPress, code, toQtModifiers(event.flags),
                    event.has(key::kCharacter) ? character : QString{}};
    // sendEvent returns only after the widget has handled the press, so callers may look at its
    // new state at once. No release follows.
    QCoreApplication::sendEvent(&widget, &press);
}

bool isTyping(const KeyEvent& event)
{
    constexpr u16 kDelete = 0x7F;
    return event.has(key::kCharacter) && !event.has(key::kCtrl | key::kAlt) && event.character >= ' ' &&
           event.character != kDelete;
}

// Shift and Ctrl do not matter here, but Alt does, which leaves Alt+Up and Alt+Down free for other
// uses.
bool movesInList(const KeyEvent& event)
{
    constexpr Key kMoves[] = {Key::Up, Key::Down, Key::PageUp, Key::PageDown, Key::Home, Key::End};
    return !event.has(key::kAlt) &&
           std::find(std::begin(kMoves), std::end(kMoves), event.pressed()) != std::end(kMoves);
}

bool isCtrl(const KeyEvent& event, char letter)
{
    // The modifiers must be Ctrl exactly, so Ctrl+Shift+A does not match 'a'.
    return event.modifiers() == key::kCtrl && !event.has(key::kVirtual) && event.character == letter;
}

} // namespace lumaris::win::qt

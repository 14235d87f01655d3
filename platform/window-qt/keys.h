// Between Qt's key events and the layer's. For Qt's thread.
#pragma once

#include "platform/window/events.h"

#include <QKeyEvent>

class QWidget;

namespace lumaris::win::qt {

u16 fromQt(Qt::KeyboardModifiers modifiers);
Qt::KeyboardModifiers toQtModifiers(u16 flags);

/// Nothing for a key that means nothing here, such as a dead key or a character that the code page lacks.
std::optional<KeyEvent> translateKey(const QKeyEvent& event);
/// The key that would type the character.
std::optional<KeyEvent> translateCharacter(QChar character);

/// Makes a widget act on a key press.
void replayKey(QWidget& widget, const KeyEvent& event);

/// Whether the key types something that can stand in a text.
bool isTyping(const KeyEvent& event);
/// Up, Down, the page keys, Home and End.
bool movesInList(const KeyEvent& event);
bool isCtrl(const KeyEvent& event, char letter);

} // namespace lumaris::win::qt

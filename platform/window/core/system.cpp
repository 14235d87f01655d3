// Measures, colours, the pointer, the clipboard and sounds.
#include "platform/window/core/core.h"

namespace lumaris::win {

using namespace core;

int metric::menuBarHeight()
{
    return theme().menuBarHeight;
}

int metric::iconSize()
{
    constexpr int kLines = 3;
    return std::max(IconShape::kGrid, kLines * theme().font.lineHeight);
}

int metric::controlHeight()
{
    constexpr int kPadding = 11;
    return theme().font.lineHeight + kPadding;
}

Color systemColor(SystemColor which)
{
    return theme().colors[static_cast<size_t>(which)];
}

void setPointerShape(PointerShape shape)
{
    const bool changes = std::exchange(
                             Tree {} -> pointerShape, shape) != shape;
    if (Toolkit* kit = loadedToolkit(); kit && changes)
        kit->setPointerShape(shape);
}

PointerShape pointerShape()
{
    return Tree { } -> pointerShape; }

Point pointerPosition()
{
    return Tree { } -> pointer; }

void setPointerPosition(Point position)
{
    Tree
    {
        } -> pointer = position;
    if (Toolkit* kit = loadedToolkit())
        kit->movePointer(position.x, kit->theme().screen.height - 1 - position.y);
}

std::optional<std::string> clipboardText()
{
    return hasDisplay() ? toolkit()->clipboardText() : std::nullopt;
}

bool setClipboardText(std::string_view text)
{
    if (hasDisplay())
        toolkit()->setClipboardText(text);
    return hasDisplay();
}

// The host has one sound for all of them.
void alarm(Alarm)
{
    ++Tree
    {
        } -> alarms;
    if (Toolkit* kit = loadedToolkit())
        kit->beep();
}

void beep(unsigned, std::chrono::milliseconds)
{
    alarm(Alarm::Note);
}

} // namespace lumaris::win

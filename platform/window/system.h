// What the desktop offers to every window: measures, the pointer, the clipboard and sounds. Any thread.
#pragma once

#include "platform/window/window.h"

namespace lumaris::win {

/// A frame's client is its rectangle less a border on each side, the title bar, the menu bar and the scroll
/// bars. That also holds for top-level frames, whose real decoration the host draws.
namespace metric {
constexpr int kBorder = 1;
constexpr int kSizingBorder = 4;
constexpr int kDialogBorder = kSizingBorder;
constexpr int kTitleBarHeight = 26; ///< Each of its buttons is as wide.
/// The room before, between and after a title bar's icon and title, and the icon's side.
constexpr int kTitlePadding = 6;
constexpr int kTitleIconSide = 16;
constexpr int kScrollBarThickness = 14;
int menuBarHeight();
/// The side of an icon, at least three lines of text.
int iconSize();
/// The height at which an entry field, a closed combination box or a push button looks best.
int controlHeight();
} // namespace metric

/// Whether frames can be shown, on a screen or off it. The first call loads the toolkit.
bool hasDisplay();

/// With this environment variable set to 1, windows are drawn off screen, and each message box prints its
/// text and answers as Escape would. Child processes inherit it.
constexpr const char* kUnattendedVariable = "LUMARIS_UNATTENDED";

/// Whether the process runs in that mode, where no one answers a question.
bool isUnattended();

enum class PointerShape { Arrow, Wait };

/// For all windows of the process, until it is set again.
void setPointerShape(PointerShape shape);
PointerShape pointerShape();
/// In desktop coordinates.
Point pointerPosition();
/// Succeeds also where the host refuses to move the real pointer.
void setPointerPosition(Point position);

/// Nothing if the clipboard holds no text, or text that the code page lacks.
std::optional<std::string> clipboardText();
bool setClipboardText(std::string_view text);

enum class Alarm { Note, Warning, Error };

void alarm(Alarm kind);
void beep(unsigned hertz, std::chrono::milliseconds duration);

} // namespace lumaris::win

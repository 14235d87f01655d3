// The keyboard in a dialog: Tab, the arrow keys, mnemonics, Enter and Escape.
#include "platform/window/core/core.h"

namespace lumaris::win::core {

namespace {

u32 dialogCode(Window control)
{
    return control.send(msg::kQueryDialogCode).as<u32>();
}

bool isReachable(Window control)
{
    return control.isVisible() && control.isEnabled();
}

/// In a group of radio buttons Tab stops only at the checked one.
bool isTabStop(Window control)
{
    if (!(control.style() & style::kTabStop) || !isReachable(control))
        return false;
    if (dialogCode(control) != dialog_code::kRadioButton || Button{control}.isChecked())
        return true;
    const std::vector<Window> group = groupOf(control);
    return std::none_of(group.begin(), group.end(),
                        [](Window w) { return isReachable(w) && Button{w}.isChecked(); });
}

/// The dialog's child that is or holds the focus window.
Window focusedControl(Window dialog)
{
    Window control = focusWindow();
    while (control && control.parent() != dialog)
        control = control.parent();
    return control;
}

enum class Direction { Forward, Backward };

/// The next of `windows` after `from` that is `wanted`, going round; `from` itself comes last.
template <typename Wanted>
Window following(std::vector<Window> windows, Window from, Direction direction, Wanted wanted)
{
    if (direction == Direction::Backward)
        std::reverse(windows.begin(), windows.end());
    if (const auto start = std::find(windows.begin(), windows.end(), from); start != windows.end())
        std::rotate(windows.begin(), start + 1, windows.end());
    const auto found = std::find_if(windows.begin(), windows.end(), wanted);
    return found == windows.end() ? Window{} : *found;
}

bool tab(Window dialog, Window from, Direction direction)
{
    const Window control = following(dialog.children(), from, direction, isTabStop);
    if (!control)
        return false;
    if (dialogCode(control) & dialog_code::kEntry)
        EntryField{control}.selectAll();
    return control.setFocus();
}

bool moveInGroup(Window from, Direction direction)
{
    constexpr u32 kButtons = dialog_code::kPushButton | dialog_code::kCheckBox | dialog_code::kRadioButton;
    if (!(dialogCode(from) & kButtons))
        return false;
    const Window control = following(groupOf(from), from, direction, isReachable);
    if (!control)
        return false;
    control.setFocus();
    if (dialogCode(control) == dialog_code::kRadioButton)
        control.send(msg::kClick, false);
    return true;
}

bool pressDefault(Window dialog, Window focused)
{
    if (dialogCode(focused) & dialog_code::kPushButton)
        return static_cast<bool>(focused.send(msg::kClick, false));
    const Window button = following(dialog.children(), {}, Direction::Forward, [](Window control) {
        return isReachable(control) && (dialogCode(control) & dialog_code::kDefault) != 0;
    });
    return static_cast<bool>(button.send(msg::kClick, false));
}

bool useMnemonic(Window dialog, Window focused, u16 character)
{
    const Window control = following(dialog.children(), focused, Direction::Forward, [&](Window candidate) {
        return isReachable(candidate) && candidate.send(msg::kMatchMnemonic, character);
    });
    if (!control)
        return false;
    if (dialogCode(control) & dialog_code::kStatic)
        return tab(dialog, control, Direction::Forward);
    control.setFocus();
    control.send(msg::kClick, false);
    return true;
}

} // namespace

void focusFirstControl(Window dialog)
{
    tab(dialog, {}, Direction::Forward);
}

bool handleDialogKey(Window dialog, const KeyEvent& event)
{
    if (!event.isPress())
        return false;
    const Window focused = focusedControl(dialog);
    switch (event.pressed()) {
    case Key::Tab:
        return tab(dialog, focused, Direction::Forward);
    case Key::Backtab:
        return tab(dialog, focused, Direction::Backward);
    case Key::Right:
    case Key::Down:
        return moveInGroup(focused, Direction::Forward);
    case Key::Left:
    case Key::Up:
        return moveInGroup(focused, Direction::Backward);
    case Key::Newline:
    case Key::Enter:
        return pressDefault(dialog, focused);
    case Key::Escape:
        return dialog.post(msg::kCommand, kDialogCancel);
    case Key::None:
        return !event.has(key::kCtrl) && useMnemonic(dialog, focused, event.character);
    default:
        return false;
    }
}

} // namespace lumaris::win::core

// The small services for windows and dialogs: keys, controls, help and the pointer.
#include "desktop/common/error_log.h"
#include "outside/desktop-common/library/process_state.h"
#include "outside/desktop-common/resources.h"
#include "outside/desktop-common/window_calls.h"
#include "platform/kernel/text.h"
#include "platform/window/font.h"
#include "platform/window/help.h"

namespace lumaris {

win::Answer LibDefDocWindowProc(const win::Message& message)
{
    // Commands and user messages end here with 0; they do not reach the default procedure.
    return message.id == win::msg::kCommand || message.id >= win::msg::kUser ? 0 : win::defaultProc(message);
}

bool LibSetTaskTitle(win::Window frame, std::string_view title)
{
    return frame.setText(title);
}

bool LibDlgTabKeys(win::Window dialog, const win::KeyEvent& key, u16 okId, u16 cancelId, u16 /*firstId*/,
                   u16 lastId)
{
    // The keys are redirected only while OK is disabled. False leaves the key to the caller.
    if (dialog.child(okId).isEnabled())
        return false;

    const win::Window focus = win::focusWindow();
    const win::Window cancel = dialog.child(cancelId);
    const win::Window last = dialog.child(lastId);
    // The focus may be on a child window of the last control, so equality would not be enough.
    if (key.pressed() == win::Key::Tab && focus.isInside(last))
        return cancel.setFocus();
    if (key.pressed() == win::Key::Backtab && focus == cancel && last.isEnabled())
        return last.setFocus();
    return false;
}

// The result is the shape to pass back as `previous` when the wait ends; with `wait` true,
// `previous` is ignored.
win::PointerShape LibSetWaitPointer(win::PointerShape previous, bool wait)
{
    const win::PointerShape replaced = win::pointerShape();
    win::setPointerShape(wait ? win::PointerShape::Wait : previous);
    return replaced;
}

// Nested waits add up: after +1, +1 and -1 the count is 1 and the wait pointer stays; another -1
// brings the arrow. The shape is set under the lock so that it matches the latest count.
void LibCountWaitPointer(int change)
{
    qortlib::ProcessState& state = qortlib::processState();
    const std::scoped_lock lock{state.mutex};
    state.waitingScopes += change;
    win::setPointerShape(state.waitingScopes > 0 ? win::PointerShape::Wait : win::PointerShape::Arrow);
}

int LibListInsertItem(win::Window list, int position, std::string_view text, win::Param handle)
{
    return win::ItemList{list}.insert(text, position, handle);
}

bool LibQueryNumericField(win::Window dialog, u16 controlId, u32& value)
{
    const auto number = parseNumber<u32>(trimmed(dialog.child(controlId).text()));
    // A failed read also gives 0, so only the result tells it from a typed 0.
    value = number.value_or(0);
    return number.has_value();
}

win::Size LibQueryCharBox()
{
    const win::FontMetrics metrics = win::Font{}.metrics();
    return {metrics.averageWidth, metrics.emHeight};
}

int LibQueryLineHeight()
{
    return win::Font{}.metrics().lineHeight;
}

bool LibHelpAttach(win::Window window, ErrorChain* pChain)
{
    // An instance from an earlier call is removed first, so that attaching again does not leave it
    // behind.
    LibHelpDetach(window, pChain);
    const auto help =
        win::HelpInstance::create(desktopResources(), messageText(shared::kHelpTitle), shared::kGeneralHelp);
    if (help.attach(window))
        return true;

    // The error is logged before destroy, which could change what lastError reports.
    ErrorLog{called::kLibHelpAttach, pChain}.failure(1, {called::kCreateWindow, win::lastError()});
    help.destroy();
    return false;
}

bool LibHelpDetach(win::Window window, ErrorChain* /*pChain*/)
{
    const win::HelpInstance help = win::HelpInstance::detach(window);
    // A window without help counts as success, so LibHelpAttach can call this for any window.
    return !help || help.destroy();
}

void LibTerminate()
{
    // The placements are cleared under the same mutex that guards the count of waits.
    qortlib::ProcessState& state = qortlib::processState();
    const std::scoped_lock lock{state.mutex};
    state.lastPlacements.clear();
    state.defaultPlacements = 0;
    win::setPointerShape(win::PointerShape::Arrow);
}

} // namespace lumaris

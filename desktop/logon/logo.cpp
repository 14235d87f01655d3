/*
 * Runs the logo dialog, either timed or until the user closes it. The timer, the close and the OK
 * button all lead to one command, kLogoEnd, whose handler stops the timer and ends the dialog with
 * 1. The display time comes from the user's profile, which DesktopLogon also asks before it opens
 * the dialog.
 */
#include "desktop/logon/logo.h"

#include "desktop/common/window_tools.h"
#include "desktop/logon/logon.h"
#include "desktop/logon/logon_ids.h"
#include "outside/desktop-common/profile.h"
#include "outside/desktop-common/resources.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/text.h"
#include "platform/window/controls.h"
#include "platform/window/help.h"

#include <chrono>

namespace lumaris {
namespace {

constexpr u16 kLogoTimer = 1;

win::Answer initLogo(const win::Message& m)
{
    // The logon passes 1. With 0 the display time is not read and no timer starts, so the logo
    // stays until it is closed.
    if (m.second) {
        const int time = logoDisplayTime();
        if (time == 0) {
            win::Dialog{m.window}.end(1);
            return 1;
        }
        if (time > 0)
            m.window.startTimer(kLogoTimer, std::chrono::milliseconds{time});
    }
    LibPositionDialog(win::kDesktop, m.window, DialogPlace::Centered);
    const win::Icon* icon = desktopResources().icon(kProductIcon);
    if (!icon) {
        win::Dialog{m.window}.end(0);
        return 1;
    }
    win::StaticControl{m.window.child(logon::kLogoIcon)}.setIcon(icon);
    return 0;
}

} // namespace

int logoDisplayTime()
{
    const std::string text = kernel::Profile::user().readText(kControlPanelApplication, kLogoDisplayTimeKey);
    // A missing, blank or non-numeric entry gives -1, and initLogo then starts no timer; " 2500 "
    // gives 2500.
    return static_cast<int>(parseNumber<long>(trimmed(text)).value_or(-1));
}

win::Answer LogoDlgProc(const win::Message& message)
{
    switch (message.id) {
    case win::msg::kInitDialog:
        return initLogo(message);
    case win::msg::kTimer:
        // Stopped before the post, so that a further tick cannot post kLogoEnd again.
        message.window.stopTimer(kLogoTimer);
        message.window.post(win::msg::kCommand, logon::kLogoEnd);
        return 0;
    case win::msg::kClose:
        message.window.post(win::msg::kCommand, logon::kLogoEnd);
        return 0;
    case win::msg::kCommand:
        if (win::CommandEvent::from(message).id == logon::kLogoEnd ||
            message.first.low() == win::kDialogCancel) {
            message.window.stopTimer(kLogoTimer);
            win::Dialog{message.window}.end(1);
        }
        return 0;
    case win::msg::kHelp:
        showHelp(message.window, logon::kLogoHelp);
        return 0;
    default:
        return win::defaultDialogProc(message);
    }
}

} // namespace lumaris

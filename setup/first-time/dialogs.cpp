/*
 * Runs the two modal dialogs of the first-time set-up and the checks behind them. waitForServices
 * lets a timer repeat the query of servicesAnswer until it succeeds, the user cancels or the ticks
 * run out. askDataDrive hands its dialog procedure a DriveQuestion on the stack, which the
 * procedure fills on OK. Both procedures keep their state in statics, so each can serve one open
 * dialog at a time.
 */
#include "setup/first-time/dialogs.h"

#include "desktop/common/error_box.h"
#include "outside/desktop-common/resources.h"
#include "outside/desktop-common/task_list.h"
#include "outside/desktop-common/window_calls.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/text.h"
#include "platform/window/all.h"
#include "setup/first-time/texts.h"
#include "store/object_store.h"

namespace lumaris::setup {
namespace {

using namespace std::chrono_literals;

constexpr auto kWaitInterval = 10'000ms;
constexpr int kMostFailedTicks = 10;
// Must differ from kDialogOk and kDialogCancel, because waitForServices tells the outcomes apart
// by this number alone.
constexpr int kGaveUp = 3;
constexpr unsigned kTickHertz = 500;
constexpr auto kTickLength = 100ms;
constexpr int kDriveLength = 2;

/// What both dialogs do on opening and ending: a help instance, and a place over the desktop.
void openOverTheDesktop(win::Window dialog)
{
    LibHelpAttach(dialog, nullptr);
    LibPositionDialog(win::kDesktop, dialog);
}

win::Answer waitDialogProc(const win::Message& message)
{
    static int failures = 0;
    static TaskEntry task = 0;
    switch (message.id) {
    case win::msg::kInitDialog:
        // The statics outlive the dialog, so a second wait would otherwise start with the failures
        // of the first.
        failures = 0;
        task = SmAddTaskEntry(message.window, messageText(kTitle));
        openOverTheDesktop(message.window);
        // Without the timer no query would run and only the user could end the wait, so the dialog
        // ends at once as if cancelled.
        if (!message.window.startTimer(kServicesWaitTimer, kWaitInterval))
            win::Dialog{message.window}.end(win::kDialogCancel);
        return 0;
    case win::msg::kTimer:
        win::beep(kTickHertz, kTickLength);
        // The first query comes one interval after opening, so ten failures end the wait after
        // about 100 seconds.
        if (servicesAnswer())
            win::Dialog{message.window}.end(win::kDialogOk);
        else if (++failures >= kMostFailedTicks)
            win::Dialog{message.window}.end(kGaveUp);
        return 0;
    case win::msg::kDestroy:
        SmRemoveTaskEntry(std::exchange(task, 0));
        LibHelpDetach(message.window, nullptr);
        message.window.stopTimer(kServicesWaitTimer);
        return win::defaultDialogProc(message);
    case win::msg::kQueryKeysHelp:
        return kSetUpKeysHelp;
    default:
        return win::defaultDialogProc(message);
    }
}

struct DriveQuestion {
    std::string drive;
};

win::Answer dataDriveDialogProc(const win::Message& message)
{
    static DriveQuestion* question = nullptr;
    switch (message.id) {
    case win::msg::kInitDialog: {
        // Points to the local of askDataDrive, which stays alive because the dialog is modal and
        // ends before that function returns.
        question = message.second.as<DriveQuestion*>();
        const win::EntryField entry{message.window.child(kDataDriveEntry)};
        entry.setLimit(kDriveLength);
        entry.setText("C:");
        openOverTheDesktop(message.window);
        return 0;
    }
    case win::msg::kControl: {
        const std::string text = upperAscii(message.window.child(kDataDriveEntry).text());
        message.window.child(win::kDialogOk).enable(isDrive(text));
        return 0;
    }
    case win::msg::kCommand:
        if (message.first.low() == win::kDialogOk) {
            const std::string text = upperAscii(message.window.child(kDataDriveEntry).text());
            // Enter may ask for OK whatever the button shows.
            if (!isDrive(text))
                return 0;
            // Stored in capitals, so c: becomes C:. Cancel leaves the field alone.
            question->drive = text;
        }
        return win::defaultDialogProc(message);
    case win::msg::kDestroy:
        LibHelpDetach(message.window, nullptr);
        return win::defaultDialogProc(message);
    case win::msg::kQueryKeysHelp:
        return kSetUpKeysHelp;
    default:
        return win::defaultDialogProc(message);
    }
}

} // namespace

bool isDrive(std::string_view text)
{
    // The length is tested first, so that neither index can run past the end; the cast keeps
    // negative values from isalpha, which does not allow them.
    return text.size() == kDriveLength && std::isalpha(static_cast<unsigned char>(text[0])) != 0 &&
           text[1] == ':';
}

bool servicesAnswer()
{
    LmsStatus status;
    const Code code = callSync(LmsQueryObjectStgGroupNames, &status);
    kernel::freeSegment(status.valueAs<void>());
    return code == Code::Ok;
}

ServicesWait waitForServices()
{
    const int result =
        win::runDialog({&desktopResources(), kServicesWaitDialog, waitDialogProc, win::kDesktop});
    // Any result besides OK and kGaveUp counts as Cancelled, after which run ends without a
    // message.
    return result == win::kDialogOk ? ServicesWait::Up
           : result == kGaveUp      ? ServicesWait::GaveUp
                                    : ServicesWait::Cancelled;
}

std::optional<std::string> askDataDrive(win::Window owner)
{
    DriveQuestion question;
    if (win::runDialog({&desktopResources(), kDataDriveDialog, dataDriveDialogProc, owner, win::kDesktop,
                        &question}) != win::kDialogOk)
        return std::nullopt;
    return question.drive;
}

} // namespace lumaris::setup

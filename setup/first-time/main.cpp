/*
 * Runs the set-up's window thread from start to end: reads the options, checks that the object
 * server answers, asks the remaining questions, starts the worker and then pumps messages until
 * the main window closes. Both threads share state(); the window thread fills in the options and
 * the windows before it starts the worker, which only reads them. The worker reports by posted
 * messages, and progressDialogProc answers its end notice through the promise outcomeShown.
 */
#include "desktop/common/error_box.h"
#include "desktop/common/progress_indicator.h"
#include "desktop/common/thread.h"
#include "outside/desktop-common/national.h"
#include "outside/desktop-common/profile.h"
#include "outside/desktop-common/resources.h"
#include "outside/desktop-common/task_list.h"
#include "outside/item-manager/item_manager.h"
#include "platform/kernel/file.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/text.h"
#include "platform/window/all.h"
#include "setup/first-time/dialogs.h"
#include "setup/first-time/set_up.h"
#include "setup/first-time/texts.h"
#include "store/definitions.h"
#include "store/object_store.h"

namespace lumaris::setup {
namespace {

constexpr const char* kMainClass = "NewApp";
constexpr u16 kWorkerStackSize = 8096;

bool isOption(std::string_view text)
{
    return text.size() == 2 && (text[0] == '-' || text[0] == '/');
}

// The key's presence is what askFirst tests on the next run. After a failure it is removed, so a
// new attempt starts without the question about lost folders.
void writeMark(bool succeeded)
{
    const kernel::Profile profile = kernel::Profile::user();
    if (!succeeded) {
        profile.removeKey(kDesktopApplication, kSetUpMarkKey);
        return;
    }
    std::string date;
    std::string time;
    LibQueryDateText(date);
    LibQueryTimeText(time);
    profile.writeText(kDesktopApplication, kSetUpMarkKey, "4.0 " + date + " " + time);
}

win::Answer progressDialogProc(const win::Message& message)
{
    switch (message.id) {
    case kProgressNotice:
        message.window.child(kProgressText).setText(messageText(static_cast<StringId>(message.first.low())));
        return 0;
    case kEndNotice: {
        const bool succeeded = message.first.low() == 1;
        message.window.child(kProgressPie).hide();
        writeMark(succeeded);
        MsgBox(message.window, succeeded ? kSucceeded : kFailed,
               win::box::kOk | (succeeded ? win::box::kInformation : win::box::kError));
        // Only now may the worker go on: it closes both windows next, and the message box must
        // have been answered before that. A second set_value would throw, so the end notice may
        // come only once.
        state().outcomeShown.set_value();
        return 0;
    }
    default:
        return win::defaultDialogProc(message);
    }
}

win::Answer mainWindowProc(const win::Message& message)
{
    switch (message.id) {
    case win::msg::kPaint: {
        auto painter = win::Painter::beginPaint(message.window);
        painter.erase();
        return 0;
    }
    case win::msg::kClose:
        win::postQuit();
        return 0;
    default:
        return win::defaultProc(message);
    }
}

/// Replaces the long begin file by the short one, so that it runs once. A failure is not reported.
void replaceBeginFile()
{
    const std::string drive = state().options.beginDrive;
    const std::string shortFile = drive + "\\QORTBEGN.SHT";
    // The source is deleted only after a successful copy, so that a failed copy leaves it there
    // for another try.
    if (!failed(kernel::copyFile(shortFile, drive + "\\QORTBEGN.CMD")))
        kernel::deleteFile(shortFile);
}

/// The questions before the work. False when the program is to end without it.
bool askFirst(win::Window frame)
{
    const SetUpOptions& options = state().options;
    if (options.database != "QORTDB")
        MsgBox(frame, kOtherDatabase, win::box::kOk | win::box::kInformation, 0, {options.database});
    // No is the default, so that Enter alone does not give up the existing folders.
    if (kernel::Profile::user().read(kDesktopApplication, kSetUpMarkKey) &&
        MsgBox(frame, kAskRepeat, win::box::kYesNo | win::box::kQuestion | win::box::kSecondIsDefault) !=
            win::BoxAnswer::Yes)
        return false;
    if (options.dataDrive.empty()) {
        // Unattended, the question would wait for ever.
        if (win::isUnattended()) {
            MsgBox(frame, kNoDataDrive, win::box::kOk | win::box::kError);
            return false;
        }
        const auto drive = askDataDrive(frame);
        if (!drive)
            return false;
        state().options.dataDrive = *drive;
    }
    return true;
}

bool startWork(win::Window frame)
{
    registerProgressIndicator();
    const win::Dialog progress =
        win::loadDialog({&desktopResources(), kProgressDialog, progressDialogProc, frame});
    if (!progress)
        return false;
    // The worker posts to this window from its first step, so it must be stored before the thread
    // starts.
    state().progressDialog = progress;
    progress.activate();
    progress.show();
    if (StartThread(runWorker, kWorkerStackSize) == kNoThread) {
        MsgBox(frame, kNoThread, win::box::kOk | win::box::kError);
        progress.destroy();
        return false;
    }
    return true;
}

int run(const kernel::Arguments& arguments)
{
    LibSetProfileMode(0);
    state().options = parseOptions(arguments);
    const win::MessageQueue queue;
    win::registerClass(kMainClass, {mainWindowProc});
    ErrInit();

    bool servicesUp = servicesAnswer();
    bool cancelled = false;
    // Only a start with a drive option waits here; without one, a server that does not answer ends
    // the program with a message.
    if (!servicesUp && state().options.fromBeginFile) {
        const ServicesWait result = waitForServices();
        servicesUp = result == ServicesWait::Up;
        cancelled = result == ServicesWait::Cancelled;
    }
    // Stands before the early exits below, so the short begin file takes over even when the server
    // is down or the wait was cancelled.
    if (state().options.fromBeginFile && !state().options.beginDrive.empty())
        replaceBeginFile();
    if (!servicesUp) {
        if (!cancelled)
            MsgBox(win::kDesktop, kServicesDown, win::box::kOk | win::box::kError);
        return 0;
    }

    const std::string title = messageText(kTitle);
    const win::Frame frame = win::createFrame({.title = title, .clientClass = kMainClass});
    if (!frame)
        return 0;
    state().mainWindow = frame;
    if (askFirst(frame) && startWork(frame)) {
        const TaskEntry task = SmAddTaskEntry(frame, title.substr(0, kTaskTitleLength));
        win::runMessageLoop();
        SmRemoveTaskEntry(task);
    }
    // The flag is exchanged in one step here and in the worker's logOff, so that only one of the
    // two threads logs off.
    if (state().loggedOn.exchange(false))
        callSync(OIMLOGOFF, nullptr);
    return 0;
}

} // namespace

SetUpState& state()
{
    static SetUpState shared;
    return shared;
}

SetUpOptions parseOptions(const kernel::Arguments& arguments)
{
    SetUpOptions options;
    for (size_t at = 0; at < arguments.size(); ++at) {
        if (!isOption(arguments[at]))
            continue;
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(arguments[at][1])));
        const bool hasNext = at + 1 < arguments.size();
        // The arguments -b e: -D c: -f mydb give E:, C: and MYDB. A drive option without a valid
        // drive is passed over, and what follows it is then looked at as an argument itself; -F
        // takes whatever follows. Of a repeated option the last one counts.
        if ((letter == 'B' || letter == 'D') && hasNext && isDrive(arguments[at + 1])) {
            (letter == 'B' ? options.beginDrive : options.dataDrive) = upperAscii(arguments[++at]);
            options.fromBeginFile = true;
        } else if (letter == 'F' && hasNext) {
            options.database = upperAscii(arguments[++at]);
        }
    }
    return options;
}

} // namespace lumaris::setup

int main(int argc, char** argv)
{
    lumaris::kernel::runMain(argc, argv, lumaris::setup::run);
}

// The desktop program's start, its message loop, the kill signal with its watchdog, and its end.
#include "base/utility/startup.h"
#include "desktop/common/error_log.h"
#include "desktop/common/thread.h"
#include "desktop/common/window_tools.h"
#include "desktop/logon/logo.h"
#include "desktop/logon/logon_ids.h"
#include "desktop/panel/ids.h"
#include "desktop/panel/messages.h"
#include "desktop/panel/program.h"
#include "outside/desktop-common/task_list.h"
#include "outside/desktop-common/text.h"
#include "outside/item-manager/item_manager.h"
#include "outside/list-window/list_object.h"
#include "platform/kernel/process.h"
#include "platform/window/all.h"

namespace lumaris::panel {
namespace {

constexpr const char* kInstanceName = "\\SEM\\LUMARIS\\DESKTOP";
constexpr size_t kFewestClasses = 5;
constexpr auto kWatchdogGrace = kernel::Milliseconds{10000};

// closing has to be set before the quit is posted. runDesktop's loop takes a quit without that
// flag for the end of the host's session, cancels it and posts a close instead. Help is detached
// from the client's parent, the frame that runDesktop attached it to.
void endStart(win::Window client)
{
    Program& p = program();
    LibHelpDetach(client.parent(), nullptr);
    p.closing = true;
    win::postQuit();
}

/// Ends the process when a kill signal is not answered in time. Its exit runs nothing, since the blocked
/// thread may hold any lock.
void watchdogThread()
{
    Program& p = program();
    for (;;) {
        // Each round arms the flag and sets the semaphore, so that wait() holds the thread until
        // killSignal clears it. A signal answered after 3 seconds has cleared the flag when the 10
        // seconds are over, and the loop arms itself again; an unanswered one finds it still set,
        // and the process ends.
        p.watchdogArmed = true;
        p.watchdogWake.set();
        p.watchdogWake.wait();
        kernel::sleep(kWatchdogGrace);
        if (p.watchdogArmed)
            kernel::exitProcessAtOnce(0);
    }
}

// The message is posted, not sent, so the handler need not wait for a main thread that may be
// blocked. The answer is killSignalSeen; until it runs, the watchdog's time counts.
void killSignal()
{
    Program& p = program();
    p.mainClient.post(kKillSignal);
    p.watchdogWake.clear();
}

// This must be asked before runDesktop creates its own frame, which would be found as well.
bool someFrameIsMainPanel()
{
    return !framesWithClient(kMainPanelClass).empty();
}

} // namespace

Program& program()
{
    static Program state;
    return state;
}

// The close is only posted, so on the main thread the watchdog is disarmed before the close is
// handled. The grace time thus measures whether the thread still takes messages, not how long
// closing lasts.
void killSignalSeen()
{
    Program& p = program();
    p.mainClient.post(win::msg::kClose);
    p.watchdogArmed = false;
}

// Both answers can follow a stopped start: a failure answers 0, and a refused logon 1, just like
// success. Whether the desktop goes on is told by closing, which endStart sets.
win::Answer startUp(win::Window client, ErrorChain* pChain)
{
    Program& p = program();
    const WaitPointer wait;
    const ErrorLog log{fn::kStartUp, pChain};

    p.logon = {.owner = client};
    switch (DesktopLogon(&p.logon, ServerCheck::On)) {
    case LogonResult::Failed:
        ErrBox(client, text::kLogonFailed, win::box::kError, boxhelp::kLogonFailed, p.logon.ulLogLink);
        endStart(client);
        return 0;
    case LogonResult::Refused:
    case LogonResult::WrongPassword:
        endStart(client);
        return 1;
    case LogonResult::NotOnServer:
        MsgBox(client, text::kNotOnServer, win::box::kInformation | win::box::kHelp, boxhelp::kNotOnServer);
        endStart(client);
        return 1;
    case LogonResult::LoggedOn:
        break;
    }
    p.userNumber = static_cast<u16>(p.logon.sUserNumber);
    p.userNumberText = std::to_string(p.logon.sUserNumber);

    oim::Reply classes;
    // The count is judged only after a successful call: 4 classes end the start and 5 let it go
    // on, but a failed call does not stop it.
    if (classes.call(OIMENUMERATECLASSES, oim::kSystemName) == Code::Ok && classes.aux() < kFewestClasses) {
        MsgBox(client, text::kTooFewClasses, win::box::kInformation);
        endStart(client);
        return 0;
    }
    oim::Reply workbaskets;
    if (workbaskets.call(OIMENUMERATEWORKBASKETS, oim::kSystemName) == Code::Ok && workbaskets.aux() == 0) {
        MsgBox(client, text::kNoWorkbasket, win::box::kInformation);
        endStart(client);
        return 0;
    }

    StartThread(cleanUpThread, kWorkerStack);
    StartThread(watchdogThread, kWorkerStack);
    kernel::setKillHandler(killSignal);
    LobjInit(p.userNumber, log.chain());

    if (!ReadUserLogonValues(p.userNumberText, p.options, log.chain())) {
        log.failure(5, logon::fn::kReadUserLogonValues)
            .box(client, text::kOptionsNotRead, boxhelp::kOptionsNotRead);
        endStart(client);
        return 0;
    }
    {
        const WaitPointer building;
        if (!buildMainPanel(client, log.chain())) {
            log.failure(7, fn::kMainPanel).box(client, text::kPanelNotBuilt, boxhelp::kPanelNotBuilt);
            endStart(client);
            return 0;
        }
    }
    // A panel can be built without error and still be empty, when the user has no rights to show
    // anything; that ends the start with its own text.
    if (grid::itemCount(client) == 0) {
        log.box(client, text::kPanelEmpty, boxhelp::kPanelEmpty);
        endStart(client);
        return 0;
    }
    return 1;
}

int runDesktop()
{
    const ErrorLog log{fn::kProgramStart};
    const win::AnchorBlock anchor;
    const win::MessageQueue queue;
    if (!queue)
        return log.failure(2, called::kCreateMessageQueue).answer(0);
    Program& p = program();
    // The wait pointer sits in an optional so that it can end early, before the box or the message
    // loop; otherwise it would last until this function returns.
    std::optional<WaitPointer> wait{std::in_place};

    if (!win::registerClass(kMainPanelClass, {SELECTIONPANELCLIENTWNDPROC, 0, 4}))
        return log.failure(3, called::kRegisterClass).answer(0);
    std::string title;
    if (!LibLoadString(text::kProductTitle, title, log.chain()))
        return log.failure(6, called::kLibLoadString).answer(0);

    // The layer sees only this process, so the machine's run-time name tells of a desktop elsewhere.
    auto instance = kernel::NamedSemaphore::create(kInstanceName);
    if (!instance || someFrameIsMainPanel()) {
        wait.reset();
        MsgBox(win::kDesktop, text::kRunningAlready, win::box::kInformation);
        return 0;
    }

    const win::Frame frame = win::createFrame({
        .flags = win::frame::kStandard | win::frame::kVerticalScroll | win::frame::kDefaultPlacement,
        .title = title,
        .clientClass = kMainPanelClass,
        .clientStyle = win::style::kSyncPaint,
        .resources = &desktopResources(),
        .id = kMainResources,
    });
    if (!frame)
        return log.failure(7, {called::kCreateFrame, win::lastError()}).answer(0);
    // The icons show it when they need it.
    frame.verticalScrollBar().hide();
    frame.show();
    p.mainClient = frame.client();
    p.processId = frame.processId();
    SmAddTaskEntry(frame, std::string_view{title}.substr(0, kTaskTitleLength));
    if (!frame.setIcon(desktopResources().icon(kProductIcon)))
        return log.failure(8, called::kLoadIcon).answer(0);
    if (!LibHelpAttach(frame, log.chain()))
        log.failure(9, called::kLibHelpAttach).box(frame, text::kHelpNotAttached, boxhelp::kHelpNotAttached);

    LmsStatus status;
    if (const Code started = LmsInit(&status); started != Code::Ok)
        return log.failure(10, {called::kLmsInit, started}).answer(0);

    // Logon and panel building run from this posted message, inside the loop below, when the frame
    // has been shown and mainClient is set.
    p.mainClient.post(kStartUp);
    wait.reset();

    // getMessage answers false for a quit. With closing set, the loop ends; otherwise the close
    // goes to the window in the message, or to the main frame when that is null.
    for (win::Message message;;) {
        if (win::getMessage(message)) {
            win::dispatch(message);
            continue;
        }
        if (p.closing)
            break;
        // The host's session ends: that becomes the ordinary close of the panel that it names.
        win::cancelShutdown();
        const win::Window target = message.first.as<win::Window>();
        win::Frame{target ? target : frame}.post(win::msg::kClose);
    }
    frame.destroy();
    kernel::setKillHandler(nullptr);
    LibTerminate();
    return 0;
}

} // namespace lumaris::panel

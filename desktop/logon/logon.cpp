/*
 * Logs the system on to the item manager in the background, and then the user through a modal
 * dialog. DesktopLogon starts the system logon, shows the logo and runs the dialog. A press of
 * Logon starts logonThread, which waits for the system logon, checks the password and posts its
 * outcome to the dialog, which then ends or stays open for another try. After an accepted password
 * DesktopLogon does the user logon itself. Dialog, thread and DesktopLogon share one LogonState
 * and the caller's LogonBlock, so DesktopLogon waits for attemptThread before it uses the outcome.
 */
#include "desktop/logon/logon.h"

#include "desktop/common/error_log.h"
#include "desktop/common/thread.h"
#include "desktop/common/window_tools.h"
#include "desktop/logon/logo.h"
#include "desktop/logon/logon_ids.h"
#include "outside/desktop-common/memory.h"
#include "outside/desktop-common/profile.h"
#include "outside/desktop-common/text.h"
#include "outside/item-manager/item_manager.h"
#include "outside/item-manager/password.h"
#include "outside/item-manager/settings.h"
#include "platform/kernel/code_page.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/scope.h"
#include "platform/kernel/semaphore.h"
#include "platform/kernel/text.h"
#include "platform/window/controls.h"
#include "store/definitions.h"

#include <array>
#include <atomic>

namespace lumaris {
namespace {

using namespace logon;

inline constexpr u16 kDefaultAttemptLimit = 3;

/// One logon at a time runs in a process, so this is the module's whole state. The system logon's status
/// block lives here because that logon completes after DesktopLogon has moved on.
struct LogonState {
    InstallType type = InstallType::None;
    ServerCheck check = ServerCheck::Off;
    kernel::RamSemaphore systemLogon; ///< Set until the system logon has completed.
    // Whether somebody has already waited for the system logon; DesktopLogon resets it for each
    // new one.
    std::atomic<bool> systemAwaited = false;
    LmsStatus systemStatus;
    std::atomic<u16> attempts = 0; ///< Never reset.
    std::atomic<u16> limit = kDefaultAttemptLimit;
    /// From a press of Logon until the dialog takes its thread's answer, the dialog ignores Logon, Cancel
    /// and its close: a press queued ahead of the answer must not start a second attempt.
    std::atomic<bool> attemptRunning = false;
    /// Set from a press of Logon until its thread has ended, so that the logon does not end under it.
    kernel::RamSemaphore attemptThread;
    // Eight characters and the closing zero.
    std::array<char, kLongestEntry + 1> password{};
};

LogonState& state()
{
    static LogonState logonState;
    return logonState;
}

void wipePassword()
{
    // A volatile write, so that the wipe is not optimised away as a dead store.
    for (volatile char& c : state().password)
        c = 0;
}

void postToDialog(const LogonBlock& block, u16 command)
{
    block.dialog.post(win::msg::kCommand, command);
}

/// A box of the attempt's thread, owned by the dialog; none once the dialog has gone, as nobody would see it.
void attemptBox(const LogonBlock& block, StringId message, u16 help)
{
    if (block.dialog.alive())
        MsgBox(block.dialog, message, win::box::kInformation, help);
}

/// Waits for the system logon once, whoever asks first. False when the wait failed.
bool awaitSystemLogon(ErrorChain* chain)
{
    // The exchange lets only the first caller through to the wait; a second try after a wrong
    // password returns true at once. True says that the logon has completed, not that it
    // succeeded: that stands in systemStatus.
    if (state().systemAwaited.exchange(true))
        return true;
    const kernel::Error waited = state().systemLogon.wait();
    if (waited == kernel::Error::None)
        return true;
    ErrorLog{fn::kLogonThread, chain}.failure(1, {called::kRequestSemaphore, waited});
    return false;
}

u16 attemptLimit()
{
    return profile::readNumber(profile::Name::Logon, profile::Name::AttemptLimit)
        .value_or(kDefaultAttemptLimit);
}

LogonResult checkServerLogon()
{
    // A missing entry counts as 0, so a logon on the server is refused unless the profile allows
    // it.
    const auto allowed = profile::readNumber(profile::Name::Logon, profile::Name::AllowedOnServer);
    return allowed.value_or(0) != 0 ? LogonResult::LoggedOn : LogonResult::NotOnServer;
}

enum class PasswordCheck { Refused = 0, Accepted = 1, Failed = 2 };

/// Compares in upper case. An unknown user, a missing or malformed verifier and a wrong password look
/// alike to the user: the fields are emptied for the next try.
PasswordCheck checkUserPassword(win::Window dialog, std::string_view typedId, std::string_view typedPassword,
                                i16& userNumber)
{
    const kernel::CodePage& codePage = kernel::CodePage::current();
    // Both are folded before use. The id is the key of the profile lookup, so "clerk" finds the
    // entry of "CLERK", and the verifier is matched against the upper-case password.
    const std::string userId = codePage.upper(typedId);
    const std::string password = codePage.upper(typedPassword);

    bool accepted = false;
    if (const auto number = profile::read(profile::Name::Logon, {profile::Name::NumberOfUser, userId});
        number && !number->empty()) {
        // The number leads to the user's own section, which holds the verifier. It is set as soon
        // as the id is found, even if the password is then refused, so it means something to the
        // caller only after Accepted.
        userNumber = static_cast<i16>(parseNumber<long>(*number).value_or(0));
        const auto verifier =
            profile::read(profile::userSection(static_cast<u16>(userNumber)), profile::Name::Verifier);
        accepted = verifier && !verifier->empty() && oim::matchesVerifier(password, *verifier);
    }
    if (accepted)
        return PasswordCheck::Accepted;

    // Only the password is cleared. The user id stays, wholly selected, so that typing replaces
    // it.
    dialog.child(kPasswordField).setText("");
    const win::EntryField idField{dialog.child(kUserIdField)};
    idField.select(0, win::EntryField::kEnd);
    idField.setFocus();
    return PasswordCheck::Refused;
}

/// The system logon's outcome, once it is known; LoggedOn lets the user's attempt go on.
LogonResult systemLogonOutcome(LogonBlock& block)
{
    // The status keeps its value between attempts, so each try judges the same outcome again.
    LmsStatus& status = state().systemStatus;
    switch (status.usReturnCode) {
    case Code::Ok:
        if (state().type == InstallType::Server && state().check == ServerCheck::On) {
            const LogonResult allowed = checkServerLogon();
            if (allowed != LogonResult::LoggedOn) {
                // The system is logged on at this point, so a refusal has to log it off again.
                oim::Reply{}.call(OIMLOGOFF);
                return allowed;
            }
        }
        return LogonResult::LoggedOn;
    case Code::LogonConflict:
        attemptBox(block, text::kLoggedOnAlready, kLogonRefusedHelp);
        // On a conflict the status carries memory that is freed here; the zero keeps the old
        // pointer from being used or freed again.
        LibSegFree(status.valueAs<void>());
        status.ulValue = 0;
        return LogonResult::Refused;
    case Code::NoSuchDatabase:
        attemptBox(block, text::kNoDatabase, kLogonRefusedHelp);
        return LogonResult::Refused;
    default:
        // The link takes the item manager's log entry first, because ErrorLog gets the address of
        // this same link.
        block.ulLogLink = status.ulLogEntry;
        ErrorLog{fn::kLogonThread, &block.ulLogLink}.failure(2, {called::kOimLogon, status});
        return LogonResult::Failed;
    }
}

/// One press of Logon. It tells the dialog only by posting, and by the block's result.
void logonThread(LogonBlock* block)
{
    // Declared first and so run last: the semaphore is cleared on every way out, after the wait
    // pointer, the queue and the anchor are gone.
    const kernel::ScopeExit ended{[] { state().attemptThread.clear(); }};
    const win::AnchorBlock anchor;
    const win::MessageQueue queue;
    std::optional<WaitPointer> wait{std::in_place};

    // The result is written before the post, because the dialog reads it as soon as the command
    // arrives.
    const auto finish = [&](LogonResult result, u16 command = kAttemptEnded) {
        block->result = result;
        postToDialog(*block, command);
    };

    if (!awaitSystemLogon(&block->ulLogLink))
        return finish(LogonResult::Failed);
    if (const LogonResult system = systemLogonOutcome(*block); system != LogonResult::LoggedOn)
        return finish(system);

    // Read afresh for each attempt, and kept in the state for DesktopLogon, which applies the same
    // limit after a refused user logon. The attempt is counted before the check, so an accepted
    // password counts too.
    state().limit = attemptLimit();
    const u16 attempt = ++state().attempts;

    const std::string userId = block->dialog.child(kUserIdField).text().substr(0, kLongestEntry);
    LibCopyText(state().password, block->dialog.child(kPasswordField).text());
    const PasswordCheck check =
        checkUserPassword(block->dialog, userId, state().password.data(), block->sUserNumber);
    // Wiped before a result is posted or a box is shown, whichever way the check went.
    wipePassword();

    switch (check) {
    case PasswordCheck::Failed:
        ErrorLog{fn::kLogonThread, &block->ulLogLink}.failure(3, {fn::kCheckUserPassword, 2});
        return finish(LogonResult::Failed);
    case PasswordCheck::Accepted:
        LibCopyText(block->szUserId, kernel::CodePage::current().upper(userId));
        return finish(LogonResult::LoggedOn, kAccepted);
    case PasswordCheck::Refused:
        break;
    }
    // Ends the wait pointer before a box that waits for the user.
    wait.reset();
    const u16 limit = state().limit;
    // A limit of 0 means no limit. With 3, attempts 1 and 2 leave the dialog open after a wrong
    // password, and attempt 3 ends it with Refused.
    if (limit != 0 && attempt >= limit) {
        attemptBox(*block, text::kAttemptsUsedUp, kLogonRefusedHelp);
        return finish(LogonResult::Refused);
    }
    attemptBox(*block, text::kWrongPassword, kWrongPasswordHelp);
    finish(LogonResult::WrongPassword);
}

void updateLogonButton(win::Window dialog)
{
    // Only an empty user id disables the button; an empty password goes through to the check.
    dialog.child(kLogonButton).enable(!dialog.child(kUserIdField).text().empty());
}

win::Answer initLogonDialog(const win::Message& m)
{
    // The dialog can open several times in one logon, so each opening starts with an empty
    // password buffer and no running attempt.
    wipePassword();
    state().attemptRunning = false;
    auto* block = m.second.as<LogonBlock*>();
    // Later messages do not carry the creation parameter, so logonCommand takes the block from the
    // window. The thread in turn reaches the fields through the block's `dialog`.
    m.window.setWord(0, block);
    block->dialog = m.window;
    LibPositionDialog(win::kDesktop, m.window, DialogPlace::Centered);
    win::EntryField{m.window.child(kUserIdField)}.setLimit(kLongestEntry);
    win::EntryField{m.window.child(kPasswordField)}.setLimit(kLongestEntry);
    updateLogonButton(m.window);
    m.window.child(kUserIdField).setFocus();
    return 1;
}

void startAttempt(win::Window dialog, LogonBlock* block)
{
    if (state().attemptRunning.exchange(true))
        return;
    // Set before the thread starts. The thread clears it at its end, and a set that came after
    // that would leave DesktopLogon waiting for ever.
    state().attemptThread.set();
    if (StartThread(logonThread, kWorkerStack, block) == kNoThread) {
        state().attemptThread.clear();
        state().attemptRunning = false;
        // No thread is there to post an answer, so the dialog ends itself here; the 1 makes
        // DesktopLogon take the result from the block.
        block->result = LogonResult::Failed;
        ErrorLog{fn::kDesktopLogon, &block->ulLogLink}.failure(5, called::kStartThread);
        win::Dialog{dialog}.end(1);
    }
}

void cancelLogon(win::Window dialog, LogonBlock* block)
{
    if (state().attemptRunning)
        return;
    // The logoff may follow only once the system logon has completed, so an early Cancel holds the
    // dialog until then. After a failed wait no logoff is sent.
    if (awaitSystemLogon(&block->ulLogLink))
        oim::Reply{}.call(OIMLOGOFF);
    block->result = LogonResult::Refused;
    win::Dialog{dialog}.end(1);
}

win::Answer logonCommand(const win::Message& m)
{
    auto* block = m.window.data<LogonBlock>();
    switch (win::CommandEvent::from(m).id) {
    case kLogonButton:
        // The button's state stands for a non-empty user id, so a command that comes while it is
        // disabled starts nothing.
        if (m.window.child(kLogonButton).isEnabled())
            startAttempt(m.window, block);
        return 0;
    case kCancelButton:
    case win::kDialogCancel:
        cancelLogon(m.window, block);
        return 0;
    case kAccepted:
        state().attemptRunning = false;
        win::Dialog{m.window}.end(1);
        return 0;
    case kAttemptEnded:
        state().attemptRunning = false;
        // WrongPassword is the one result that leaves the dialog open; checkUserPassword has
        // already prepared the fields for the next try.
        if (block->result != LogonResult::WrongPassword)
            win::Dialog{m.window}.end(1);
        return 0;
    default:
        return 0;
    }
}

win::Answer logonKey(const win::Message& m)
{
    const win::KeyEvent key = win::KeyEvent::from(m);
    // While Logon is disabled, LibDlgTabKeys sees the key first. A key that it does not take, and
    // every key while Logon is enabled, gets the default handling.
    if (!m.window.child(kLogonButton).isEnabled() &&
        LibDlgTabKeys(m.window, key, kLogonButton, kCancelButton, kUserIdField, kPasswordField))
        return 1;
    return win::defaultDialogProc(m);
}

/// The user logon of one accepted attempt.
LogonResult logOnUser(LogonBlock& block)
{
    const bool standalone = state().type == InstallType::Standalone;
    u16 flags = block.fMode != 0 ? oim::kLogonExclusive : oim::kLogonShared;
    // A missing entry counts as 1, so the one-machine flag needs an explicit 0 in the profile, and
    // a standalone installation never sets it.
    if (!standalone &&
        profile::readNumber(profile::Name::Logon, profile::Name::SeveralMachines).value_or(1) == 0)
        flags |= oim::kLogonOneMachine;
    // Held in a variable because the call below gets a pointer into it.
    const std::string number = std::to_string(block.sUserNumber);
    if (profile::readNumber(profile::userSection(static_cast<u16>(block.sUserNumber)),
                            profile::Name::AccessLevel)
            .value_or(0) == 3)
        flags |= oim::kLogonMayCheckInAll;

    oim::Reply reply;
    const Code code =
        reply.call(OIMLOGON, oim::kDefaultDatabase, oim::kSystemName, block.szUserId, number.c_str(), flags);
    if (code == Code::Ok)
        return LogonResult::LoggedOn;
    if (code == Code::LoggedOnElsewhere) {
        std::string machine = reply.text().substr(0, kLongestEntry);
        // The trim gets only a pointer to the characters and cannot change the string's size, so
        // the box is given c_str(), which ends at the first zero.
        LibTrimText(machine.data());
        MsgBox(block.owner, text::kLoggedOnElsewhere, win::box::kInformation | win::box::kHelp, kLogonHelp,
               {machine.c_str()});
        // This refusal need not end the logon: DesktopLogon shows the dialog again while attempts
        // remain.
        return LogonResult::Refused;
    }
    block.ulLogLink = reply.logEntry();
    ErrorLog{fn::kDesktopLogon, &block.ulLogLink}.failure(4, {called::kOimLogon, reply});
    return LogonResult::Failed;
}

} // namespace

std::span<const char> logon::PasswordBuffer()
{
    // The span covers the whole array, also behind a shorter password, and shows the live buffer,
    // so its content changes while an attempt runs.
    return state().password;
}

InstallType QueryInstallType()
{
    std::string type;
    // No text or an empty one gives None, which ends the logon as failed. Case does not matter,
    // and a text other than the two below counts as a workstation.
    if (!LibQueryMachineType(type, nullptr) || type.empty())
        return InstallType::None;
    const std::string upper = upperAscii(type);
    if (upper == "SERVER")
        return InstallType::Server;
    if (upper == "STANDALONE")
        return InstallType::Standalone;
    return InstallType::Workstation;
}

bool CheckServices(const LogonBlock& block, InstallType type)
{
    oim::Reply reply;
    if (reply.call(LmsQueryObjectStgGroupNames) == Code::Ok)
        return true;
    // A workstation is told to look to the server, the other types to start their own services.
    MsgBox(block.owner, type == InstallType::Workstation ? text::kServerSilent : text::kServicesSilent,
           win::box::kInformation);
    return false;
}

bool ReadUserLogonValues(std::string_view userNumber, UserLogonValues& values, ErrorChain* pChain)
{
    const profile::Path section{profile::Name::User, userNumber};
    const ErrorLog log{fn::kReadUserLogonValues, pChain};
    const auto access = profile::readNumber(section, profile::Name::AccessLevel);
    if (!access)
        return log.failure(1, called::kLibProfileRead).answer(false);
    // Stored at once, so it is already set if a later read fails. The other two are stored only
    // after both were found, and with a nonzero full access they keep what the caller had in them.
    values.fullAccess = *access;
    if (values.fullAccess != 0)
        return true;
    const auto fileRoom = profile::readNumber(section, profile::Name::FileRoomRight);
    if (!fileRoom)
        return log.failure(2, called::kLibProfileRead).answer(false);
    const auto workbaskets = profile::readNumber(section, profile::Name::WorkbasketRight);
    if (!workbaskets)
        return log.failure(3, called::kLibProfileRead).answer(false);
    values.fileRoom = *fileRoom;
    values.workbaskets = *workbaskets;
    return true;
}

win::Answer LogonDlgProc(const win::Message& message)
{
    switch (message.id) {
    case win::msg::kInitDialog:
        return initLogonDialog(message);
    case win::msg::kControl:
        if (win::ControlEvent::from(message).id == kUserIdField)
            updateLogonButton(message.window);
        return 0;
    case win::msg::kKey:
        return logonKey(message);
    case win::msg::kCommand:
        return logonCommand(message);
    case win::msg::kClose:
        // The close becomes a Cancel command, so that cancelLogon does the logoff. That tests
        // attemptRunning again, as an attempt may start while the command is queued.
        if (!state().attemptRunning)
            message.window.post(win::msg::kCommand, kCancelButton);
        return 0;
    default:
        return win::defaultDialogProc(message);
    }
}

LogonResult DesktopLogon(LogonBlock* pBlock, ServerCheck check)
{
    LogonBlock& block = *pBlock;
    LogonState& s = state();
    s.check = check;
    s.type = QueryInstallType();
    if (s.type == InstallType::None)
        return block.result = LogonResult::Failed;
    // CheckServices has shown its box, hence Refused; for Failed the caller would show another.
    if (!CheckServices(block, s.type))
        return block.result = LogonResult::Refused;

    const oim::LogonSettings settings = oim::logonSettings(oim::Role::Desktop);
    // Set before the call, because the completion could otherwise come first and its signal be
    // lost.
    s.systemLogon.set();
    s.systemAwaited = false;
    const u16 systemFlags = block.fMode != 0 ? oim::kLogonExclusive : oim::kLogonShared;
    const Code started = OIMLOGON(oim::kDefaultDatabase, oim::kSystemName, settings.identity.userId.c_str(),
                                  settings.identity.password.c_str(), systemFlags, 3,
                                  kernel::SemaphoreHandle{s.systemLogon}.value(), 0, &s.systemStatus);
    const ErrorLog log{fn::kDesktopLogon, &block.ulLogLink};
    if (started != Code::Ok) {
        // A logon that did not start will not complete, so the semaphore is cleared here.
        s.systemLogon.clear();
        block.ulLogLink = s.systemStatus.ulLogEntry;
        return block.result = log.failure(1, {called::kOimLogon, started}).answer(LogonResult::Failed);
    }

    // The system logon runs on while the logo shows. The dialog's answer is not used, so a missing
    // icon does not stop the logon.
    if (logoDisplayTime() != 0)
        runDesktopDialog(kLogoDialog, LogoDlgProc, block.owner, 1);

    for (;;) {
        block.result = LogonResult::Refused;
        const int ended = runDesktopDialog(kLogonDialog, LogonDlgProc, block.owner, &block);
        if (ended == win::kDialogFailed) {
            // Nobody else waits for the system logon now.
            if (awaitSystemLogon(&block.ulLogLink))
                oim::Reply{}.call(OIMLOGOFF);
            return block.result = log.failure(2, {called::kRunDialog, -1}).answer(LogonResult::Failed);
        }
        // The dialog ends itself only with 1. One that was destroyed, with its owner say, took no answer
        // of an attempt that may still run: once that has ended, the logon ends as a cancel does.
        s.attemptThread.wait();
        // Emptied only after the wait, because the thread uses the handle for its fields, boxes
        // and posts.
        block.dialog = {};
        if (ended != 1) {
            if (awaitSystemLogon(&block.ulLogLink))
                oim::Reply{}.call(OIMLOGOFF);
            return block.result = LogonResult::Refused;
        }
        if (block.result != LogonResult::LoggedOn)
            return block.result;

        block.result = logOnUser(block);
        if (block.result == LogonResult::Failed)
            return block.result;
        if (block.result == LogonResult::LoggedOn)
            return block.result;
        // Only Refused gets here, for a user logged on at another machine. With a limit of 3 the
        // dialog comes back after attempts 1 and 2 but not after 3; with 0 it comes back each
        // time.
        const u16 limit = s.limit;
        if (limit == 0 || s.attempts < limit)
            continue;
        MsgBox(block.owner, text::kAttemptsUsedUp, win::box::kInformation, kLogonRefusedHelp);
        return block.result = LogonResult::Refused;
    }
}

} // namespace lumaris

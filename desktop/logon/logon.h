// The logon module: it finds the installation type, checks that the storage services answer, logs the
// system on to the item manager while the logo shows, and then logs the user on through his own dialog.
// The desktop program runs the whole logon; other programs show only the logo (logo.h).
//
// One logon runs at a time in a process, on the caller's thread, which it keeps in its modal dialogs.
#pragma once

#include "outside/desktop-common/types.h"
#include "outside/item-manager/records.h"
#include "platform/window/message.h"

#include <span>

namespace lumaris {

enum class InstallType : u16 { None = 0, Server = 1, Standalone = 2, Workstation = 3 };

enum class LogonResult : u16 {
    Refused = 0, ///< Cancelled or refused; any message has been shown.
    LoggedOn = 1,
    Failed = 2, ///< Logged; the caller shows its own box.
    WrongPassword = 3,
    NotOnServer = 4,
};

/// The caller's record.
struct LogonBlock {
    win::Window owner; ///< Of the boxes. The dialog keeps its own handle in `dialog`.
    win::Window dialog;
    u16 fMode = 0; ///< 0: the system logs on shared, else exclusive.
    i16 sUserNumber = 0;
    char szUserId[oim::kLongestUserText + 1] = {};
    LogonResult result = LogonResult::Refused;
    u32 ulLogLink = 0; ///< The chain of the call that failed.
};

enum class ServerCheck : u16 { Off = 0, On = 1 };

/// The access words of a user.
struct UserLogonValues {
    u16 fullAccess = 0;
    u16 workbaskets = 0;
    u16 fileRoom = 0;
};

InstallType QueryInstallType();
bool CheckServices(const LogonBlock& block, InstallType type);
LogonResult DesktopLogon(LogonBlock* pBlock, ServerCheck check);

/// The other two words are read only when the full access is 0.
bool ReadUserLogonValues(std::string_view userNumber, UserLogonValues& values, ErrorChain* pChain);

/// The logon dialog's procedure; its creation parameter is the LogonBlock.
win::Answer LogonDlgProc(const win::Message& message);

namespace logon {

inline constexpr u16 kLogonDialog = 25000;

enum : u16 {
    kUserIdField = 25200,
    kPasswordField = 25201,
    kLogonButton = 25203,
    kCancelButton = 25204,
    kAccepted = 25206, ///< Posted by the logon thread.
    kAttemptEnded = 25207,
    kLogoEnd = 25217,
    kLogoIcon = 25218,
};

/// The longest user id and password that the dialog takes.
inline constexpr int kLongestEntry = 8;

/// The module's copy of the typed password. It holds the password only while an attempt checks it.
std::span<const char> PasswordBuffer();

} // namespace logon

} // namespace lumaris

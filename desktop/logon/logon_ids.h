// The resources of the logon module, and the names of its functions in the error log.
#pragma once

#include "outside/desktop-common/types.h"

namespace lumaris::logon {

namespace fn {
enum : StringId {
    kLogonThread = 25405,
    kCheckUserPassword = 25403,
    kCheckServerLogon = 25408,
    kReadUserLogonValues = 25600,
    kDesktopLogon = 25601,
};
} // namespace fn

namespace text {
enum : StringId {
    kWrongPassword = 25300,
    kAttemptsUsedUp = 25500,
    kNoDatabase = 25501,
    kLoggedOnAlready = 25502,
    kServicesSilent = 25504,
    kServerSilent = 25505,
    kLoggedOnElsewhere = 25506, ///< The other machine's name.
};
} // namespace text

/// Help panels.
enum : u16 {
    kLogonHelp = 25550,
    kLogoHelp = 1000,
    kWrongPasswordHelp = 25100,
    kLogonRefusedHelp = 25101,
};

} // namespace lumaris::logon

// KLDTQHAP: a stand-in for the terminal emulator's programming entry. Its host sessions are text files
// A.PS to Z.PS in the directory that the machine's settings name; a session's rows are the file's lines
// and its columns the longest line. A connection to a session is held by one process of the machine at a
// time, and ends with that process.
#pragma once

#include "platform/kernel/types.h"

#include <string_view>

namespace lumaris::terminal {

/// The functions of the entry that the stand-in serves; every other answers kFailed.
enum Function : u16 {
    kConnect = 1,
    kDisconnect = 2,
    kCopyToString = 8, ///< the return code goes in as the 1-based position
    kSetParameters = 9,
    kQuerySessions = 10, ///< the count comes back in the length
    kQueryStatus = 22,
};

enum ReturnCode : u16 {
    kOk = 0,
    kFailed = 1,
    kMore = 2,            ///< a query that had too little room
    kConnectedBusy = 4,   ///< connected; the host is busy
    kConnectedLocked = 5, ///< connected; the keyboard is locked
    kUnbound = 9,         ///< the caller's own answer when the emulator or its entry is not there
    kInUse = 11,          ///< another process holds the session
};

/// Bytes of an entry of the session list, and of the status answer.
inline constexpr size_t kSessionEntrySize = 12;
inline constexpr size_t kStatusAnswerSize = 18;

using Entry = void(u16* function, char* data, u16* length, u16* returnCode);

/// Where the machine's settings name the directory of the sessions.
inline constexpr std::string_view kSettingsApplication = "KLDTQHAP";
inline constexpr std::string_view kSessionsKey = "Sessions";

extern "C" void HLLAPI(u16* function, char* data, u16* length, u16* returnCode);

} // namespace lumaris::terminal

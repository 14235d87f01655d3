// The message logs: circular text files of a fixed size, shared by all processes. A log is named by
// its path without ".LOG". Any thread may call. Routines log through Call (call.h), not directly.
#pragma once

#include "base/status.h"

namespace lumaris {

/// The texts for %1 to %9 of a message. The array belongs to the caller.
struct MsgInserts {
    u16 usRecSize = 8;
    u16 usCount = 0;
    const char* const* ppInserts = nullptr;
};

enum class MsgType : u16 {
    Text = 0,   ///< `pText` is the message.
    Module = 1, ///< `pText` names the module that holds the message; so with any unnamed value.
    Error = 2,  ///< The message comes from QORNMSG.
    Admin = 3,  ///< The same, and the entry also goes to the administration queue.
};

struct MsgRecord {
    u16 usRecSize = 12;
    const char* pText = nullptr;
    MsgType usType = MsgType::Text;
    const MsgInserts* pInserts = nullptr;
};

inline constexpr u16 kMsgLogInitSize = 8;
inline constexpr u32 kLongestProtectTime = 1'000'000;
inline constexpr u32 kProtectForEver = 0xFFFFFFFF;

struct MsgLogInit {
    u16 usRecSize = kMsgLogInitSize;
    u16 usMaxSize = 0;     ///< In units of 1,024 bytes.
    u32 ulProtectTime = 0; ///< Minutes for which an entry is not overwritten.
};

/// The system's two logs, in the product directory.
inline constexpr const char* kErrorLogName = "QORNERR";
inline constexpr const char* kAdminLogName = "QORNADMN";

/// A chain value is 0 (start a chain), the offset of a chain's first entry, or from here on a name.
inline constexpr u32 kFirstNamedChain = 0xFFFFFF00;
inline constexpr u32 kWindowThreadChain = 0xFFFFFFFC;
inline constexpr u32 kNoChainPointerChain = 0xFFFFFFFD;
inline constexpr u32 kNoStatusChain = 0xFFFFFFFE;

extern "C" {

/// Appends one entry to the chain `*pulLogEntry` and stores the chain's value there. A log that
/// does not exist is not created.
Code LmsLogMsg(const char* pszLogFile, Code erClgFuncRc, const char* szClgFuncStr, u16 usClgFuncSeqNum,
               u32 erCldFuncRc, const char* szCldFuncStr, u32* pulLogEntry, const MsgRecord* pMsgRecord,
               u32 ulCallerData);

/// An entry in the error log, in the chain of `pStatus`, with the text of `erClgFuncRc`.
void LOGERROR(Code erClgFuncRc, const char* szClgFuncStr, u16 usClgFuncSeqNum, u32 erCldFuncRc,
              const char* szCldFuncStr, LmsStatus* pStatus, const MsgInserts* pInserts);

/// An entry in the administration log and the administration queue.
void LOGADMIN(u16 usMsgId, const char* pszSource, u16 usSeqNum, const MsgInserts* pInserts);

/// Copies the `usCount` texts that follow into `ppArray`, and makes `pInserts` name them.
void FILLVARDATA(MsgInserts* pInserts, const char** ppArray, unsigned usCount, ...);

/// Creates a log, or changes the size and protect time of one that exists.
Code LmsInitMsgLogFile(const char* pszLogFile, const MsgLogInit* pInit);

Code LmsDelMsgLogFile(const char* pszLogFile);

} // extern "C"

} // namespace lumaris

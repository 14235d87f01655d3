// Reading the message logs back, and the queue of the administration program. Any thread may call.
#pragma once

#include "base/status.h"

namespace lumaris {

inline constexpr u16 kLoggedMsgSize = 45;

/// One entry as LmsGetLoggedMsg returns it. Its texts lie in the same segment.
struct LoggedMsg {
    u16 usRecSize = kLoggedMsgSize;
    const LoggedMsg* pNext = nullptr;
    u32 ulEntry = 0; ///< The chain value asked for.
    u32 ulCallerData = 0;
    u8 hours = 0;
    u8 minutes = 0;
    u8 seconds = 0;
    u8 hundredths = 0;
    u8 day = 0;
    u8 month = 0;
    u16 year = 0;
    u16 usProcessId = 0;
    Code erClgFuncRc = Code::Ok;
    const char* szClgFuncStr = nullptr;
    u32 erCldFuncRc = 0;
    const char* szCldFuncStr = nullptr; ///< Null when the entry names no called function.
    const char* pszText = nullptr;      ///< Null when the entry has no message text.
};

extern "C" {

/// Reads the chain `ulEntry` into a new segment, which the caller frees: oldest first for an offset,
/// newest first for a named chain. The result is a list of LoggedMsg, or with `fTextForm` one text
/// for each entry. A null `pszLogFile` means the error log. Neither output may be zero on entry. When the
/// chain does not fit into the 65,535 bytes of a result, it comes as far as it fits, its last entry cut,
/// and the answer is MoreData.
Code LmsGetLoggedMsg(const char* pszLogFile, u32 ulEntry, u16 fTextForm, void** ppResult, u16* pcbResult);

/// Has every administration entry of the machine sent to this queue from now on, and replays those
/// in the log. An element's value is the shared address of a segment that the receiver frees:
///     u16 1 for a replay, u32 the entry's offset, 10 characters of date, 11 of time, text, NUL
Code GETADMINLOG(const char* pszQueueName, u32 ulReserved);

/// Removes an entry that the administrator has dealt with.
Code RETIREADMINLOGHDL(u32 ulEntry);

} // extern "C"

} // namespace lumaris

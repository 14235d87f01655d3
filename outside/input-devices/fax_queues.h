// QORNSDS: the two lists of a fax queue, "FAXQPEND" (faxes that wait or are being sent) and "FAXQSENT" (faxes
// sent), as the queue manager reads and changes them. A fax queue is an entry of kind FaxQueue in the device
// list; every fax queue of the machine shows the fax facility's one store. Each call is one transaction of
// it. Any thread may call; only synchronous calls are taken.
//
// The records are native structs in segments that the caller frees with LibSegFree.
#pragma once

#include "base/status.h"
#include "platform/kernel/types.h"

#include <cstddef>

namespace lumaris {

inline constexpr const char* kFaxPendingList = "FAXQPEND";
inline constexpr const char* kFaxSentList = "FAXQSENT";

inline constexpr size_t kLongestFaxDial = 20;
inline constexpr size_t kLongestFaxName = 32;

/// One entry of a list. The dial string has no NUL when it fills its field.
struct SdsQueueRecord {
    u16 usSize = sizeof(SdsQueueRecord);
    u16 usEntryId = 0;
    u16 usFinalStatus = 0; ///< 0 while the fax waits or is being sent; else it was not sent
    u16 usPages = 0;
    u16 usTries = 0;
    u16 usReserved = 0;
    u32 ulTime = 0; ///< seconds since 1970: when it was submitted, or when it ended
    char achDial[kLongestFaxDial] = {};
};

/// SdsQueueList's answer: the records lie behind the pointers, in the same segment.
struct SdsQueueRecords {
    u16 usSize = sizeof(SdsQueueRecords);
    u16 usCount = 0;
    SdsQueueRecord** apRecords = nullptr;
};

/// The whole entry, as SdsQueueEntry answers it and SdsQueueAction takes it. The name has no NUL when it
/// fills its field.
struct SdsQueueEntryRecord {
    u16 usSize = sizeof(SdsQueueEntryRecord);
    char szDial[kLongestFaxDial + 1] = {};
    u16 usEntryId = 0;
    u16 usFinalStatus = 0;
    u16 usPages = 0;
    u16 usTries = 0;
    u32 ulTime = 0;
    u32 ulDue = 0; ///< when a line may take it next, for a pending entry
    u8 abReserved[59] = {};
    char achName[kLongestFaxName] = {};
};
// The queue manager reads the dial string and the name where the record always had them.
static_assert(offsetof(SdsQueueEntryRecord, szDial) == 2 && offsetof(SdsQueueEntryRecord, achName) == 99);
static_assert(offsetof(SdsQueueRecord, usEntryId) == 2 && offsetof(SdsQueueRecord, ulTime) == 12 &&
              offsetof(SdsQueueRecord, achDial) == 16);

/// SdsQueueEntry's second segment: where the fax's files lie.
struct SdsQueueFiles {
    char szFaxId[8] = {};      ///< the id that names its files
    char szDirectory[64] = {}; ///< the directory that holds them
};

enum class QueueOperation : u16 {
    Resubmit = 0, ///< due now with the record's dial string, its status and tries cleared
    Delete = 1,   ///< the entry and its files
    Retry =
        2, ///< as Resubmit with its own dial string; nothing to do for one that waits and has not given up
};

extern "C" {

/// Reply: SdsQueueRecords; Aux: the count.
Code SdsQueueList(u16 usQueueId, const char* pszList, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                  LmsStatus* pStatus);
/// Reply: an SdsQueueEntryRecord, and an SdsQueueFiles in `*ppFiles`. Answers also for an entry that has just
/// moved to the other list, so that a reading of both lists does not fail on a fax that a line just sent.
Code SdsQueueEntry(u16 usQueueId, const char* pszList, u16 usEntryId, void** ppFiles, u16 fOptions,
                   NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus);
/// FaxEntryNotFound for an entry that is not there, FaxEntryWaits when there is nothing to do, ResourceBusy
/// for one that a line is sending, FaxDialRefused for a dial string that cannot be dialled. The record is
/// read for Resubmit only.
Code SdsQueueAction(u16 usQueueId, const char* pszList, u16 usEntryId, const SdsQueueEntryRecord* pRecord,
                    u16 usOperation, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus);

} // extern "C"

} // namespace lumaris

// LMXFFGFQ: the fax board's queue file, a read-only view of the machine's fax lists. LMXREPORT takes
// a snapshot of one list for the process; LMXREADONE hands its records out one by one. Each record
// is the board's 516-byte layout, and a field the lists keep no value for is zero.
// Any thread may call them; they share the process's one snapshot.
#pragma once

#include "platform/kernel/types.h"

namespace lumaris::faxfacility {

inline constexpr i16 kPendingList = 1;
inline constexpr i16 kReceivedList = 2;
inline constexpr i16 kSentList = 3;

inline constexpr u16 kQueueNoSuchList = 1;
inline constexpr u16 kQueueNoSuchFile = 2;
inline constexpr u16 kQueueUnreadable = 3;
inline constexpr u16 kQueueNotReported = 4;

} // namespace lumaris::faxfacility

/// Sets `count` to the records of `list` (2 received, 1 pending, 3 sent). The work area is the
/// caller's and is not used.
extern "C" lumaris::u16 LMXREPORT(const char* queueFile, lumaris::i16 list, char* workArea,
                                  lumaris::i16* count);
/// Fills `record` with the next record of the snapshot and answers N, N-1 ... 1 in `count`; after the
/// last record it answers 0 and leaves the record zero. A failure lowers the count by one.
extern "C" lumaris::u16 LMXREADONE(const char* queueFile, lumaris::u8* record, lumaris::i16 reserved,
                                   lumaris::i16* count);

// Two services for the storage management: the weekly migration windows, and messages to the
// administrator. Any thread may call.
#pragma once

#include "base/status.h"
#include "base/utility/config.h"
#include "store/records.h"

namespace lumaris {

inline constexpr ConfigKey kMigrateTimesKey{"LM_OBJECT_MANAGER", "MIGRATE_TIMES"};

extern "C" {

/// `ulValue` is a segment with the stored value, as long as that is, which the caller frees.
Code LmsGetMigrationPeriods(LmsStatus* pStatus);
Code LmsSetMigrationPeriods(const MigrationPeriods* pPeriods, LmsStatus* pStatus);

/// Writes to the administration log. Each of the first ten letters of `pszTypes` takes one more
/// argument for an insert: X and D a number, in hexadecimal and decimal, C a storage class and G a
/// storage group, shown by name, and S a text.
Code OmsFmSysAdminMsg(u16 usMessage, const char* pszFunction, u16 usSite, const char* pszTypes, ...);

} // extern "C"

} // namespace lumaris

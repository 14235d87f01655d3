// Stored objects as entries of the object server's catalog, and their records. Any thread may call.
#pragma once

#include "base/status.h"
#include "store/records.h"

namespace lumaris {

/// The bits of `fsAccess` of OmsWsGetRecord and OmsWsPutRecord.
inline constexpr u16 kRecordData = 0x01;  ///< The get returns the record; the put writes it.
inline constexpr u16 kRecordLock = 0x02;  ///< The get locks the record; the put releases it.
inline constexpr u16 kRecordQuiet = 0x04; ///< A failed get is not logged.
inline constexpr u16 kRecordRetry = 0x08; ///< The get tries for 20 seconds while the record is locked.

/// Proves that one holds a record's lock.
using LockToken = u32;
inline constexpr LockToken kNoLockToken = 0;

/// The extended attribute that tells, on a catalogued file, which object it is.
inline constexpr const char* kObjectTagName = "ZELLM2";

extern "C" {

/// Makes an empty object. `ulValue` is its HOBJ and, with `usKeepOpen`, `usAux` an open for update.
/// Without a volume name the server chooses a volume, serial 0 matches any, and storage class 0 is
/// the first of the group's management class. `pszAttributes` has no effect.
Code LmsCreateObject(u8 bContentClass, const char* pszVolumeName, u32 ulVolumeSerial, u8 bStgClass,
                     u16 usStgGroup, const char* pszAttributes, AccessMode bAccessMode,
                     CancelHandle hCancelSem, u16 usKeepOpen, u16 fOptions, NotifyHandle hNotify,
                     u16 usNotifyMsg, LmsStatus* pStatus);

/// Makes an object of a file that lies on a volume, and tags the file. The path starts at the
/// volume's root; a drive in it is ignored. The volume name is upper-cased in place. Results as above.
Code LmsCatalogObject(u8 bContentClass, char* pszVolumeName, u32 ulVolumeSerial, u16 usStgGroup,
                      const char* pszPath, const char* pszAttributes, u16 usValue, AccessMode bAccessMode,
                      CancelHandle hCancelSem, u16 usKeepOpen, u16 fOptions, NotifyHandle hNotify,
                      u16 usNotifyMsg, LmsStatus* pStatus);

/// `ulValue` is an ObjectQueryRecord, which the caller frees.
Code LmsQueryObject(HOBJ hObj, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus);

/// Removes the object from the catalog and leaves its file to the caller. `pszVolumeName`, of
/// kVolumeNameSize bytes, and `pulVolumeSerial` receive its volume. `ulValue` is the path on that
/// volume, a text that the caller frees; with an empty volume name it is a full path.
Code LmsDeleteObjectReference(HOBJ hObj, char* pszVolumeName, u32* pulVolumeSerial, u16 fOptions,
                              NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus);

/// Removes the object and its file. An open object gives ObjectBusy.
Code LmsDeleteObject(HOBJ hObj, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus);

/// These two only queue the work for the migration program.
Code LmsChangeObjectStgGroup(HOBJ hObj, const char* pszVolumeName, u32 ulVolumeSerial, u8 bStgClass,
                             u16 usStgGroup, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                             LmsStatus* pStatus);
Code LmsMigrateObject(HOBJ hObj, const char* pszUnused, u32 ulUnused, u8 bStgClass, u16 fOptions,
                      NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus);

/// `pRecord` may be null when only the lock is asked for. The token is written only with a lock.
Code OmsWsGetRecord(HOBJ hObj, OmsObjectRecord* pRecord, LockToken* pulToken, u16 fsAccess,
                    LmsStatus* pStatus);
Code OmsWsPutRecord(HOBJ hObj, u16 fsAccess, const OmsObjectRecord* pRecord, LockToken ulToken,
                    LmsStatus* pStatus);

/// `ulValue` is the bytes of the stager's record of the object, which the caller frees.
Code OmsWsGetHobjRec(HOBJ hObj, LmsStatus* pStatus);

/// The low byte of `usAux` is the content class.
Code OmsQueryContClsID(HOBJ hObj, LmsStatus* pStatus);

/// There are no object sets. These entries return Ok and do nothing, not even give their notice.
Code LmsCreateObjectSet(u32 hSet, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus);
Code LmsDeleteObjectSetRef(u32 hSet, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus);
Code LmsAddToObjectSet(u32 hSet, HOBJ hObj, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                       LmsStatus* pStatus);
Code LmsRemoveFromObjectSet(u32 hSet, HOBJ hObj, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                            LmsStatus* pStatus);
Code LmsQueryObjectSet(u32 hSet, void* pResult, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                       LmsStatus* pStatus);
Code LmsChangeObjectSetStgGroup(u32 hSet, u8 bStgClass, u16 usStgGroup, u16 fOptions, NotifyHandle hNotify,
                                u16 usNotifyMsg, LmsStatus* pStatus);
Code LmsMigrateObjectSet(u32 hSet, u8 bStgClass, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                         LmsStatus* pStatus);
Code LmsStageObjectSet(u32 hSet, AccessMode bAccessMode, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                       LmsStatus* pStatus);

} // extern "C"

} // namespace lumaris

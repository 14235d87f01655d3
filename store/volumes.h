// The volume registry. A volume is known by its name and serial; serial 0 matches any.
//
// Any thread may call. A query leaves its record or list in `ulValue`, for the caller to free. A
// name that is not const is upper-cased in place.
#pragma once

#include "base/status.h"
#include "store/records.h"

namespace lumaris {

extern "C" {

/// A VolumeLocation.
Code LmsQueryVolumeLocation(char* pszVolumeName, u32 ulVolumeSerial, u16 fOptions, NotifyHandle hNotify,
                            u16 usNotifyMsg, LmsStatus* pStatus);
Code LmsChangeVolumeLocation(char* pszVolumeName, u32 ulVolumeSerial, const VolumeLocation* pLocation,
                             u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus);

Code LmsUpdateVolumeData(const char* pszVolumeName, u32 ulVolumeSerial, u32 ulCapacityKb, u32 ulFreeKb,
                         u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus);
Code LmsChangeVolumeNameSerial(char* pszOldName, u32 ulOldSerial, char* pszNewName, u32 ulNewSerial,
                               u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus);

/// `*pulCount` HOBJs: the objects of one storage group, or with 0 of all, whose files are on the volume.
Code LmsQueryVolumeObjects(char* pszVolumeName, u32 ulVolumeSerial, u16 usStgGroup, u32* pulCount,
                           u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus);
Code OmsWsVolRegQueryObjects(const char* pszVolumeName, u32 ulVolumeSerial, u16 usStgGroup, u32* pulCount,
                             LmsStatus* pStatus);

/// A VolumeRecord.
Code OmsWsVolRegQueryVolumeID(u32 ulVolumeId, LmsStatus* pStatus);
Code OmsWsVolRegQueryVolumeName(const char* pszVolumeName, u32 ulVolumeSerial, LmsStatus* pStatus);

Code OmsWsVolRegUpdateExpPercents(const ExpiredPercents* pPercents, LmsStatus* pStatus);

/// `usAux` entries of StgGroupEntry: the storage groups that hold the volume.
Code OmsWsQueryStgGroupsHasVol(const char* pszVolumeName, u32 ulVolumeSerial, LmsStatus* pStatus);

} // extern "C"

} // namespace lumaris

// The administrator's definitions: storage classes (kinds of media), management classes (through
// which storage classes an object moves) and storage groups (a management class and some volumes).
//
// Any thread may call. A query leaves its record or list in `ulValue`, for the caller to free, and
// the length of a list in `usAux`. A new definition's id comes back in `usAux`. Entries upper-case
// a volume name in place. A definition that is in use cannot be removed: ObjectBusy.
#pragma once

#include "base/status.h"
#include "store/records.h"

namespace lumaris {

/// The device manager of volumes that never need mounting.
inline constexpr const char* kFixedDeviceManager = "QORNFIXD";

extern "C" {

Code LmsDefineObjectStgClass(const char* pszName, u16 usAttributes, const char* pszLibrary, u16 fOptions,
                             NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus);
Code LmsUndefineObjectStgClass(u8 bStgClass, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                               LmsStatus* pStatus);
Code LmsAddStgClassDLL(u8 bStgClass, const char* pszLibrary, u16 fOptions, NotifyHandle hNotify,
                       u16 usNotifyMsg, LmsStatus* pStatus);
Code LmsDeleteStgClassDLL(u8 bStgClass, const char* pszLibrary, u16 fOptions, NotifyHandle hNotify,
                          u16 usNotifyMsg, LmsStatus* pStatus);
Code LmsSetStgClassMedAttr(u8 bStgClass, u16 usAttributes, u16 fOptions, NotifyHandle hNotify,
                           u16 usNotifyMsg, LmsStatus* pStatus);

/// A StgClassRecord.
Code LmsQueryObjectStgClass(u8 bStgClass, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                            LmsStatus* pStatus);
Code OmsWsQueryStgClassFromName(const char* pszName, LmsStatus* pStatus);

/// A list of StgClassEntry: all classes, those with one attribute word, those of a group's volumes.
Code LmsQueryObjectStgClassNames(u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus);
Code OmsWsQueryWORMStgClasses(u16 usAttributes, LmsStatus* pStatus);
Code LmsQueryStgGroupClasses(u16 usStgGroup, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                             LmsStatus* pStatus);

Code LmsDefineObjectMgtClass(const char* pszName, u32 ulFirstRetention, u32 ulSecondRetention,
                             u16 usNumEntries, const MgtClassEntry* pEntries, u16 fOptions,
                             NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus);
Code LmsUndefineObjectMgtClass(u16 usMgtClass, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                               LmsStatus* pStatus);
Code LmsSetMgtClassRetention(u16 usMgtClass, u32 ulFirstRetention, u32 ulSecondRetention, LmsStatus* pStatus);
Code OmsWsQueryRetentionTimes(u16 usMgtClass, u32* pulFirstRetention, u32* pulSecondRetention,
                              LmsStatus* pStatus);

/// A MgtClassRecord.
Code LmsQueryObjectMgtClass(u16 usMgtClass, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                            LmsStatus* pStatus);

/// A list of StgGroupEntry, without the empty class 0.
Code LmsQueryObjectMgtClassNames(u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus);

Code LmsDefineObjectStgGroup(u16 usMgtClass, const char* pszName, u16 fOptions, NotifyHandle hNotify,
                             u16 usNotifyMsg, LmsStatus* pStatus);
Code LmsUndefineObjectStgGroup(u16 usStgGroup, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                               LmsStatus* pStatus);

/// A StgGroupRecord.
Code LmsQueryObjectStgGroup(u16 usStgGroup, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                            LmsStatus* pStatus);
Code OmsWsQueryStgGroup(u16 usStgGroup, u16 usFlag, LmsStatus* pStatus);

/// A list of StgGroupEntry, with kNoStorageGroup last. It is also the test that the services answer.
Code LmsQueryObjectStgGroupNames(u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus);

/// `usAux` is the group's management class.
Code OmsWsQueryStgGroupMgtClass(u16 usStgGroup, LmsStatus* pStatus);

/// Adds a volume to a group. One that is new to the registry is registered with the location.
Code LmsAddObjectStgGroupVol(char* pszVolumeName, u32 ulVolumeSerial, u8 bStgClass, u16 usUnused,
                             u16 usStgGroup, const VolumeLocation* pLocation, u16 fOptions,
                             NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus);
Code OmsWsAddStgGroupVolume(const char* pszVolumeName, u32 ulVolumeSerial, u8 bStgClass, u16 usUnused,
                            u16 usStgGroup, const char* pszLocationName, const char* pszLocationPath,
                            LmsStatus* pStatus);
Code LmsRemoveObjectStgGroupVol(char* pszVolumeName, u32 ulVolumeSerial, u16 usStgGroup, u16 fOptions,
                                NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus);

/// Moves the group's volume with this serial, and the objects on it, to another storage class.
Code LmsChangeVolStgClass(u16 usStgGroup, u32 ulVolumeSerial, u8 bOldStgClass, u8 bNewStgClass, u16 fOptions,
                          NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus);

/// A list of VolumeEntry: the group's volumes of one storage class, or with class 0 all of them.
Code LmsQueryStgClassVolumes(u16 usStgGroup, u8 bStgClass, u16 fOptions, NotifyHandle hNotify,
                             u16 usNotifyMsg, LmsStatus* pStatus);
Code OmsWsQueryStgGroupVolumes(u16 usStgGroup, u8 bStgClass, LmsStatus* pStatus);
Code OmsWsQryStgGroupVolumes(u16 usStgGroup, u8 bStgClass, LmsStatus* pStatus);

/// `usAux` is 1 when nothing uses the definition, else 0.
Code OmsWsTestDeleteStgClass(u8 bStgClass, LmsStatus* pStatus);
Code OmsWsTestDeleteMgtClass(u16 usMgtClass, LmsStatus* pStatus);
Code OmsWsTestDeleteStgGroup(u16 usStgGroup, LmsStatus* pStatus);

} // extern "C"

} // namespace lumaris

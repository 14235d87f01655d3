// The configuration store: values named by an application and a key, in this machine's three
// profiles or on the global server. Any thread may call.
#pragma once

#include "base/status.h"

#include <string>

namespace lumaris {

/// The bits of `fsLocation`: which stores, and on which machine.
inline constexpr u16 kProductProfile = 0x01;
inline constexpr u16 kSystemProfile = 0x02;
inline constexpr u16 kUserProfile = 0x04;
inline constexpr u16 kLocal = 0x10;
inline constexpr u16 kGlobal = 0x20;

inline constexpr u16 kMachineSettings = kLocal | kProductProfile;
inline constexpr u16 kGlobalSettings = kGlobal | kProductProfile;
inline constexpr u16 kUserSettings = kLocal | kUserProfile;

struct ConfigKey {
    const char* application;
    const char* key;
};

/// In the user profile; all other keys are in the product profile.
inline constexpr ConfigKey kProductDirectoryKey{"Lumaris", "Directory"};
inline constexpr const char* kProductProfileName = "QORNLMS.INI";

inline constexpr ConfigKey kMachineTypeKey{"LM_CONFIGURATION", "MACHINE_TYPE"};
inline constexpr ConfigKey kMachineNameKey{"LM_CONFIGURATION", "MACHINE_NAME"};
inline constexpr ConfigKey kGlobalServerKey{"LM_CONFIGURATION", "GLOBAL_SERVER"};
inline constexpr ConfigKey kTempPathKey{"LM_CONFIGURATION", "TEMP_PATH"};
inline constexpr ConfigKey kDatabasePathKey{"LM_OBJECT_MANAGER", "DATABASE_PATH"};

/// The values of MACHINE_TYPE.
inline constexpr const char* kStandaloneMachine = "STANDALONE";
inline constexpr const char* kServerMachine = "SERVER";
inline constexpr const char* kWorkstationMachine = "WORKSTATION";

struct VersionInfo {
    char szProduct[64];
    char szVersion[4];
    char szLevel[8];
    char szNotice[96];
};

extern "C" {

/// Reads a value into the cleared buffer; `ulValue` is its length. A null key lists the keys and a
/// null application the applications. When the default was used, the code is still KeyNotFound or
/// ApplicationNotFound and the length leaves out the NUL.
Code LmsReadConfigString(u16 fsLocation, const char* pszAppName, const char* pszKeyName,
                         const char* pszDefault, char* pValue, u32 ulSize, u16 fOptions, NotifyHandle hNotify,
                         u16 usNotifyMsg, LmsStatus* pStatus);
Code LmsReadConfigData(u16 fsLocation, const char* pszAppName, const char* pszKeyName, void* pValue,
                       u32 ulSize, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus);

/// A null value deletes the key, and a null key the whole application. A text keeps its NUL.
Code LmsWriteConfigString(u16 fsLocation, const char* pszAppName, const char* pszKeyName, const char* pValue,
                          u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus);
Code LmsWriteConfigData(u16 fsLocation, const char* pszAppName, const char* pszKeyName, const void* pValue,
                        u32 ulSize, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus);

/// `ulValue` is the number of bytes that a read would give.
Code LmsQueryConfigSize(u16 fsLocation, const char* pszAppName, const char* pszKeyName, u16 fOptions,
                        NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus);

/// The same without the argument checks, and always on the caller's thread.
Code CNFREADDATA(u16 fsLocation, const char* pszAppName, const char* pszKeyName, const char* pszDefault,
                 void* pValue, u32 ulSize, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                 LmsStatus* pStatus);
Code CNFWRITEDATA(u16 fsLocation, const char* pszAppName, const char* pszKeyName, const void* pValue,
                  u32 ulSize, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus);
Code CNFQUERYSIZE(u16 fsLocation, const char* pszAppName, const char* pszKeyName, u16 fOptions,
                  NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus);

Code LmsReturnVersionInfo(VersionInfo* pBuffer);

} // extern "C"

/// Reads a value of at most `maxSize` bytes as a text, whether or not it was stored with a NUL.
/// `text` is empty after a failure.
Code readConfigText(u16 fsLocation, ConfigKey key, u32 maxSize, std::string& text, LmsStatus* pStatus);

Code writeConfigText(u16 fsLocation, ConfigKey key, const std::string& text, LmsStatus* pStatus);

} // namespace lumaris

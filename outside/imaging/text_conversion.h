// QORNNR16: stores a text file as a document of presentation-text pages. Any thread may call.
#pragma once

#include "base/status.h"

namespace lumaris {

// Room for the first characters of a file's name and a NUL.
inline constexpr std::size_t kConvertedNameSize = 13;

extern "C" {

// Makes a new object of the content class MODCA in the storage group; `ulValue` is its handle. A failure
// leaves no object. A file that cannot be read gives FileNotFound, AccessDenied or SystemFailure.
//
// Lines end with LF or CR LF, a form feed ends a page and 0x1A the text; a tab goes to the next eighth
// column, and other control bytes are dropped. Long lines wrap and full pages break. Valid UTF-8 is read as
// such, anything else as the process's code page.
//
// `pbStorageClass` may be null, which means 0: the group's own. `pszName`, which may be null too, receives
// the file's name without its directory, cut to kConvertedNameSize bytes. Pass 0 for the reserved word.
Code LMSFILETOPTOCA(const char* pszPath, u16 reserved, u16 usStorageGroup, const u8* pbStorageClass,
                    char* pszName, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus);

} // extern "C"

} // namespace lumaris

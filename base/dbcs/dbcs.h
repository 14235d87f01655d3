// The C string functions redone for double-byte character sets: they never cut a character in two,
// never take its second byte for a character, and change the case of A to Z only.
//
// A `usChar` holds a double-byte character with its first byte in the high half. Until NLSInit has
// run in the process, every byte is a character. Any thread may call.
#pragma once

#include "platform/kernel/types.h"

#include <cstddef>
#include <string_view>

namespace lumaris {

/// The answers of MXWHATITIS.
enum class ByteRole : u16 { Single = 0, First = 1, Second = 2 };

extern "C" {

/// Builds the process's table of lead bytes from the machine's code page. Always 0.
u16 NLSInit(u32 ulReserved1 = 0, u32 ulReserved2 = 0);

char* MXSTRCHR(const char* psz, u16 usChar);
char* MXSTRRCHR(const char* psz, u16 usChar);
char* MXSTRSTR(const char* psz, const char* pszSub);
char* MXSTRPBRK(const char* psz, const char* pszSet);
u16 MXSTRSPN(const char* psz, const char* pszSet);
u16 MXSTRCSPN(const char* psz, const char* pszSet);

/// -1, 0 or 1.
i16 MXSTRICMP(const char* psz1, const char* psz2);
i16 MXSTRNICMP(const char* psz1, const char* psz2, u16 cb);

char* MXSTRLWR(char* psz);
char* MXSTRUPR(char* psz);
char* MXSTRNCAT(char* pszDest, const char* pszSrc, u16 cb);

/// Like strncpy, it adds no NUL to a source that fills all `cb` bytes. It reads the destination,
/// so as to leave no half of an older character behind: hand it a text or a zeroed buffer.
char* MXSTRNCPY(char* pszDest, const char* pszSrc, u16 cb);

char* MXSTRNSET(char* psz, u16 usChar, u16 cb);
char* MXSTRSET(char* psz, u16 usChar);
char* MXSTRREV(char* psz);

ByteRole MXWHATITIS(const char* psz, u16 usIndex);

/// The number of characters that begin in the first `cb` bytes.
u16 MXCHRCNT(const char* psz, u16 cb);

} // extern "C"

namespace dbcs {

/// The DBCS flag: NLSInit has found lead bytes.
bool isActive();

bool isLeadByte(char byte);

/// The longest start of `text` that has at most `maxBytes` bytes and ends between two characters.
std::string_view cut(std::string_view text, std::size_t maxBytes);

} // namespace dbcs

} // namespace lumaris

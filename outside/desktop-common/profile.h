// The desktop profile: the settings that all machines of an office share. It lies in the folder database,
// so it needs a logon and joins the calling thread's transaction. Any thread may call.
//
// A read gives false for a value that is absent, which is not the same as empty and is not logged.
// Most callers want the short forms at the end: `profile::readNumber(classSection(id), Name::KeyAttr)`.
#pragma once

#include "outside/desktop-common/profile_names.h"
#include "outside/desktop-common/types.h"

#include <optional>
#include <vector>

namespace lumaris {

/// Both mean the machine's user profile.
enum class ProfileSelector : u16 { User = 4, Local = 16 };

/// Values of the machine's user profile.
inline constexpr const char* kDesktopApplication = "QORT";
inline constexpr const char* kDesktopPathKey = "PATH";
/// The version of the folder database that the set-up is to make.
inline constexpr const char* kDatabaseVersionKey = "CSD_DB_VERSION";
/// Written by the first-time set-up once it has run.
inline constexpr const char* kSetUpMarkKey = "QORTNEW";

/// The machine's control panel settings in the user profile that the desktop follows.
inline constexpr const char* kControlPanelApplication = "SH_ControlPanel";
/// How long the logo shows, in milliseconds.
inline constexpr const char* kLogoDisplayTimeKey = "LogoDisplayTime";
/// "0" silences the alarm.
inline constexpr const char* kBeepKey = "Beep";

extern "C" {

bool LibProfileRead(const profile::Path& section, const profile::Path& key, std::string& value,
                    ErrorChain* pChain);
bool LibProfileWrite(const profile::Path& section, const profile::Path& key, std::string_view value,
                     ErrorChain* pChain);

/// Numbers are decimal. A read skips blanks, takes a sign, and stops at the first other character.
bool LibProfileReadNum(const profile::Path& section, const profile::Path& key, i32& value,
                       ErrorChain* pChain);
bool LibProfileWriteNum(const profile::Path& section, const profile::Path& key, i32 value,
                        ErrorChain* pChain);

/// The insert is appended to the section's name.
bool LibProfileReadByIdInsert(profile::Name section, profile::Name key, std::string_view insert,
                              std::string& value, ErrorChain* pChain);
bool LibProfileWriteByIdInsert(profile::Name section, profile::Name key, std::string_view insert,
                               std::string_view value, ErrorChain* pChain);

// A Name converts to a Path, and there is one profile for all modes and threads. So each of these is
// the call above under another name.
decltype(LibProfileRead) LibProfileReadAlt, LibProfileReadById, LibProfileReadByIdAlt, LibProfileReadByIdAlt2,
    LibProfileReadByKeyId, LibProfileReadByKeyIdAlt, LibProfileReadByKeyIdAlt2;
decltype(LibProfileWrite) LibProfileWriteAlt, LibProfileWriteByKeyId;
decltype(LibProfileReadNum) LibProfileReadNumByKeyId;
decltype(LibProfileWriteNum) LibProfileWriteNumByKeyId, LibProfileWriteNumByKeyIdAlt;
decltype(LibProfileReadByIdInsert) LibProfileReadByIdInsertAlt;
decltype(LibProfileWriteByIdInsert) LibProfileWriteByIdInsertAlt;

/// Every mode means the same profile.
void LibSetProfileMode(u16 mode);

/// These two need no database.
bool LibProfileReadSel(ProfileSelector selector, std::string_view application, std::string_view key,
                       std::string& value);
bool LibProfileWriteSel(ProfileSelector selector, std::string_view application, std::string_view key,
                        std::string_view value);

/// The numbers of a list with commas or blanks between.
bool LibProfileReadList(const profile::Path& section, const profile::Path& key, std::vector<u16>& numbers,
                        ErrorChain* pChain);

} // extern "C"

namespace profile {

inline std::optional<std::string> read(const Path& section, const Path& key, ErrorChain* chain = nullptr)
{
    std::string value;
    return LibProfileRead(section, key, value, chain) ? std::optional{std::move(value)} : std::nullopt;
}

/// The low 16 bits, so that "-1" gives 0xFFFF.
inline std::optional<u16> readNumber(const Path& section, const Path& key, ErrorChain* chain = nullptr)
{
    i32 value = 0;
    return LibProfileReadNum(section, key, value, chain) ? std::optional{static_cast<u16>(value)}
                                                         : std::nullopt;
}

inline std::optional<std::vector<u16>> readList(const Path& section, const Path& key,
                                                ErrorChain* chain = nullptr)
{
    std::vector<u16> numbers;
    return LibProfileReadList(section, key, numbers, chain) ? std::optional{std::move(numbers)}
                                                            : std::nullopt;
}

inline bool write(const Path& section, const Path& key, std::string_view value, ErrorChain* chain = nullptr)
{
    return LibProfileWrite(section, key, value, chain);
}

inline bool write(const Path& section, const Path& key, i32 value, ErrorChain* chain = nullptr)
{
    return LibProfileWriteNum(section, key, value, chain);
}

} // namespace profile

} // namespace lumaris

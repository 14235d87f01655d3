// What every program and library of coded data compiles in (target lumaris-coded-utility): lookups in the
// object store's tables, where a new object is stored, unique names, walking and deleting trees, national
// dates and times, and message texts. Any thread may call; none keeps state between calls.
#pragma once

#include "base/status.h"
#include "platform/kernel/file.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lumaris::coded {

/// Comparison modes, as bits.
inline constexpr u16 kCompareLength = 1;
inline constexpr u16 kIgnoreCase = 2;
/// '*' matches all the rest, '?' any one character but not the end.
inline constexpr u16 kWildcards = 4;
inline constexpr u16 kCollate = 8;

/// Negative, zero or positive. `length` counts only with kCompareLength.
int compareText(std::string_view a, std::string_view b, u16 mode, size_t length = 0);

/// The names are matched with kIgnoreCase, and with kWildcards when `wildcards`.
inline u16 matchMode(bool wildcards)
{
    return wildcards ? kIgnoreCase | kWildcards : kIgnoreCase;
}

std::string upperText(std::string_view text);
/// Blanks removed at both ends, then upper case.
std::string trimUpper(std::string_view text);

// The object store's tables. Each answers the code of the failing call, with its status block.

/// By class name, or by module name with `byModule`. `text` becomes the canonical name. Id 0 when absent.
Code findContentClass(bool wildcards, bool byModule, std::string& text, u8& classId, LmsStatus& status);
Code contentClassNames(u8 classId, std::string& className, std::string& moduleName, LmsStatus& status);
/// Id 0 when absent; `name` becomes the canonical one.
Code findStorageGroup(bool wildcards, std::string& name, u16& groupId, LmsStatus& status);
Code storageGroupName(u16 groupId, std::string& name, LmsStatus& status);

struct FoundVolume {
    bool found = false;
    u32 serial = 0;
    u16 groupId = 0;
};

/// In the group, or in any for group 0; with a serial other than 0, it must match too.
Code findVolume(bool wildcards, std::string& name, u32 serial, u16 groupId, FoundVolume& volume,
                LmsStatus& status);
/// The first volume of the group, or of the first group that has one for group 0. Empty name for none.
Code firstVolume(u16& groupId, std::string& name, u32& serial, LmsStatus& status);

/// Where a new object goes. The texts are those that the caller or the environment gave, and are
/// completed here.
struct StorageTarget {
    std::string groupName;
    u16 groupId = 0;
    std::string volumeName;
    std::string serialText; ///< "%04X:%04X"
    u32 serial = 0;
    std::string volumePath;    ///< "C:\VOL\"
    std::string volumeSubPath; ///< "\VOL\"
};

enum class TargetResult : u8 {
    Resolved = 0,
    CallFailed = 1, ///< the failing call's name is in `failedCall`
    NoSuchGroup = 2,
    NoVolume = 3,
    NoSuchVolume = 4,
    VolumeNotInGroup = 5,
    OtherVolumeOnDrive = 6,
    BadSerial = 7,
    BadPath = 8,
    BadSubPath = 9,
};

/// `pathRule`: the object is a file on a volume's drive, so the volume must be that drive's.
TargetResult resolveStorageTarget(bool pathRule, bool wildcards, StorageTarget& target, LmsStatus& status,
                                  std::string& failedCall);

// Files

/// A new file or directory named by an eight-digit counter, in `root` or else in the directory that
/// the variable names, or here. The file is created exclusively; `handle` receives it when asked for.
/// The first free number is taken, so a directory of many copies costs one listing, not a probe each.
kernel::Error uniqueFile(const std::string& root, const std::string& variable, std::string_view suffix,
                         std::string& name, std::optional<kernel::File>* handle = nullptr);
kernel::Error uniqueDirectory(const std::string& root, const std::string& variable, std::string_view suffix,
                              std::string& name);

enum class WalkEvent : u8 {
    File = 0,
    Begin = 1,
    EndWell = 2,
    EndBadly = 3,
    EnterDirectory = 4,
    LeaveDirectory = 5
};

inline constexpr u16 kDescend = 0x1;
inline constexpr u16 kReportDot = 0x2;
inline constexpr u16 kReportDotDot = 0x4;

/// An event routine answers 0 to go on. `path` is full, `name` relative to the walk's root.
using WalkRoutine = std::function<int(WalkEvent event, const std::string& path, const std::string& name)>;

struct WalkCounts {
    u32 directories = 0;
    u32 files = 0;
    int lastResult = 0;
};

/// Roots and patterns are lists separated by ';', "." and "*" when empty. Symbolic links are never followed.
/// 0, -1 when a routine refused, or a system code.
int walk(std::string_view roots, std::string_view patterns, u16 attributes, u16 options,
         const WalkRoutine& routine, WalkCounts& counts);

/// Deletes the directory and all below it; the root goes last.
kernel::Error deleteTree(const std::string& directory);

/// The letters of the existing drives, A to Z.
std::string driveLetters();

// National formats

/// "MM/DD/YYYY" from a date in the country's order and separator. A year below 100 is one of the 1900s.
std::optional<std::string> normaliseDate(std::string_view text);
/// "HH:MM:SS" from a time in the country's style; in a 12-hour country, A or P after the numbers.
std::optional<std::string> normaliseTime(std::string_view text);

// Texts

/// A string of a module's string table. 87 for an empty one, or a system code.
u16 resourceString(std::string_view module, u16 id, std::string& text);

/// The message of a message file with its inserts, or the fallback: with a prefix, "PREFIX%05hu: text".
std::string messageText(std::string_view prefix, std::string_view file, u16 id,
                        const std::vector<std::string>& inserts, u16 fallbackId,
                        std::string_view fallbackText);

} // namespace lumaris::coded

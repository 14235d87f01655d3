// Files of the coded-data programs: new files and directories named by a counter, and walking and
// deleting trees. Any thread may call; none keeps state between calls.
#pragma once

#include "platform/kernel/file.h"

#include <functional>
#include <optional>
#include <string>

namespace lumaris::coded {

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

/// An event routine answers 0 to go on. `path` is full, `name` relative to the walk's root. `status` is
/// the entry's, for files and directories, and null at the beginning and the end.
using WalkRoutine = std::function<int(WalkEvent event, const std::string& path, const std::string& name,
                                      const kernel::FileStatus* status)>;

struct WalkCounts {
    u32 directories = 0;
    u32 files = 0;
    int lastResult = 0;
};

/// Roots and patterns are lists separated by ';', "." and "*" when empty. Symbolic links are never followed.
/// 0, -1 when a routine refused, or a system code.
int walk(std::string_view roots, std::string_view patterns, u16 attributes, u16 options,
         const WalkRoutine& routine, WalkCounts& counts);

/// Deletes the file only while it is still the one that was made: whoever refused it may have deleted it
/// already, and another program may have taken the name since.
void deleteIfStillMade(const std::string& path, const kernel::FileIdentity& made);

/// Deletes the directory and all below it; the root goes last.
kernel::Error deleteTree(const std::string& directory);

/// With a separator at the end, unless it is empty or one character.
std::string withSeparator(std::string path);

} // namespace lumaris::coded

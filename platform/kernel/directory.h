// Directories and searching them. Any thread may call the functions; a search belongs to one at a time.
#pragma once

#include "platform/kernel/file.h"

namespace lumaris::kernel {

/// AccessDenied when the name is taken, PathNotFound when its parent is missing.
Error makeDirectory(std::string_view path);
/// Makes the missing parents too, and accepts a directory that exists.
Error makeDirectories(std::string_view path);
/// AccessDenied unless it is empty.
Error removeDirectory(std::string_view path);
/// Forces the directory's list of names to the disk.
Error syncDirectory(std::string_view path);

/// `*` and `?`, without regard to the case of A to Z. `*.*` and `NAME.*` match names without a dot too.
bool matchesWildcard(std::string_view pattern, std::string_view name);

struct DirectoryEntry {
    std::string name;  ///< bare, as it is stored
    FileStatus status; ///< a link is never a directory
};

/// The names that matched when the search began, in the order of their bytes. Files may be deleted
/// while it runs.
class FileSearch {
public:
    /// The last part of `pattern` may hold wildcards. Directories, "." and ".." among them, are found
    /// only when `attributes` has kAttributeDirectory, and hidden and system entries only when it has
    /// their bits. PathNotFound when the directory is missing.
    static Result<FileSearch> begin(std::string_view pattern, u16 attributes = 0);

    /// NoMoreFiles at the end, and at once when nothing matches.
    Result<DirectoryEntry> next();

private:
    std::string hostDirectory_;
    std::vector<std::string> names_;
    size_t next_ = 0;
    u16 attributes_ = 0;
};

/// Every name in a directory but "." and "..", in no order. Much cheaper than a search.
Result<std::vector<std::string>> listDirectory(std::string_view path);

} // namespace lumaris::kernel

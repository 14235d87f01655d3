// Files on the machine's drives. See drive.h for how a path is read.
//
// Nothing is buffered in the process, and nothing reaches the disk for certain before a sync. Any thread
// may use a file; threads that share one use readAt() and writeAt().
#pragma once

#include "platform/kernel/clock.h"
#include "platform/kernel/handle.h"

#include <string>
#include <vector>

namespace lumaris::kernel {

enum class Access : u8 { Read, Write, ReadWrite };

enum class Disposition : u8 {
    OpenExisting,
    CreateNew, ///< FileExists when it does
    OpenOrCreate,
    Replace, ///< creates it, or empties the one that exists
};

/// What others may not do while the file is open. A clash gives SharingViolation.
enum class Deny : u8 {
    None,
    Write,
    All,
    Read, ///< others may write, as the writers of one trace do, but nobody may read
};

struct OpenOptions {
    Access access = Access::Read;
    Disposition disposition = Disposition::OpenExisting;
    Deny deny = Deny::None;
    u64 initialSize = 0; ///< for a file that is created or replaced; the space is reserved
};

enum class SeekFrom : u8 { Start = 0, Current = 1, End = 2 };

/// Bits of FileStatus::attributes.
inline constexpr u16 kAttributeReadOnly = 0x01;
inline constexpr u16 kAttributeDirectory = 0x10;

/// Equal for two names of the same file.
struct FileIdentity {
    u64 device = 0;
    u64 number = 0;
    i64 birth = 0; ///< tells a new file from a deleted one that had its number; 0 where the host has none

    bool operator==(const FileIdentity&) const = default;
};

struct FileStatus {
    u64 size = 0;
    u16 attributes = 0;
    DateTime modified;
    FileIdentity identity;

    bool isDirectory() const { return (attributes & kAttributeDirectory) != 0; }
    bool isReadOnly() const { return (attributes & kAttributeReadOnly) != 0; }
};

class File : public HandleOwner<File> {
public:
    /// A directory gives AccessDenied, as does a read-only file that is opened for writing.
    static Result<File> open(std::string_view path, const OpenOptions& options = {});

    /// Whether the open made the file.
    bool created() const;

    /// Short only at the end of the file, which is no error.
    Transfer read(MutableBytes buffer) const;
    Transfer readAt(u64 position, MutableBytes buffer) const;
    /// On a full disk the count is short and the error is DiskFull.
    Transfer write(Bytes bytes) const;
    Transfer writeAt(u64 position, Bytes bytes) const;

    /// Gives the new position, which may lie beyond the end.
    Result<u64> seek(i64 distance, SeekFrom from = SeekFrom::Start) const;
    Result<u64> size() const;
    Result<FileStatus> status() const;
    /// Growing reserves the space, so it can give DiskFull. The position stays.
    Error resize(u64 size) const;
    Error sync() const;

    /// AttributesUnsupported where the host's file system has no extended attributes.
    Error setExtendedAttribute(std::string_view name, Bytes value) const;
    Result<std::vector<u8>> extendedAttribute(std::string_view name) const;
};

Result<FileStatus> fileStatus(std::string_view path);
/// Whether the name is taken, by a file or by a directory.
bool pathExists(std::string_view path);
Error setReadOnly(std::string_view path, bool readOnly);

/// AccessDenied for a read-only file. A link is removed, not followed.
Error deleteFile(std::string_view path);

enum class IfExists : u8 { Fail, Replace };

/// Atomic, and not synced. FileExists, or BadDrive when the two are on different file systems.
Error renameFile(std::string_view from, std::string_view to, IfExists ifExists = IfExists::Fail);

enum class Durability : u8 { Synced, Unsynced };

/// Replaces the target with a writable copy that has the source's extended attributes. It is a clone
/// where the file system can make one. A copy that fails part-way is deleted.
Error copyFile(std::string_view from, std::string_view to, Durability durability = Durability::Synced);

Result<std::string> readWholeFile(std::string_view path);
/// Writes and syncs a new file beside `path`, renames it over `path` and syncs the directory: after a
/// crash the file is wholly old or wholly new. Only its user can read it.
Error writeWholeFile(std::string_view path, std::string_view contents);

} // namespace lumaris::kernel

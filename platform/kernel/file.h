// Files on the machine's drives. See drive.h for how a path is read.
//
// Nothing is buffered in the process, and nothing reaches the disk for certain before a sync. Any thread
// may use a file; threads that share one use readAt() and writeAt().
#pragma once

#include "platform/kernel/clock.h"
#include "platform/kernel/handle.h"

#include <optional>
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
    u16 attributes = 0;  ///< for a file that the open creates: read-only, hidden, system, archive
};

enum class SeekFrom : u8 { Start = 0, Current = 1, End = 2 };

/// Bits of FileStatus::attributes.
inline constexpr u16 kAttributeReadOnly = 0x01;
inline constexpr u16 kAttributeHidden = 0x02; ///< found by a search only when it asks for hidden entries
inline constexpr u16 kAttributeSystem = 0x04; ///< the same for system entries
inline constexpr u16 kAttributeDirectory = 0x10;
inline constexpr u16 kAttributeArchive = 0x20; ///< set and cleared only by callers

/// What each of a file's named values adds to the size of its list, beside its name and value.
inline constexpr u32 kAttributeEntryBytes = 8;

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
    u64 allocated = 0;         ///< what it takes on the disk
    DateTime created;          ///< as last set, else as the host knows it
    DateTime accessed;         ///< reads leave it; it moves with writes and as it is set
    u32 attributeListSize = 0; ///< the named values, each with kAttributeEntryBytes
    bool isLink = false;       ///< the name is a link, which a search never takes for a directory

    bool isDirectory() const { return (attributes & kAttributeDirectory) != 0; }
    bool isReadOnly() const { return (attributes & kAttributeReadOnly) != 0; }
};

/// The times to set; those that are not given stay.
struct FileTimes {
    std::optional<DateTime> created;
    std::optional<DateTime> accessed;
    std::optional<DateTime> modified;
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

    /// AttributesUnsupported where the host's file system has no extended attributes. The names are the
    /// caller's but for one, which the layer keeps for itself and refuses with BadName.
    Error setExtendedAttribute(std::string_view name, Bytes value) const;
    Result<std::vector<u8>> extendedAttribute(std::string_view name) const;
};

Result<FileStatus> fileStatus(std::string_view path);
/// Whether the name is taken, by a file or by a directory.
bool pathExists(std::string_view path);
/// On a file the host's write permission, which protects it. On a directory it only marks it: members
/// are still made and removed.
Error setReadOnly(std::string_view path, bool readOnly);
/// Read-only, hidden, system and archive; the directory bit and bits without a meaning are passed over.
Error setFileAttributes(std::string_view path, u16 attributes);
/// A time that the host cannot keep to the hundredth is kept as near as it can.
Error setFileTimes(std::string_view path, const FileTimes& times);

/// A file's or a directory's named values, as raw bytes. PathNotFound when nothing has the name.
Result<std::vector<u8>> extendedAttributeAt(std::string_view path, std::string_view name);
Error setExtendedAttributeAt(std::string_view path, std::string_view name, Bytes value);
/// What FileStatus::attributeListSize gives.
Result<u32> attributeListSize(std::string_view path);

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

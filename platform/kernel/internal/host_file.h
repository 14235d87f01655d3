// Operations on the host's files that pass the fault injection.
#pragma once

#include "platform/kernel/file.h"
#include "platform/kernel/internal/handle_table.h"
#include "platform/kernel/internal/host.h"

namespace lumaris::kernel {

/// Also the longest list of their names.
inline constexpr size_t kLargestHostAttribute = 65536;

/// What a file handle stands for.
struct OpenFile final : OpenThing {
    ~OpenFile() override;

    UniqueFd fd;
    std::string hostPath;
    Access access = Access::Read;
    bool created = false;
};

/// Enters the file's access and what it denies among those of the file's other opens, in any process.
Error claimSharing(const OpenFile& file, Deny deny);

/// `flags` are those of statx.
Result<FileStatus> hostFileStatus(int directory, const char* path, int flags);

/// At the file's own position when none is given.
Transfer writeHostFile(int fd, const std::string& path, Bytes bytes, std::optional<u64> position = {});
Error syncHostFile(int fd, const std::string& path);
Error syncHostPath(const std::string& path);
Error replaceHostFile(const std::string& from, const std::string& to);
Error writeWholeHostFile(const std::string& path, std::string_view contents);

} // namespace lumaris::kernel

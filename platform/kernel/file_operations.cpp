// What is done to a file by its name.
#include "platform/kernel/drive.h"
#include "platform/kernel/file.h"
#include "platform/kernel/internal/controls.h"
#include "platform/kernel/internal/host_file.h"
#include "platform/kernel/internal/open_device.h"
#include "platform/kernel/internal/path.h"
#include "platform/kernel/internal/path_marks.h"
#include "platform/kernel/text.h"

#include <cstdio>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace lumaris::kernel {
namespace {

// Tries the cheapest way first: sharing the blocks, then a copy within the host, then reads and
// writes. The mark and the fault point are asked once, before the first byte, and for the target
// alone.
Error copyContents(const OpenFile& from, const OpenFile& to)
{
    if (const Error error = markedFailure(to.hostPath, Use::Growth); failed(error))
        return error;
    if (const Error error = faultPoint(testing::FaultSite::Write, to.hostPath); failed(error))
        return error;
    if (::ioctl(to.fd.get(), FICLONE, from.fd.get()) == 0)
        return Error::None;

    // The host copies by itself between most file systems. Where it stops, plain reads and writes go on.
    constexpr size_t kHostChunk = size_t{1} << 30;
    // Null offsets make the host advance both files' own positions, so the reads below start
    // exactly where this stops. An error ends the loop just as the end of the file does; the first
    // read then tells them apart, by finding nothing left or by going on with the rest.
    while (::copy_file_range(from.fd.get(), nullptr, to.fd.get(), nullptr, kHostChunk, 0) > 0) {
    }
    for (u8 chunk[32 * 1024];;) {
        const ssize_t count = uninterrupted([&] { return ::read(from.fd.get(), chunk, sizeof chunk); });
        if (count <= 0)
            return count == 0 ? Error::None : lastError();
        const Transfer written = writeHostFile(to.fd.get(), to.hostPath, {chunk, static_cast<size_t>(count)});
        if (!written)
            return written.error;
    }
}

// The names in the "user." namespace, each followed by a NUL. Callers rely on that NUL when they
// pass a piece's data() to the host as a C string.
std::string userAttributeNames(const OpenFile& file)
{
    if (::flistxattr(file.fd.get(), nullptr, 0) <= 0)
        return {};
    std::string names(kLargestHostAttribute, '\0');
    // A failed listing returns -1, which is raised to 0 here and so counts as no names.
    names.resize(
        static_cast<size_t>(std::max<ssize_t>(::flistxattr(file.fd.get(), names.data(), names.size()), 0)));

    std::string own;
    for (const std::string_view name : splitText(names, '\0'))
        if (name.starts_with("user."))
            own.append(name).push_back('\0');
    return own;
}

Error copyAttributes(const OpenFile& from, const OpenFile& to)
{
    // The target's own names go first, so that those which the source lacks do not linger. The
    // string has to outlive the loop, as the pieces point into it.
    const std::string stale = userAttributeNames(to);
    for (const std::string_view name : splitText(stale, '\0'))
        if (!name.empty())
            ::fremovexattr(to.fd.get(), name.data());

    const std::string names = userAttributeNames(from);
    for (const std::string_view name : splitText(names, '\0')) {
        // The NUL after the last name can leave an empty piece at the end, which gets no buffer
        // and a size of -1 and is thus skipped.
        std::vector<u8> value(name.empty() ? 0 : kLargestHostAttribute);
        const ssize_t size =
            name.empty() ? -1 : ::fgetxattr(from.fd.get(), name.data(), value.data(), value.size());
        // An attribute that cannot be read is left out. A target file system without attributes
        // (ENOTSUP) does not fail the copy, but any other failure to set one does.
        if (size >= 0 &&
            ::fsetxattr(to.fd.get(), name.data(), value.data(), static_cast<size_t>(size), 0) != 0 &&
            errno != ENOTSUP)
            return lastError();
    }
    return Error::None;
}

Error fillCopy(const OpenFile& from, const OpenFile& to, Durability durability)
{
    if (const Error error = copyContents(from, to); failed(error))
        return error;
    // Without syncing, the work ends here, and `error` is then None or the failure of the
    // attributes.
    if (const Error error = copyAttributes(from, to); failed(error) || durability == Durability::Unsynced)
        return error;
    if (const Error error = syncHostFile(to.fd.get(), to.hostPath); failed(error))
        return error;
    // The file's sync does not cover its entry in the directory, so the directory is synced too,
    // after the contents that the entry leads to.
    return syncHostPath(hostParentOf(to.hostPath));
}

/// Finds the two ends of a rename and hands their host paths to `rename`.
template <typename Rename>
Error withHostPaths(std::string_view from, std::string_view to, Rename rename)
{
    const auto source = locateExisting(from, LastLink::Keep);
    if (!source)
        return source.error();
    const auto target = locate(to, LastLink::Keep);
    if (!target)
        return target.error();
    // If both names lead to the same host path, as "notes.txt" and "Notes.txt" may, renaming to
    // the path found would change nothing. The target is then put together from the source's
    // directory and the last part as the caller spelled it. A path without parts has no such name
    // to use.
    const bool changesOnlyCase = target->path == *source && !parsePath(to)->parts.empty();
    return rename(*source,
                  changesOnlyCase ? hostParentOf(*source) + '/' + parsePath(to)->parts.back() : target->path);
}

} // namespace

Result<FileStatus> fileStatus(std::string_view path)
{
    const auto host = locateExisting(path);
    return host ? hostFileStatus(AT_FDCWD, host->c_str(), 0) : host.error();
}

bool pathExists(std::string_view path)
{
    return static_cast<bool>(locateExisting(path, LastLink::Keep));
}

Error deleteFile(std::string_view path)
{
    const auto host = locateExisting(path, LastLink::Keep);
    if (!host)
        return host.error();
    // Looks at a link itself, since that is what unlink removes. If the status cannot be had,
    // unlink reports the trouble.
    const auto status = hostFileStatus(AT_FDCWD, host->c_str(), AT_SYMLINK_NOFOLLOW);
    // The host asks for write permission on the directory, not on the file, so unlink alone would
    // delete a read-only file.
    if (status && status->isReadOnly())
        return Error::AccessDenied;
    if (const Error error = markedFailure(*host, Use::Change); failed(error))
        return error;
    if (const Error error = faultPointNeedingNoSpace(*host); failed(error))
        return error;
    return outcomeOf(::unlink(host->c_str()));
}

Error renameFile(std::string_view from, std::string_view to, IfExists ifExists)
{
    return withHostPaths(from, to, [&](const std::string& source, const std::string& target) {
        for (const std::string* end : {&source, &target})
            if (const Error error = markedFailure(*end, Use::Change); failed(error))
                return error;
        if (const Error error = faultPointNeedingNoSpace(target); failed(error))
            return error;
        // With RENAME_NOREPLACE the host checks and renames in one step, so a target that appears
        // in between is not overwritten. Without it, an existing file is replaced.
        const unsigned flags = ifExists == IfExists::Fail ? RENAME_NOREPLACE : 0;
        return outcomeOf(::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), flags));
    });
}

Error copyFile(std::string_view from, std::string_view to, Durability durability)
{
    if (isDeviceName(from) || isDeviceName(to))
        return copyWithDevice(from, to);
    const auto source = File::open(from);
    if (!source)
        return source.error();
    // Compares identities rather than names, so a second name of the same file is noticed too.
    // This must come before the target is opened for replacement, which would hit the data still
    // to be copied.
    const auto existing = fileStatus(to);
    if (existing && existing->identity == source->status().valueOr({}).identity)
        return Error::SharingViolation;
    const auto target = File::open(to, {Access::Write, Disposition::Replace});
    if (!target)
        return target.error();

    const auto copy = findHandle<OpenFile>(target->handle());
    const Error error = fillCopy(*findHandle<OpenFile>(source->handle()), *copy, durability);
    // A failed copy removes its target rather than leave half of it, even where a file stood under
    // that name before.
    if (failed(error))
        ::unlink(copy->hostPath.c_str());
    return error;
}

Result<std::string> readWholeFile(std::string_view path)
{
    const auto file = File::open(path);
    if (!file)
        return file.error();
    const auto open = findHandle<OpenFile>(file->handle());
    if (const Error error = faultPoint(testing::FaultSite::Read, open->hostPath); failed(error))
        return error;
    return readToEnd(open->fd.get());
}

Error writeWholeFile(std::string_view path, std::string_view contents)
{
    const auto host = hostPath(path);
    return host ? writeWholeHostFile(*host, contents) : host.error();
}

} // namespace lumaris::kernel

#include "platform/kernel/internal/host_file.h"

#include "platform/kernel/internal/controls.h"
#include "platform/kernel/internal/file_attributes.h"
#include "platform/kernel/internal/layout.h"
#include "platform/kernel/internal/path_marks.h"

#include <cstdio>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumaris::kernel {
namespace {

// An open announces what it does and what it denies by shared locks on four bytes far beyond any file's
// end. They belong to the open, not to the process, and the host drops them when the holder dies. Two
// opens clash when either denies what the other does.
enum Mark : u8 { Reads, Writes, DeniesReading, DeniesWriting, kMarkCount };
constexpr off_t kFirstMark = off_t{1} << 62;

/// A bit for each mark. A mark and the one that denies it lie kMarkCount / 2 apart.
using Marks = u8;
constexpr Marks kAllMarks = (1U << kMarkCount) - 1;

Marks ownMarks(Access access, Deny deny)
{
    const bool deniesReading = deny == Deny::Read || deny == Deny::All;
    const bool deniesWriting = deny == Deny::Write || deny == Deny::All;
    return static_cast<Marks>(
        (access != Access::Write ? 1U << Reads : 0) | (access != Access::Read ? 1U << Writes : 0) |
        (deniesReading ? 1U << DeniesReading : 0) | (deniesWriting ? 1U << DeniesWriting : 0));
}

/// What others must not hold beside these: what these deny, and the denial of what these do.
Marks clashingMarks(Marks own)
{
    constexpr unsigned kHalf = kMarkCount / 2;
    return static_cast<Marks>(((own << kHalf) | (own >> kHalf)) & kAllMarks);
}

/// Applies one lock command to each run of neighbouring marks, so that most opens need one call. For
/// F_OFD_GETLK, answers whether they are all free.
bool lockMarks(int fd, int command, short type, Marks marks)
{
    for (off_t first = 0; first < kMarkCount; ++first) {
        off_t last = first;
        while ((marks >> last & 1U) != 0)
            ++last;
        if (last == first)
            continue;
        struct flock range {};
        range.l_type = type;
        range.l_whence = SEEK_SET;
        range.l_start = kFirstMark + first;
        range.l_len = last - first;
        const bool isSupported = ::fcntl(fd, command, &range) == 0;
        if (isSupported && command == F_OFD_GETLK && range.l_type != F_UNLCK)
            return false;
        first = last;
    }
    return true;
}

void dropMarks(int fd)
{
    lockMarks(fd, F_OFD_SETLK, F_UNLCK, kAllMarks);
}

} // namespace

OpenFile::~OpenFile()
{
    // A program that another thread is just starting holds a copy of the descriptor for a moment.
    if (fd)
        dropMarks(fd.get());
}

Error claimSharing(const OpenFile& file, Deny deny)
{
    const int fd = file.fd.get();
    const Marks own = ownMarks(file.access, deny);
    const auto clashes = [&] { return !lockMarks(fd, F_OFD_GETLK, F_WRLCK, clashingMarks(own)); };

    // Two that come at once may see each other's marks. Both step back, and whoever then finds the way
    // clear tries again.
    do {
        lockMarks(fd, F_OFD_SETLK, F_RDLCK, own);
        if (!clashes())
            return Error::None;
        dropMarks(fd);
        std::this_thread::yield();
    } while (!clashes());
    return Error::SharingViolation;
}

Result<FileStatus> hostFileStatus(int directory, const char* path, int flags)
{
    constexpr unsigned kWanted = STATX_BASIC_STATS | STATX_BTIME;
    struct statx host {};
    // The name itself first, so that a link is known as one also where it is followed.
    const int ownFlags = (flags & AT_EMPTY_PATH) != 0 ? flags : flags | AT_SYMLINK_NOFOLLOW;
    if (::statx(directory, path, ownFlags, kWanted, &host) != 0)
        return lastError();
    const bool isLink = S_ISLNK(host.stx_mode);
    if (isLink && (flags & AT_SYMLINK_NOFOLLOW) == 0 && ::statx(directory, path, flags, kWanted, &host) != 0)
        return lastError();

    constexpr i64 kBillion = 1'000'000'000;
    constexpr i64 kMillion = 1'000'000;
    constexpr u64 kBlockBytes = 512;
    const auto nanoseconds = [](statx_timestamp time) { return time.tv_sec * kBillion + time.tv_nsec; };
    const bool hasBirth = (host.stx_mask & STATX_BTIME) != 0;
    const bool isDirectory = S_ISDIR(host.stx_mode);
    FileStatus status;
    status.size = isDirectory ? 0 : host.stx_size;
    status.allocated = host.stx_blocks * kBlockBytes;
    // A directory's read-only bit is the layer's, so that it never stops members being made.
    const bool isProtected = !isDirectory && (host.stx_mode & S_IWUSR) == 0;
    status.attributes =
        static_cast<u16>((isDirectory ? kAttributeDirectory : 0) | (isProtected ? kAttributeReadOnly : 0));
    status.modified = toLocalTime(nanoseconds(host.stx_mtime) / kMillion);
    status.accessed = toLocalTime(nanoseconds(host.stx_atime) / kMillion);
    status.created = toLocalTime(nanoseconds(hasBirth ? host.stx_btime : host.stx_mtime) / kMillion);
    status.identity = {u64{host.stx_dev_major} << 32 | host.stx_dev_minor, host.stx_ino,
                       hasBirth ? nanoseconds(host.stx_btime) : 0};
    status.isLink = isLink;
    if (!S_ISLNK(host.stx_mode))
        addKeptStatus(
            {(flags & AT_EMPTY_PATH) != 0 ? directory : -1, path, (flags & AT_SYMLINK_NOFOLLOW) == 0},
            status);
    return status;
}

Transfer writeHostFile(int fd, const std::string& path, Bytes bytes, std::optional<u64> position)
{
    if (const Error error = bytes.empty() ? Error::None : markedFailure(path, Use::Growth); failed(error))
        return {0, error};
    const auto fault = plannedFault(testing::FaultSite::Write, path);
    if (fault)
        bytes = bytes.first(fault == testing::FaultAction::Fail ? 0 : bytes.size() / 2);

    size_t done = 0;
    while (done < bytes.size()) {
        const Bytes rest = bytes.subspan(done);
        const ssize_t count = uninterrupted([&] {
            return position ? ::pwrite(fd, rest.data(), rest.size(), static_cast<off_t>(*position + done))
                            : ::write(fd, rest.data(), rest.size());
        });
        if (count < 0)
            return {done, lastError()};
        done += static_cast<size_t>(count);
    }
    return {done, fault ? sufferFault(*fault) : Error::None};
}

Error syncHostFile(int fd, const std::string& path)
{
    if (const Error error = faultPoint(testing::FaultSite::Write, path); failed(error))
        return error;
    return outcomeOf(uninterrupted([&] { return ::fsync(fd); }));
}

Error syncHostPath(const std::string& path)
{
    const UniqueFd fd = openHostFile(path, O_RDONLY);
    return fd ? syncHostFile(fd.get(), path) : lastError();
}

Error replaceHostFile(const std::string& from, const std::string& to)
{
    if (const Error error = syncHostPath(from); failed(error))
        return error;
    if (const Error error = faultPointNeedingNoSpace(to); failed(error))
        return error;
    if (::rename(from.c_str(), to.c_str()) != 0)
        return lastError();
    return syncHostPath(hostParentOf(to));
}

Error writeWholeHostFile(const std::string& path, std::string_view contents)
{
    const std::string draft = path + ".new" + std::to_string(::gettid());
    if (const Error error = markedFailure(draft, Use::Growth); failed(error))
        return error;
    if (const Error error = faultPoint(testing::FaultSite::Write, draft); failed(error))
        return error;
    const UniqueFd fd = openHostFile(draft, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, kPrivateFileMode);
    if (!fd)
        return errno == ENOENT ? Error::PathNotFound : lastError();
    Error error = writeHostFile(fd.get(), draft, asBytes(contents)).error;
    if (!failed(error))
        error = replaceHostFile(draft, path);
    if (failed(error))
        ::unlink(draft.c_str());
    return error;
}

} // namespace lumaris::kernel

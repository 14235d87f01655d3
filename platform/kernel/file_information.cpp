// The attributes, times and named values of a file or a directory, set and read by its name.
#include "platform/kernel/file.h"
#include "platform/kernel/internal/controls.h"
#include "platform/kernel/internal/file_attributes.h"
#include "platform/kernel/internal/host_file.h"
#include "platform/kernel/internal/path.h"
#include "platform/kernel/internal/path_marks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace lumaris::kernel {
namespace {

constexpr mode_t kAllWriters = S_IWUSR | S_IWGRP | S_IWOTH;

/// The host path of something that is to be changed, once the change has passed its fault point.
Result<std::string> locateForChange(std::string_view path)
{
    auto host = locateExisting(path);
    if (!host)
        return host;
    // The mark is asked before the fault point, so a change that it refuses returns early and is
    // not counted there as a call.
    if (const Error error = markedFailure(*host, Use::Change); failed(error))
        return error;
    if (const Error error = faultPointNeedingNoSpace(*host); failed(error))
        return error;
    return host;
}

/// A named value belongs to a file or a directory alike, so a missing one is a missing path.
Result<std::string> locateNamed(std::string_view path)
{
    auto host = locateExisting(path);
    return host.error() == Error::NotFound ? Error::PathNotFound : host;
}

// Reads the kept attributes, lets `change` edit them in place and writes them back only if they
// now differ. Setting what is already set therefore succeeds without a write.
Error changeKept(const std::string& host, auto change)
{
    const HostNode node{-1, host.c_str()};
    KeptAttributes kept = readKeptAttributes(node);
    const KeptAttributes before = kept;
    change(kept);
    return kept == before ? Error::None : writeKeptAttributes(node, kept);
}

Error setHostReadOnly(const std::string& host, const struct stat& status, bool readOnly)
{
    // Read-only takes the write bit from everyone, but the way back gives it to the owner alone:
    // 0664 becomes 0444 and then 0644.
    const mode_t mode = readOnly ? status.st_mode & ~kAllWriters : status.st_mode | S_IWUSR;
    return mode == status.st_mode ? Error::None : outcomeOf(::chmod(host.c_str(), mode));
}

// `changed` is the mask of bits that the caller decides, and the others stay as they are. A file's
// read-only bit goes to the host's mode and the rest to the kept attributes. The mode goes first,
// so a failed chmod leaves the kept bits untouched.
Error setAttributeWord(std::string_view path, u16 attributes, u16 changed)
{
    const auto host = locateForChange(path);
    if (!host)
        return host.error();
    struct stat status {};
    if (::stat(host->c_str(), &status) != 0)
        return lastError();

    // A directory's read-only bit is the layer's: the host's would stop members being made in it.
    const bool isDirectory = S_ISDIR(status.st_mode);
    const u16 kept = isDirectory ? kKeptAttributes | kAttributeReadOnly : kKeptAttributes;
    if (!isDirectory && (changed & kAttributeReadOnly) != 0)
        if (const Error error = setHostReadOnly(*host, status, (attributes & kAttributeReadOnly) != 0);
            failed(error))
            return error;
    return changeKept(*host, [&](KeptAttributes& own) {
        // With own bits 0110, a mask of 0011 and attributes 0101, the mask clears the low two bits
        // to 0100 and then brings in 0001, which gives 0101.
        own.bits = static_cast<u16>((own.bits & ~(changed & kept)) | (attributes & changed & kept));
    });
}

timespec hostTime(const std::optional<DateTime>& time)
{
    constexpr i64 kThousand = 1000;
    constexpr i64 kMillion = 1'000'000;
    // UTIME_OMIT makes utimensat leave this one time alone, so the other can be set without
    // reading both first.
    if (!time)
        return {0, UTIME_OMIT};
    const i64 milliseconds = toEpochMilliseconds(*time);
    // Rounds down, because the nanoseconds must not be negative. For -1 ms this gives second -1
    // and 999,000,000 ns, where plain division would give second 0 and -1,000,000 ns, which
    // utimensat rejects.
    const i64 seconds =
        milliseconds >= 0 ? milliseconds / kThousand : (milliseconds - kThousand + 1) / kThousand;
    return {static_cast<time_t>(seconds), static_cast<long>((milliseconds - seconds * kThousand) * kMillion)};
}

} // namespace

Error setReadOnly(std::string_view path, bool readOnly)
{
    return setAttributeWord(path, readOnly ? kAttributeReadOnly : 0, kAttributeReadOnly);
}

Error setFileAttributes(std::string_view path, u16 attributes)
{
    // Every settable bit is in the mask, so one that is missing from `attributes` is cleared: 0
    // also makes a read-only file writable again.
    return setAttributeWord(path, attributes, kKeptAttributes | kAttributeReadOnly);
}

Error setFileTimes(std::string_view path, const FileTimes& times)
{
    const auto host = locateForChange(path);
    if (!host)
        return host.error();
    if (times.accessed || times.modified) {
        const timespec hostTimes[] = {hostTime(times.accessed), hostTime(times.modified)};
        if (::utimensat(AT_FDCWD, host->c_str(), hostTimes, 0) != 0)
            return lastError();
    }
    // utimensat has no place for a creation time, so that goes into the kept attributes, and only
    // after the other times have been set.
    if (!times.created)
        return Error::None;
    return changeKept(*host,
                      [&](KeptAttributes& kept) { kept.createdAt = toEpochMilliseconds(*times.created); });
}

Result<std::vector<u8>> extendedAttributeAt(std::string_view path, std::string_view name)
{
    const auto host = locateNamed(path);
    return host ? readNamedValue({-1, host->c_str()}, name) : host.error();
}

Error setExtendedAttributeAt(std::string_view path, std::string_view name, Bytes value)
{
    const auto host = locateNamed(path);
    if (!host)
        return host.error();
    // Asked as growth, whatever the size of the new value, unlike the changes of attributes and
    // times above.
    if (const Error error = markedFailure(*host, Use::Growth); failed(error))
        return error;
    if (const Error error = faultPoint(testing::FaultSite::Write, *host); failed(error))
        return error;
    return writeNamedValue({-1, host->c_str()}, name, value);
}

Result<u32> attributeListSize(std::string_view path)
{
    const auto host = locateNamed(path);
    if (!host)
        return host.error();
    const auto status = hostFileStatus(AT_FDCWD, host->c_str(), 0);
    return status ? Result<u32>{status->attributeListSize} : status.error();
}

} // namespace lumaris::kernel

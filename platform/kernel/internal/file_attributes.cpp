/*
 * Stores what the host has no field for in extended attributes whose names start with "user.". One
 * short binary record under kKeptName holds the attribute bits and an optional creation time,
 * while callers' values share the prefix but may not take that name. Reading, writing and listing
 * pass through helpers that choose the descriptor, path or link form of the host call and leave
 * its errno for the caller to translate. addKeptStatus then merges the record into a status
 * already filled from the host.
 */
#include "platform/kernel/internal/file_attributes.h"

#include "platform/kernel/bytes.h"
#include "platform/kernel/internal/host.h"
#include "platform/kernel/internal/host_file.h"
#include "platform/kernel/text.h"

#include <sys/xattr.h>

namespace lumaris::kernel {
namespace {

constexpr std::string_view kCallerPrefix = "user.";
constexpr const char* kKeptName = "user.lumaris.kept";
constexpr u8 kHasCreationTime = 0x01;

// An open descriptor wins over the path, and followsLink matters only without one. A size of 0
// asks for the value's length alone.
ssize_t getAttribute(const HostNode& node, const char* name, void* value, size_t size)
{
    if (node.fd >= 0)
        return ::fgetxattr(node.fd, name, value, size);
    return node.followsLink ? ::getxattr(node.path, name, value, size)
                            : ::lgetxattr(node.path, name, value, size);
}

int setAttribute(const HostNode& node, const char* name, Bytes value)
{
    if (node.fd >= 0)
        return ::fsetxattr(node.fd, name, value.data(), value.size(), 0);
    return node.followsLink ? ::setxattr(node.path, name, value.data(), value.size(), 0)
                            : ::lsetxattr(node.path, name, value.data(), value.size(), 0);
}

/// Every name, each ended by a NUL; empty where there are none or the host keeps none.
std::string attributeNames(const HostNode& node)
{
    const auto list = [&](char* names, size_t size) {
        if (node.fd >= 0)
            return ::flistxattr(node.fd, names, size);
        return node.followsLink ? ::listxattr(node.path, names, size) : ::llistxattr(node.path, names, size);
    };
    constexpr size_t kUsualList = 512;
    std::string names(kUsualList, '\0');
    ssize_t size = list(names.data(), names.size());
    // A list longer than 512 bytes fails with ERANGE and is tried once more with the larger
    // buffer. Any failure left after that is -1, which the clamp below turns into an empty string.
    if (size < 0 && errno == ERANGE) {
        names.resize(kLargestHostAttribute);
        size = list(names.data(), names.size());
    }
    names.resize(static_cast<size_t>(std::max<ssize_t>(size, 0)));
    return names;
}

// Reads back the layout of writeKeptAttributes: the bits, a flag byte, and eight bytes of time
// only if the flag is set. A record that ends too soon gives the default rather than half of its
// fields.
KeptAttributes parseKept(Bytes value)
{
    ByteReader reader{value};
    KeptAttributes kept;
    kept.bits = reader.readU16();
    if ((reader.readU8() & kHasCreationTime) != 0)
        kept.createdAt = static_cast<i64>(reader.readU64());
    return reader.ok() ? kept : KeptAttributes{};
}

Result<std::string> hostAttributeName(std::string_view name)
{
    std::string host = std::string{kCallerPrefix}.append(name);
    // Compared with the prefix on, so a caller's "lumaris.kept" becomes "user.lumaris.kept" and is
    // refused.
    if (host == kKeptName)
        return Error::BadName;
    return host;
}

Error lastAttributeError()
{
    // Both codes are caught here because errorFromErrno would turn them into DeviceFailure.
    if (errno == ENOTSUP)
        return Error::AttributesUnsupported;
    return errno == ENODATA ? Error::NotFound : lastError();
}

} // namespace

KeptAttributes readKeptAttributes(const HostNode& node)
{
    // Room to spare for the longest record, 2 + 1 + 8 = 11 bytes. A value over 16 bytes fails with
    // ERANGE and so reads as nothing kept.
    u8 value[16];
    const ssize_t size = getAttribute(node, kKeptName, value, sizeof value);
    return size > 0 ? parseKept({value, static_cast<size_t>(size)}) : KeptAttributes{};
}

Error writeKeptAttributes(const HostNode& node, const KeptAttributes& kept)
{
    ByteWriter writer;
    writer.writeU16(kept.bits);
    // The flag tells a creation time of 0, which is the start of 1970, from none at all.
    writer.writeU8(kept.createdAt ? kHasCreationTime : 0);
    if (kept.createdAt)
        writer.writeU64(static_cast<u64>(*kept.createdAt));
    const std::vector<u8> value = writer.take();
    if (setAttribute(node, kKeptName, value) == 0)
        return Error::None;
    // A link or a file system without extended attributes cannot keep them; the host's own bits still hold.
    return errno == ENOTSUP || errno == EPERM ? Error::None : lastError();
}

Result<std::vector<u8>> readNamedValue(const HostNode& node, std::string_view name)
{
    const auto hostName = hostAttributeName(name);
    if (!hostName)
        return hostName.error();
    std::vector<u8> value(kLargestHostAttribute);
    const ssize_t size = getAttribute(node, hostName->c_str(), value.data(), value.size());
    if (size < 0)
        return lastAttributeError();
    // An empty value is a success with size 0 and gives an empty vector; only a negative size is
    // an error.
    value.resize(static_cast<size_t>(size));
    return value;
}

Error writeNamedValue(const HostNode& node, std::string_view name, Bytes value)
{
    const auto hostName = hostAttributeName(name);
    if (!hostName)
        return hostName.error();
    return setAttribute(node, hostName->c_str(), value) == 0 ? Error::None : lastAttributeError();
}

void addKeptStatus(const HostNode& node, FileStatus& status)
{
    const std::string names = attributeNames(node);
    for (const std::string_view name : splitText(names, '\0')) {
        if (!name.starts_with(kCallerPrefix))
            continue;
        if (name == kKeptName) {
            const KeptAttributes kept = readKeptAttributes(node);
            // A file's record cannot make it read-only: that bit is masked out unless the status
            // is a directory's, so the directory attribute must be set before this runs.
            const u16 ownBits = status.isDirectory() ? kKeptAttributes | kAttributeReadOnly : kKeptAttributes;
            status.attributes |= kept.bits & ownBits;
            if (kept.createdAt)
                status.created = toLocalTime(*kept.createdAt);
            continue;
        }
        // Asks for the length only. "user.note" with a 10-byte value adds 4 + 10 +
        // kAttributeEntryBytes; a value removed since the listing answers -1 and is left out.
        const ssize_t size = getAttribute(node, std::string{name}.c_str(), nullptr, 0);
        if (size >= 0)
            status.attributeListSize +=
                static_cast<u32>(name.size() - kCallerPrefix.size() + static_cast<size_t>(size)) +
                kAttributeEntryBytes;
    }
}

} // namespace lumaris::kernel

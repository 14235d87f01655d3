// What a file has beyond the host's idea of it. The hidden, system and archive bits, a creation time that
// was set, and a directory's read-only bit lie in one extended attribute of the layer's own; the named
// values of callers lie in extended attributes of their own. A file's read-only bit stays the host's
// write permission, which protects it.
#pragma once

#include "platform/kernel/file.h"

#include <optional>
#include <string>

namespace lumaris::kernel {

/// A host file, reached through an open descriptor or by a path.
struct HostNode {
    int fd = -1;
    const char* path = nullptr;
    bool followsLink = true;
};

/// Bits of the attribute word that the layer keeps.
inline constexpr u16 kKeptAttributes = kAttributeHidden | kAttributeSystem | kAttributeArchive;

struct KeptAttributes {
    u16 bits = 0;                 ///< kKeptAttributes, and kAttributeReadOnly on a directory
    std::optional<i64> createdAt; ///< milliseconds since 1970, when one was set

    bool operator==(const KeptAttributes&) const = default;
};

/// Nothing kept reads as the default.
KeptAttributes readKeptAttributes(const HostNode& node);
/// Where the host has no extended attributes nothing is kept, and that is no failure.
Error writeKeptAttributes(const HostNode& node, const KeptAttributes& kept);

/// A caller's named value. BadName for the name of the layer's own; AttributesUnsupported where the host
/// keeps none.
Result<std::vector<u8>> readNamedValue(const HostNode& node, std::string_view name);
Error writeNamedValue(const HostNode& node, std::string_view name, Bytes value);

/// Adds what the layer keeps to a status that the host gave.
void addKeptStatus(const HostNode& node, FileStatus& status);

} // namespace lumaris::kernel

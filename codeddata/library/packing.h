// The packed stream of a coded-data document: a header, an entry with the data of each member file or
// directory, and a closing block. The same stream goes into a stored object or a plain file; the caller
// gives the routine that writes or reads it at an offset. Writers only ever move forward.
#pragma once

#include "codeddata/library/profile.h"
#include "platform/kernel/file.h"

#include <functional>
#include <optional>

namespace lumaris::coded {

inline constexpr u32 kHeaderBytes = 1024;
inline constexpr u32 kEntryBytes = 512;
inline constexpr u32 kDataAlignment = 256;
inline constexpr u16 kPackVersion = 288;

namespace header {
inline constexpr size_t kVersion = 16;
inline constexpr size_t kDocumentName = 32;
inline constexpr size_t kDocumentNameBytes = 384;
inline constexpr size_t kClassName = 416;
inline constexpr size_t kClassNameBytes = 128;
inline constexpr size_t kByReference = 544;
inline constexpr size_t kPacking = 546;
inline constexpr size_t kMemberPath = 576;
inline constexpr size_t kMemberPathBytes = 384;
inline constexpr size_t kFirstEntry = 960;
} // namespace header

namespace entry {
inline constexpr size_t kName = 0;
inline constexpr size_t kNameBytes = 384;
inline constexpr size_t kDates = 384;
inline constexpr size_t kSize = 396;
inline constexpr size_t kAllocated = 400;
inline constexpr size_t kAttributes = 404;
inline constexpr size_t kDataOffset = 448;
inline constexpr size_t kNextOffset = 452;
} // namespace entry

/// What a failed step leaves: the code, and the system's code beneath it when there is one.
struct PackFailure {
    CdCode code = CdCode::Ok;
    u16 system = 0;

    explicit operator bool() const { return code != CdCode::Ok; }
};

/// Writes all of `bytes` at `offset`, or answers the failure.
using StreamWriter = std::function<PackFailure(u64 offset, Bytes bytes)>;
/// Fills all of `bytes` from `offset`, or answers the failure.
using StreamReader = std::function<PackFailure(u64 offset, MutableBytes bytes)>;

enum class ProgressEvent : u16 { Start = 0, End = 1, BeforeMember = 2, AfterMember = 3 };
/// Answers 0 to go on. `path` and `status` are the member's, null at the start and the end.
using ProgressRoutine =
    std::function<int(ProgressEvent event, const std::string* path, const kernel::FileStatus* status,
                      u32 directories, u32 files, u64 offset)>;

struct PackCounts {
    u32 directories = 0;
    u32 files = 0;
    u64 length = 0;    ///< of the stream
    u64 fileBytes = 0; ///< of the member files
};

struct PackRequest {
    const ClassList& classes;
    std::string documentPath;
    std::string className;
    bool byReference = false;
    ProgressRoutine progress; ///< may be empty
};

/// Packs the document's members. A walk that failed without a code of its own leaves `walkFailed`.
PackFailure pack(const PackRequest& request, const StreamWriter& write, PackCounts& counts);

/// The stream's length without writing it: the padding is left out and the walk's root counts for every
/// kind, as callers have always been told.
PackFailure estimateSize(const PackRequest& request, PackCounts& counts);

/// A document unpacked below a new directory, or found where a by-reference stream says it lies.
struct UnpackedDocument {
    std::string baseDirectory;
    std::string documentName;
    bool byReference = false;
    const ClassEntry* entry = nullptr;

    std::string documentPath() const;
};

/// Unpacks below a new directory in `root`, else in the directory that `variable` names, else here.
/// On a failure nothing of the new directory is left.
PackFailure unpack(const ClassList& classes, const StreamReader& read, const std::string& root,
                   const std::string& variable, UnpackedDocument& document);

/// An entry's date and time words, as the stream keeps them. Unknown dates are 0 0.
std::pair<u16, u16> packedDateTime(const kernel::DateTime& time);
std::optional<kernel::DateTime> unpackedDateTime(u16 date, u16 time);

} // namespace lumaris::coded

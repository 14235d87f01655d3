#include "codeddata/library/packing.h"

#include "codeddata/utility/files.h"
#include "platform/kernel/bytes.h"
#include "platform/kernel/directory.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/text.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <set>
#include <vector>

namespace lumaris::coded {
namespace {

using kernel::Error;

constexpr std::array<u8, 16> kSignature = {0xFF, 0x11, 0xEE, 0x22, 'L',  'M',  '2',  'C',
                                           'O',  'D',  'A',  'T',  0x22, 0xEE, 0x11, 0xFF};
// Members go in pieces of this size; one piece holds most files whole, so each costs one read and one write.
constexpr size_t kPieceBytes = 64 * 1024;
constexpr size_t kLongestPatterns = 4096;
constexpr u64 kLargestOffset = 0xFFFF'FFFF;
constexpr u16 kSystemNameTooLong = 111;
constexpr u16 kSystemShortRead = 232;
constexpr u16 kKeptAttributes = kernel::kAttributeReadOnly | kernel::kAttributeHidden |
                                kernel::kAttributeSystem | kernel::kAttributeDirectory |
                                kernel::kAttributeArchive;
constexpr u16 kFirstYear = 1980;
constexpr u16 kLastYear = 2107;

PackFailure fail(CdCode code, u16 system = 0)
{
    return {code, system};
}

PackFailure fail(CdCode code, Error system)
{
    return {code, toNumber(system)};
}

void putU16(std::span<u8> block, size_t at, u16 value)
{
    block[at] = static_cast<u8>(value);
    block[at + 1] = static_cast<u8>(value >> 8);
}

void putU32(std::span<u8> block, size_t at, u32 value)
{
    putU16(block, at, static_cast<u16>(value));
    putU16(block, at + 2, static_cast<u16>(value >> 16));
}

u16 getU16(std::span<const u8> block, size_t at)
{
    return static_cast<u16>(block[at] | block[at + 1] << 8);
}

u32 getU32(std::span<const u8> block, size_t at)
{
    return getU16(block, at) | static_cast<u32>(getU16(block, at + 2)) << 16;
}

/// Copies the text into a NUL-padded field; false when it does not fit.
bool putText(std::span<u8> block, size_t at, size_t size, std::string_view text)
{
    if (text.size() > size)
        return false;
    std::memcpy(block.data() + at, text.data(), text.size());
    return true;
}

/// The text of a field, up to its first NUL or its end: a field need not be terminated.
std::string getText(std::span<const u8> block, size_t at, size_t size)
{
    const auto* begin = reinterpret_cast<const char*>(block.data() + at);
    return {begin, strnlen(begin, size)};
}

bool isSeparator(char c)
{
    return c == '\\' || c == '/';
}

/// A name that stays below the directory it is joined to: no drive, no root, no "." or "..", nothing empty.
bool staysBelow(std::string_view name)
{
    if (name.empty() || name.find(':') != std::string_view::npos)
        return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = start;
        while (end < name.size() && !isSeparator(name[end]))
            ++end;
        const std::string_view part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        start = end + 1;
    }
    return true;
}

struct Split {
    std::string directory; ///< with its ':' or '\', or empty
    std::string name;
};

Split splitDocumentPath(std::string_view path)
{
    const size_t last = path.find_last_of(":\\");
    if (last == std::string_view::npos)
        return {{}, std::string{path}};
    return {std::string{path.substr(0, last + 1)}, std::string{path.substr(last + 1)}};
}

std::string lastComponent(std::string_view path)
{
    const size_t last = path.find_last_of(":\\/");
    return std::string{last == std::string_view::npos ? path : path.substr(last + 1)};
}

/// Where the members of a document are walked from, and which names they are known by.
struct Members {
    std::string root;
    std::string patterns;
    bool descend = false;
    bool directoryEntries = false; ///< the directories are members too
    std::string documentName;
    std::string memberPath;
    std::string namePrefix; ///< before each name relative to the root
};

PackFailure chooseMembers(const ClassEntry& entry, std::string_view documentPath, Members& members)
{
    const Split split = splitDocumentPath(documentPath);
    std::vector<std::string> patterns;
    const auto extensions = splitText(entry.memberExtensions, ';');
    switch (entry.packing) {
    case PackingKind::File:
        patterns.push_back(split.name);
        break;
    case PackingKind::Name: {
        const std::string stem = split.name.substr(0, split.name.find('.'));
        for (const std::string_view extension : extensions)
            patterns.push_back(stem + "." + std::string{extension});
        break;
    }
    case PackingKind::Extension: {
        const size_t dot = split.name.find('.');
        const std::string rest = dot == std::string::npos ? std::string{} : split.name.substr(dot + 1);
        for (const std::string_view extension : extensions)
            patterns.push_back(std::string{extension} + "." + rest);
        break;
    }
    case PackingKind::Directory:
    case PackingKind::Tree:
        for (const std::string_view extension : extensions)
            patterns.emplace_back(extension);
        break;
    }
    for (const std::string& pattern : patterns)
        members.patterns += (members.patterns.empty() ? "" : ";") + pattern;
    if (members.patterns.size() > kLongestPatterns)
        return fail(CdCode::NameTooLong, kSystemNameTooLong);

    const bool wholeDirectory = entry.packing == PackingKind::Directory || entry.packing == PackingKind::Tree;
    members.descend = entry.packing == PackingKind::Tree;
    members.directoryEntries = wholeDirectory;
    members.root = wholeDirectory            ? std::string{documentPath}
                   : split.directory.empty() ? "."
                                             : split.directory;
    auto full = kernel::fullPath(members.root);
    if (!full)
        return fail(CdCode::WalkFailed, full.error());
    if (full->size() > 3 && isSeparator(full->back()))
        full->pop_back();
    if (wholeDirectory) {
        members.documentName = upperAscii(lastComponent(*full));
        const size_t last = full->find_last_of('\\');
        std::string parent = last == std::string::npos ? *full : full->substr(0, last);
        if (parent.size() == 2 && parent[1] == ':')
            parent += '\\';
        members.memberPath = upperAscii(parent);
        members.namePrefix = members.documentName;
    } else {
        members.documentName = upperAscii(split.name);
        members.memberPath = upperAscii(*full);
    }
    if (members.documentName.size() >= header::kDocumentNameBytes ||
        members.memberPath.size() >= header::kMemberPathBytes)
        return fail(CdCode::NameTooLong, kSystemNameTooLong);
    return {};
}

u64 paddedLength(u64 size)
{
    return (size + kDataAlignment - 1) / kDataAlignment * kDataAlignment;
}

/// One walk over the members, which writes the stream when it is given a writer.
class Packer {
public:
    Packer(const PackRequest& request, const ClassEntry& entry, const Members& members,
           const StreamWriter* write, PackCounts& counts)
        : request_(request), entry_(entry), members_(members), write_(write), counts_(counts)
    {}

    PackFailure run()
    {
        WalkCounts walked;
        const int result = walk(
            members_.root, members_.patterns, kernel::kAttributeHidden | kernel::kAttributeSystem,
            members_.descend ? kDescend : 0,
            [this](WalkEvent event, const std::string& path, const std::string& name,
                   const kernel::FileStatus* status) {
                failure_ = onEvent(event, path, name, status);
                return failure_ ? 1 : 0;
            },
            walked);
        counts_.directories = walked.directories;
        // The closing entry is written at the walk's end, and the walk passes back no answer given there.
        if (result == -1 || failure_)
            return failure_;
        if (result != 0)
            return fail(CdCode::WalkFailed, static_cast<u16>(result));
        if (counts_.files == 0)
            return fail(CdCode::NoMember);
        return {};
    }

private:
    PackFailure onEvent(WalkEvent event, const std::string& path, const std::string& name,
                        const kernel::FileStatus* status)
    {
        switch (event) {
        case WalkEvent::EnterDirectory:
            if (!headerWritten_) {
                headerWritten_ = true;
                if (const PackFailure failure = start())
                    return failure;
            }
            if (!members_.directoryEntries)
                return {};
            return member(path, name.empty() ? members_.namePrefix : members_.namePrefix + "\\" + name,
                          status, true);
        case WalkEvent::File:
            // A link is no member: unpacked it would be a copy of whatever it pointed at.
            if (status == nullptr || status->isLink)
                return {};
            return member(path, members_.namePrefix.empty() ? name : members_.namePrefix + "\\" + name,
                          status, false);
        case WalkEvent::EndWell:
            if (write_) {
                const std::array<u8, kEntryBytes> closing{};
                if (const PackFailure failure = (*write_)(offset_, closing))
                    return failure;
            }
            offset_ += kEntryBytes;
            counts_.length = offset_;
            return progress(ProgressEvent::End, nullptr, nullptr);
        default:
            return {};
        }
    }

    PackFailure progress(ProgressEvent event, const std::string* path, const kernel::FileStatus* status)
    {
        if (!write_ || !request_.progress)
            return {};
        if (request_.progress(event, path, status, directories_, counts_.files, offset_) != 0)
            return fail(CdCode::Cancelled);
        return {};
    }

    PackFailure start()
    {
        if (const PackFailure failure = progress(ProgressEvent::Start, nullptr, nullptr))
            return failure;
        if (write_) {
            std::array<u8, kHeaderBytes> block{};
            std::copy(kSignature.begin(), kSignature.end(), block.begin());
            putU16(block, header::kVersion, kPackVersion);
            putText(block, header::kDocumentName, header::kDocumentNameBytes, members_.documentName);
            putText(block, header::kClassName, header::kClassNameBytes, upperAscii(entry_.name));
            putU16(block, header::kByReference, request_.byReference ? 1 : 0);
            putU16(block, header::kPacking, static_cast<u16>(entry_.packing));
            putText(block, header::kMemberPath, header::kMemberPathBytes, members_.memberPath);
            putU32(block, header::kFirstEntry, kHeaderBytes);
            if (const PackFailure failure = (*write_)(0, block))
                return failure;
        }
        offset_ = kHeaderBytes;
        return {};
    }

    PackFailure member(const std::string& path, const std::string& name, const kernel::FileStatus* given,
                       bool directory)
    {
        kernel::FileStatus status = given ? *given : kernel::FileStatus{};
        if (!given) {
            // The walk's root when it is a drive's root: nothing reports on it but the host.
            if (auto found = kernel::fileStatus(path))
                status = *found;
        }
        if (directory)
            ++directories_;
        else
            ++counts_.files;
        const std::string packedName = upperAscii(name);
        if (packedName.size() > entry::kNameBytes)
            return fail(CdCode::NameTooLong, kSystemNameTooLong);
        // Names that differ only in case here would clash when the stream is unpacked.
        if (!names_.insert(packedName).second)
            return fail(CdCode::BadMemberName);
        const u64 size = directory ? 0 : status.size;
        const u64 padded = directory || request_.byReference ? 0 : paddedLength(size);
        const u64 dataOffset = offset_ + kEntryBytes;
        // Offsets and sizes are 32 bits: anything larger would wrap and unpack wrong.
        if (size > kLargestOffset || dataOffset + padded + kEntryBytes > kLargestOffset)
            return fail(CdCode::NameTooLong);
        if (!directory)
            counts_.fileBytes += size;
        if (!write_) {
            offset_ = dataOffset + padded;
            return {};
        }
        if (const PackFailure failure = progress(ProgressEvent::BeforeMember, &path, &status))
            return failure;
        std::array<u8, kEntryBytes> block{};
        putText(block, entry::kName, entry::kNameBytes, packedName);
        const kernel::DateTime* times[] = {&status.created, &status.accessed, &status.modified};
        for (size_t index = 0; index < 3; ++index) {
            const auto [date, time] = packedDateTime(*times[index]);
            putU16(block, entry::kDates + index * 4, date);
            putU16(block, entry::kDates + index * 4 + 2, time);
        }
        putU32(block, entry::kSize, static_cast<u32>(size));
        putU32(block, entry::kAllocated, static_cast<u32>(std::min<u64>(status.allocated, kLargestOffset)));
        putU16(block, entry::kAttributes, status.attributes & kKeptAttributes);
        putU32(block, entry::kDataOffset, static_cast<u32>(dataOffset));
        putU32(block, entry::kNextOffset, static_cast<u32>(dataOffset + padded));
        if (const PackFailure failure = (*write_)(offset_, block))
            return failure;
        offset_ = dataOffset;
        if (padded != 0)
            if (const PackFailure failure = copyData(path, size, padded))
                return failure;
        return progress(ProgressEvent::AfterMember, &path, &status);
    }

    PackFailure copyData(const std::string& path, u64 size, u64 padded)
    {
        auto file = kernel::File::open(
            path, {kernel::Access::Read, kernel::Disposition::OpenExisting, kernel::Deny::Write});
        if (!file)
            return file.error() == Error::NotFound || file.error() == Error::PathNotFound
                       ? fail(CdCode::NoMember, file.error())
                       : fail(CdCode::MemberNotOpened, file.error());
        u64 left = size;
        for (u64 written = 0; written < padded;) {
            const size_t piece = static_cast<size_t>(std::min<u64>(kPieceBytes, padded - written));
            const size_t wanted = static_cast<size_t>(std::min<u64>(piece, left));
            if (wanted < piece)
                std::fill(buffer_.begin() + static_cast<std::ptrdiff_t>(wanted),
                          buffer_.begin() + static_cast<std::ptrdiff_t>(piece), 0);
            if (wanted > 0) {
                const kernel::Transfer read = file->read({buffer_.data(), wanted});
                if (!read)
                    return fail(CdCode::MemberNotRead, read.error);
                if (read.count != wanted)
                    return fail(CdCode::MemberNotRead, kSystemShortRead);
            }
            if (const PackFailure failure = (*write_)(offset_, {buffer_.data(), piece}))
                return failure;
            left -= wanted;
            written += piece;
            offset_ += piece;
        }
        return {};
    }

    const PackRequest& request_;
    const ClassEntry& entry_;
    const Members& members_;
    const StreamWriter* write_;
    PackCounts& counts_;
    PackFailure failure_;
    bool headerWritten_ = false;
    u32 directories_ = 0;
    u64 offset_ = 0;
    std::set<std::string> names_;
    std::vector<u8> buffer_ = std::vector<u8>(kPieceBytes); ///< not on the stack: callers' may be small
};

PackFailure walkMembers(const PackRequest& request, const StreamWriter* write, PackCounts& counts)
{
    counts = {};
    const ClassEntry* entry = findClass(request.classes, request.className);
    if (!entry)
        return fail(CdCode::UnknownClass);
    Members members;
    if (const PackFailure failure = chooseMembers(*entry, request.documentPath, members))
        return failure;
    return Packer{request, *entry, members, write, counts}.run();
}

/// What the unpacking has made, so that a failure takes it away again.
class Unpacker {
public:
    Unpacker(const ClassList& classes, const StreamReader& read, UnpackedDocument& document)
        : classes_(classes), read_(read), document_(document)
    {}

    PackFailure run(const std::string& root, const std::string& variable)
    {
        std::array<u8, kHeaderBytes> block{};
        if (const PackFailure failure = read_(0, block))
            return failure;
        const u16 byReference = getU16(block, header::kByReference);
        const u32 firstEntry = getU32(block, header::kFirstEntry);
        if (!std::equal(kSignature.begin(), kSignature.end(), block.begin()) ||
            getU16(block, header::kVersion) > kPackVersion || byReference > 1 || firstEntry < kHeaderBytes)
            return fail(CdCode::NotPacked);
        document_.documentName = getText(block, header::kDocumentName, header::kDocumentNameBytes);
        document_.byReference = byReference == 1;
        if (!staysBelow(document_.documentName))
            return fail(CdCode::BadMemberName);
        document_.entry = findClass(classes_, getText(block, header::kClassName, header::kClassNameBytes));
        if (!document_.entry || static_cast<u16>(document_.entry->packing) != getU16(block, header::kPacking))
            return fail(CdCode::UnknownClass);
        if (document_.byReference) {
            document_.baseDirectory = getText(block, header::kMemberPath, header::kMemberPathBytes);
        } else {
            if (const Error error = uniqueDirectory(root, variable, "tmp", document_.baseDirectory);
                failed(error))
                return fail(CdCode::MemberNotCreated, error);
            made_ = true;
        }
        PackFailure failure = members(firstEntry);
        if (!failure)
            failure = setDirectoryTimes();
        if (failure && made_)
            (void)deleteTree(document_.baseDirectory);
        return failure;
    }

private:
    struct DirectoryTimes {
        std::string path;
        kernel::FileTimes times;
    };

    PackFailure members(u64 offset)
    {
        std::array<u8, kEntryBytes> block{};
        while (offset != 0) {
            if (const PackFailure failure = read_(offset, block))
                return failure;
            const std::string name = getText(block, entry::kName, entry::kNameBytes);
            if (name.empty())
                return {};
            if (!staysBelow(name))
                return fail(CdCode::BadMemberName);
            const std::string path = withSeparator(document_.baseDirectory) + name;
            const u16 attributes = getU16(block, entry::kAttributes);
            const bool directory = (attributes & kernel::kAttributeDirectory) != 0;
            const u32 size = getU32(block, entry::kSize);
            const u64 dataOffset = getU32(block, entry::kDataOffset);
            const u64 next = getU32(block, entry::kNextOffset);
            const u64 dataLength = directory || document_.byReference ? 0 : size;
            // Offsets that do not move forward past the data would read the stream again and again.
            if (dataOffset < offset + kEntryBytes || (next != 0 && next < dataOffset + dataLength))
                return fail(CdCode::NotPacked);
            kernel::FileTimes times;
            times.created = unpackedDateTime(getU16(block, entry::kDates), getU16(block, entry::kDates + 2));
            times.accessed =
                unpackedDateTime(getU16(block, entry::kDates + 4), getU16(block, entry::kDates + 6));
            times.modified =
                unpackedDateTime(getU16(block, entry::kDates + 8), getU16(block, entry::kDates + 10));
            const PackFailure failure = directory ? directoryMember(path, attributes, times)
                                                  : fileMember(path, dataOffset, size, times);
            if (failure)
                return failure;
            offset = next;
        }
        return {};
    }

    PackFailure directoryMember(const std::string& path, u16 attributes, const kernel::FileTimes& times)
    {
        if (document_.byReference) {
            const auto status = kernel::fileStatus(path);
            return status && status->isDirectory() ? PackFailure{} : fail(CdCode::ReferenceMissing);
        }
        if (const Error error = kernel::makeDirectory(path); failed(error))
            return fail(CdCode::MemberNotCreated, error);
        if (const Error error =
                kernel::setFileAttributes(path, attributes & kKeptAttributes & ~kernel::kAttributeDirectory);
            failed(error))
            return fail(CdCode::MemberNotCreated, error);
        // Making its members changes a directory's dates, so they are set once all is made.
        directories_.push_back({path, times});
        return {};
    }

    PackFailure fileMember(const std::string& path, u64 dataOffset, u32 size, const kernel::FileTimes& times)
    {
        if (document_.byReference) {
            const auto status = kernel::fileStatus(path);
            return status && !status->isDirectory() ? PackFailure{} : fail(CdCode::ReferenceMissing);
        }
        auto file = kernel::File::open(
            path, {kernel::Access::Write, kernel::Disposition::CreateNew, kernel::Deny::All});
        if (!file) {
            const Error error = file.error();
            if (error == Error::FileExists)
                return fail(CdCode::MemberExists, error);
            if (error == Error::PathNotFound || error == Error::BadName || error == Error::NameTooLong)
                return fail(CdCode::BadMemberName, error);
            return fail(CdCode::MemberNotCreated, error);
        }
        for (u64 copied = 0; copied < size;) {
            const size_t piece = static_cast<size_t>(std::min<u64>(kPieceBytes, size - copied));
            if (const PackFailure failure = read_(dataOffset + copied, {buffer_.data(), piece}))
                return failure;
            const kernel::Transfer written = file->write({buffer_.data(), piece});
            if (!written || written.count != piece)
                return fail(CdCode::MemberNotWritten, written ? Error::DiskFull : written.error);
            copied += piece;
        }
        if (const Error error = file->close(); failed(error))
            return fail(CdCode::MemberNotClosed, error);
        if (const Error error = kernel::setFileTimes(path, times); failed(error))
            return fail(CdCode::MemberNotWritten, error);
        return {};
    }

    PackFailure setDirectoryTimes()
    {
        for (auto it = directories_.rbegin(); it != directories_.rend(); ++it)
            if (const Error error = kernel::setFileTimes(it->path, it->times); failed(error))
                return fail(CdCode::MemberNotCreated, error);
        return {};
    }

    const ClassList& classes_;
    const StreamReader& read_;
    UnpackedDocument& document_;
    bool made_ = false;
    std::vector<DirectoryTimes> directories_;
    std::vector<u8> buffer_ = std::vector<u8>(kPieceBytes); ///< not on the stack: callers' may be small
};

} // namespace

std::string UnpackedDocument::documentPath() const
{
    return withSeparator(baseDirectory) + documentName;
}

PackFailure pack(const PackRequest& request, const StreamWriter& write, PackCounts& counts)
{
    return walkMembers(request, &write, counts);
}

PackFailure estimateSize(const PackRequest& request, PackCounts& counts)
{
    const PackFailure failure = walkMembers(request, nullptr, counts);
    if (failure && failure.code != CdCode::NoMember)
        return failure;
    counts.length = (request.byReference ? 0 : counts.fileBytes) +
                    u64{kEntryBytes} * (counts.directories + counts.files) + kHeaderBytes + kEntryBytes;
    return {};
}

PackFailure unpack(const ClassList& classes, const StreamReader& read, const std::string& root,
                   const std::string& variable, UnpackedDocument& document)
{
    document = {};
    return Unpacker{classes, read, document}.run(root, variable);
}

std::pair<u16, u16> packedDateTime(const kernel::DateTime& time)
{
    if (time == kernel::DateTime{})
        return {0, 0};
    const u16 year = std::clamp<u16>(time.year, kFirstYear, kLastYear);
    return {static_cast<u16>((year - kFirstYear) * 512 + time.month * 32 + time.day),
            static_cast<u16>(time.hour * 2048 + time.minute * 32 + time.second / 2)};
}

std::optional<kernel::DateTime> unpackedDateTime(u16 date, u16 time)
{
    if (date == 0 && time == 0)
        return std::nullopt;
    kernel::DateTime value;
    value.year = static_cast<u16>(kFirstYear + (date >> 9));
    value.month = static_cast<u8>((date >> 5) & 15);
    value.day = static_cast<u8>(date & 31);
    value.hour = static_cast<u8>(time >> 11);
    value.minute = static_cast<u8>((time >> 5) & 63);
    value.second = static_cast<u8>((time & 31) * 2);
    return value;
}

} // namespace lumaris::coded

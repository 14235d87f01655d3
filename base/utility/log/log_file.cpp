#include "base/utility/log/log_file.h"

#include "base/utility/state.h"
#include "platform/kernel/text.h"

#include <algorithm>

namespace lumaris::utility {
namespace {

using kernel::Error;

constexpr Routine kOpenLog = internalRoutine("OpenLog", 10190);
constexpr Routine kSearchLog = internalRoutine("SearchLog", 10220);

constexpr std::string_view kExtension = ".LOG";
constexpr u32 kKilobyte = 1024;
constexpr u32 kLargestLog = 0xFFFF * kKilobyte;
constexpr u32 kLinesInSearchPiece = 512;

constexpr Translation<Error> kOpenFailures[] = {
    {Error::NotFound, Code::LogNotAccessible},     {Error::PathNotFound, Code::LogNotAccessible},
    {Error::AccessDenied, Code::LogNotAccessible}, {Error::DiskFull, Code::LogNotCreated},
    {Error::NameTooLong, Code::NameTooLong},       {Error::BadArgument, Code::InternalFailure},
};

constexpr Translation<Error> kWriteFailures[] = {
    {Error::DiskFull, Code::NoSpace},
    {Error::AccessDenied, Code::LogNotAccessible},
};

constexpr Translation<Error> kDeleteFailures[] = {
    {Error::None, Code::Ok},
    {Error::NotFound, Code::Ok},
    {Error::PathNotFound, Code::LogNotAccessible},
    {Error::NameTooLong, Code::NameTooLong},
    {Error::BadArgument, Code::InternalFailure},
};

/// The desktop builds the error log's path for itself, in a spelling of its own.
bool isSamePath(std::string_view left, std::string_view right)
{
    const auto canonical = [](std::string_view path) {
        std::string result = upperAscii(path);
        std::replace(result.begin(), result.end(), '/', '\\');
        return result;
    };
    return canonical(left) == canonical(right);
}

kernel::SemaphoreLock lockLog(std::string_view basePath)
{
    const ProcessData& process = processData();
    if (isSamePath(basePath, sharedData()->errorLog))
        return kernel::SemaphoreLock{process.errorLogLock, kLogTimeout};
    if (isSamePath(basePath, sharedData()->adminLog))
        return kernel::SemaphoreLock{process.adminLogLock, kLogTimeout};
    return kernel::SemaphoreLock{process.applicationLogLock, kLogTimeout};
}

std::string pathOf(std::string_view basePath)
{
    return std::string{basePath}.append(kExtension);
}

MutableBytes bytesOf(std::span<Line> lines)
{
    return {reinterpret_cast<u8*>(lines.data()), lines.size_bytes()};
}

u32 linesUpTo(u32 end)
{
    return end < kLogHeaderSize ? 0 : (end - kLogHeaderSize) / kLineSize;
}

u32 offsetOfLine(u32 index)
{
    return kLogHeaderSize + index * kLineSize;
}

} // namespace

LogFile::LogFile(std::string_view basePath, Mode mode) : path_(pathOf(basePath)), lock_(lockLog(basePath))
{
    Call call{kOpenLog, nullptr};
    status_ = call.finish(lock_ ? open(mode) : static_cast<Code>(lock_.outcome()));
}

Code LogFile::open(Mode mode)
{
    using kernel::Access;
    using kernel::Disposition;
    auto file = kernel::File::open(
        path_, {mode == Mode::Read ? Access::Read : Access::ReadWrite,
                mode == Mode::UpdateOrCreate ? Disposition::OpenOrCreate : Disposition::OpenExisting,
                kernel::Deny::Write});
    if (!file)
        return translate(file.error(), kOpenFailures, Code::SystemFailure);
    file_ = std::move(*file);
    if (file_.created())
        return Code::Ok;

    std::array<u8, kLogHeaderSize> bytes{};
    const kernel::Transfer read = file_.readAt(0, bytes);
    const auto header = parseLogHeader(asText({bytes.data(), read.count}));
    const auto size = file_.size();
    if (!header || !size || header->nextEntry > *size)
        return Code::SystemFailure;
    header_ = *header;
    size_ = static_cast<u32>(std::min<u64>(*size, kLargestLog));
    return Code::Ok;
}

Code LogFile::remove(std::string_view basePath)
{
    const kernel::SemaphoreLock lock = lockLog(basePath);
    if (!lock)
        return static_cast<Code>(lock.outcome());
    return translate(kernel::deleteFile(pathOf(basePath)), kDeleteFailures, Code::LogNotDeleted);
}

u32 LogFile::capacity() const
{
    return linesUpTo(header_.maxKilobytes * kKilobyte);
}

u32 LogFile::lineCount() const
{
    return linesUpTo(size_);
}

bool LogFile::isInRing(u32 offset) const
{
    return isLineStart(offset) && offset < offsetOfLine(capacity());
}

u32 LogFile::writePosition() const
{
    return isInRing(header_.nextEntry) ? header_.nextEntry : kLogHeaderSize;
}

u32 LogFile::after(u32 offset) const
{
    // Lines that a smaller maximum has left outside the ring follow one another as before.
    const u32 next = offset + kLineSize;
    return next == offsetOfLine(capacity()) ? kLogHeaderSize : next;
}

std::optional<Line> LogFile::readLine(u32 offset) const
{
    Line line;
    if (!isLineStart(offset) || file_.readAt(offset, bytesOf({&line, 1})).count != kLineSize)
        return std::nullopt;
    return line;
}

std::optional<Line> LogFile::readChainMember(u32 offset, u32 chain) const
{
    const auto line = readLine(offset);
    return line && readLink(*line, Link::Chain) == chain ? line : std::nullopt;
}

std::vector<Line> LogFile::readEntry(u32 offset) const
{
    const auto first = readLine(offset);
    const auto count = first ? readLineCount(*first) : std::nullopt;
    if (!count)
        return {};

    std::vector<Line> lines{*first};
    while (lines.size() < *count) {
        offset = after(offset);
        const auto line = readLine(offset);
        if (!line || beginsEntry(*line))
            return {};
        lines.push_back(*line);
    }
    return lines;
}

std::optional<u32> LogFile::findEntry(u32 start, const std::function<bool(u32, const Line&)>& stop) const
{
    const Call call{kSearchLog, nullptr};
    const u32 total = lineCount();
    std::vector<Line> piece;
    for (u32 done = 0; done < total; done += static_cast<u32>(piece.size())) {
        const u32 first = (linesUpTo(start) + done) % total;
        piece.assign(std::min({kLinesInSearchPiece, total - first, total - done}), blankLine());
        if (!file_.readAt(offsetOfLine(first), bytesOf(piece)))
            return std::nullopt;
        for (u32 index = 0; index < piece.size(); ++index) {
            if (beginsEntry(piece[index]) && stop(offsetOfLine(first + index), piece[index]))
                return offsetOfLine(first + index);
        }
    }
    return std::nullopt;
}

std::optional<u32> LogFile::newestOfChain(u32 offset, u32 chain) const
{
    for (u32 steps = 0; steps < lineCount(); ++steps) {
        const auto line = readChainMember(offset, chain);
        const auto forward = line ? readLink(*line, Link::Forward) : std::nullopt;
        if (!forward)
            return std::nullopt;
        if (*forward == 0)
            return offset;
        offset = *forward;
    }
    return std::nullopt;
}

u32 LogFile::writeLines(u32 offset, std::span<const Line> lines)
{
    while (!lines.empty()) {
        const size_t room = isInRing(offset) ? capacity() - linesUpTo(offset) : lines.size();
        const auto run = lines.first(std::min(room, lines.size()));
        write(offset, {reinterpret_cast<const char*>(run.data()), run.size_bytes()});
        offset = after(offset + static_cast<u32>(run.size_bytes()) - kLineSize);
        lines = lines.subspan(run.size());
    }
    return offset;
}

void LogFile::relink(u32 offset, Link link, u32 value)
{
    if (auto line = readLine(offset); line && readLink(*line, link) != value) {
        writeLink(*line, link, value);
        writeLine(offset, *line);
    }
}

void LogFile::writeHeader(const LogHeader& header)
{
    header_ = header;
    write(0, formatLogHeader(header));
    // A new file without its header would count as a damaged log from now on.
    if (status_ != Code::Ok && file_.created())
        kernel::deleteFile(path_);
}

void LogFile::write(u32 offset, std::string_view bytes)
{
    if (status_ != Code::Ok)
        return;
    const kernel::Transfer written = file_.writeAt(offset, asBytes(bytes));
    if (written)
        size_ = std::max(size_, offset + static_cast<u32>(bytes.size()));
    else
        status_ = translate(written.error, kWriteFailures, Code::InternalFailure);
}

} // namespace lumaris::utility

/*
 * Stores and reads the files of a fax and turns kernel errors into the line library's codes. The
 * writers build a name from directory, id and number, then go through createExclusive and
 * writeAll, so a short write is reported in the same way for each of them. A control block can
 * also be written beside its old file and renamed over it. TextLines reads text in chunks, with
 * next giving single characters and read joining them into lines; both share the chunk position
 * and one pushed-back character.
 */
#include "fax/line/fax_files.h"

#include "platform/kernel/directory.h"

#include <utility>

namespace lumaris::fax {

FileCode fileCode(kernel::Error error)
{
    switch (error) {
    case kernel::Error::None:
        return FileCode::Ok;
    case kernel::Error::NotFound:
        return FileCode::FileNotFound;
    case kernel::Error::PathNotFound:
        return FileCode::PathNotFound;
    case kernel::Error::TooManyHandles:
        return FileCode::TooManyFiles;
    case kernel::Error::DiskFull:
        return FileCode::DiskFull;
    default:
        return FileCode::OtherFailure;
    }
}

std::string joinPath(std::string_view directory, std::string_view name)
{
    if (directory.empty())
        return std::string{name};
    return std::string{directory} + "\\" + std::string{name};
}

std::string documentNumber(u32 number)
{
    // Keeps the result at two digits: 7 gives "07", but 100 gives "00", so callers must bound the
    // number themselves.
    const u32 digits = number % 100;
    return {static_cast<char>('0' + digits / 10), static_cast<char>('0' + digits % 10)};
}

kernel::Result<kernel::File> createExclusive(std::string_view path)
{
    return kernel::File::open(path, {.access = kernel::Access::Write,
                                     .disposition = kernel::Disposition::Replace,
                                     .deny = kernel::Deny::All});
}

FileCode writeAll(const kernel::File& file, Bytes bytes)
{
    const kernel::Transfer written = file.write(bytes);
    if (written.error != kernel::Error::None)
        return fileCode(written.error);
    // The kernel may report no error and yet take fewer bytes than it was given.
    return written.count == bytes.size() ? FileCode::Ok : FileCode::DiskFull;
}

namespace {

FileCode writeFile(std::string_view path, Bytes bytes)
{
    auto file = createExclusive(path);
    if (!file)
        return fileCode(file.error());
    return writeAll(*file, bytes);
}

} // namespace

FileCode writeControlBlock(const FaxControlBlock& block, std::string_view directory, BlockWrite how)
{
    const std::string path = joinPath(directory, textAt(block.bytes, fcb::kId) + ".FCB");
    if (how == BlockWrite::InPlace)
        return writeFile(path, block.bytes);
    // For the id ABC123 this is ABC123.FCB.NEW in the same directory. The old block is replaced by
    // the rename, after all the bytes are written.
    const std::string beside = path + ".NEW";
    FileCode written = writeFile(beside, block.bytes);
    if (written == FileCode::Ok)
        written = fileCode(kernel::renameFile(beside, path, kernel::IfExists::Replace));
    // Removes what a failed write or rename left beside the block; the first failure is still the
    // one returned.
    if (written != FileCode::Ok)
        (void)kernel::deleteFile(beside);
    return written;
}

FileCode writeDocEntry(const FaxDocEntry& entry, std::string_view directory, std::string_view id)
{
    return rewriteDocEntry(entry, textAt(entry.bytes, entry::kNumber), directory, id);
}

FileCode rewriteDocEntry(const FaxDocEntry& entry, std::string_view number, std::string_view directory,
                         std::string_view id)
{
    const std::string name = std::string{id} + std::string{number} + ".FCX";
    return writeFile(joinPath(directory, name), entry.bytes);
}

FileCode readDocEntry(FaxDocEntry& entry, std::string_view number, std::string_view directory,
                      std::string_view id)
{
    const std::string name = std::string{id} + std::string{number} + ".FCX";
    auto file = kernel::File::open(joinPath(directory, name), {.deny = kernel::Deny::All});
    if (!file)
        return fileCode(file.error());
    const kernel::Transfer read = file->read(entry.bytes);
    if (read.error != kernel::Error::None)
        return fileCode(read.error);
    // A file shorter than an entry is refused, while of a longer one the first 82 bytes are taken.
    return read.count == kDocEntrySize ? FileCode::Ok : FileCode::OtherFailure;
}

FileCode deleteDocEntries(std::string_view directory, std::string_view id)
{
    // The id must not be empty, or the pattern becomes *.FCX and takes in the entries of other
    // faxes.
    auto search = kernel::FileSearch::begin(joinPath(directory, std::string{id} + "*.FCX"));
    if (!search)
        return FileCode::SearchFailed;
    for (;;) {
        auto found = search->next();
        if (!found)
            return found.error() == kernel::Error::NoMoreFiles ? FileCode::Ok : FileCode::SearchFailed;
        (void)kernel::deleteFile(joinPath(directory, found->name));
    }
}

kernel::Result<std::optional<u8>> TextLines::next()
{
    constexpr u8 kEndOfText = 0x1A;
    // A character that read gave back comes first, before the chunk moves on.
    if (pushedBack_)
        return std::exchange(pushedBack_, std::nullopt);
    if (ended_)
        return std::optional<u8>{};
    if (chunkAt_ == chunkSize_) {
        const kernel::Transfer read = file_.read(chunk_);
        if (read.error != kernel::Error::None)
            return read.error;
        chunkSize_ = read.count;
        chunkAt_ = 0;
        if (chunkSize_ == 0) {
            ended_ = true;
            return std::optional<u8>{};
        }
    }
    const u8 c = chunk_[chunkAt_++];
    // Whatever follows Ctrl-Z in the file is ignored, and ended_ makes later calls report the end
    // again.
    if (c == kEndOfText) {
        ended_ = true;
        return std::optional<u8>{};
    }
    return std::optional<u8>{c};
}

// A CR is held back until the next character is known. "A", CR, LF gives "A", LF with a count of
// 2, while "A", CR, "B" keeps its CR.
kernel::Result<TextLines::Line> TextLines::read(MutableBytes buffer)
{
    Line line;
    bool carriageReturn = false;
    while (line.count < buffer.size()) {
        auto c = next();
        if (!c)
            return c.error();
        if (!*c) {
            line.atEnd = true;
            break;
        }
        if (carriageReturn && **c != '\n') {
            buffer[line.count++] = '\r';
            // The held CR took the last place, so the character after it waits for the next read.
            // With room for two, "A", CR, "B" gives "A", CR and then "B".
            if (line.count == buffer.size()) {
                pushedBack_ = *c;
                carriageReturn = false;
                break;
            }
        }
        carriageReturn = **c == '\r';
        if (carriageReturn)
            continue;
        buffer[line.count++] = **c;
        if (**c == '\n')
            break;
    }
    // The text ended right after a CR, which is then an ordinary character.
    if (carriageReturn && line.count < buffer.size())
        buffer[line.count++] = '\r';
    return line;
}

} // namespace lumaris::fax

// The files of a fax: its control block (id.FCB), one entry (idNN.FCX) and one document (idNN.MMR) for each
// document, and the codes that their failures give. Any thread may call these.
#pragma once

#include "fax/line/control_block.h"
#include "platform/kernel/file.h"

#include <optional>

namespace lumaris::fax {

/// The codes of the line library's file failures.
enum class FileCode : u16 {
    Ok = 0,
    PathNotFound = 118,
    FileNotFound = 119,
    DiskFull = 120,
    TooManyFiles = 121,
    OtherFailure = 122,
    NoIdSemaphore = 110,
    SearchFailed = 114,
    CounterNotWritten = 215,
};

FileCode fileCode(kernel::Error error);

/// The name alone when the directory is empty, else the two joined by a backslash.
std::string joinPath(std::string_view directory, std::string_view name);
/// Two decimal digits.
std::string documentNumber(u32 number);

/// How a control block's file is written: over the old one, or whole beside it and then renamed over it, so
/// that a write that fails keeps the old block as it was.
enum class BlockWrite : u8 { InPlace, Whole };

FileCode writeControlBlock(const FaxControlBlock& block, std::string_view directory,
                           BlockWrite how = BlockWrite::InPlace);
/// Under the entry's own number.
FileCode writeDocEntry(const FaxDocEntry& entry, std::string_view directory, std::string_view id);
/// Back into the file of `number`, which it was read from, whatever number it holds now.
FileCode rewriteDocEntry(const FaxDocEntry& entry, std::string_view number, std::string_view directory,
                         std::string_view id);
/// `number` is the entry's two digits.
FileCode readDocEntry(FaxDocEntry& entry, std::string_view number, std::string_view directory,
                      std::string_view id);
/// Every idXXX.FCX of the directory.
FileCode deleteDocEntries(std::string_view directory, std::string_view id);

/// Creates or replaces a file that nobody else may open while it is written.
kernel::Result<kernel::File> createExclusive(std::string_view path);
/// Writes all or fails; a short write is a full disk.
FileCode writeAll(const kernel::File& file, Bytes bytes);

/// Reads a text file a line at a time: CR LF reads as LF, and Ctrl-Z ends the text.
class TextLines {
public:
    explicit TextLines(kernel::File file) : file_(std::move(file)) {}

    struct Line {
        size_t count = 0;   ///< of the characters, a line end among them
        bool atEnd = false; ///< the read met the end of the text
    };
    /// At most `buffer.size()` characters, up to and with the next LF.
    kernel::Result<Line> read(MutableBytes buffer);

private:
    /// The next character, or nothing at the end.
    kernel::Result<std::optional<u8>> next();

    kernel::File file_;
    u8 chunk_[4096]{};
    size_t chunkSize_ = 0;
    size_t chunkAt_ = 0;
    bool ended_ = false;
    std::optional<u8> pushedBack_;
};

} // namespace lumaris::fax

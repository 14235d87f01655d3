// One message log, locked against all other threads and processes for as long as it is open.
// For QORNUTL itself and the administration program.
//
// Nothing that is read from the file is trusted. The first failure of a write is kept and later writes
// do nothing, so a caller writes straight down and asks status() once.
#pragma once

#include "base/utility/log/layout.h"
#include "platform/kernel/file.h"
#include "platform/kernel/semaphore.h"

#include <functional>

namespace lumaris::utility {

inline constexpr kernel::Milliseconds kLogTimeout = 10'000;

class LogFile {
public:
    enum class Mode : u8 { Read, Update, UpdateOrCreate };

    /// The header of a log that this creates is not in the file until writeHeader().
    LogFile(std::string_view basePath, Mode mode);

    /// Deletes a log without reading it. One that is not there counts as deleted.
    static Code remove(std::string_view basePath);

    Code status() const { return status_; }
    const LogHeader& header() const { return header_; }

    /// How many lines the ring holds, and how many the file does.
    u32 capacity() const;
    u32 lineCount() const;

    bool isInRing(u32 offset) const;
    /// Where the next entry goes.
    u32 writePosition() const;
    /// The line after this one, going round at the end of the ring.
    u32 after(u32 offset) const;

    /// Nothing unless a whole line starts there.
    std::optional<Line> readLine(u32 offset) const;
    /// The first line of an entry of that chain.
    std::optional<Line> readChainMember(u32 offset, u32 chain) const;
    /// All the lines of the entry that starts there; none when some are missing.
    std::vector<Line> readEntry(u32 offset) const;

    /// Goes once round the file from `start`, and gives the first entry for which `stop` is true.
    std::optional<u32> findEntry(u32 start, const std::function<bool(u32 offset, const Line&)>& stop) const;

    /// Follows the forward links from a chain's entry. Nothing when they loop or leave the chain.
    std::optional<u32> newestOfChain(u32 offset, u32 chain) const;

    /// Gives the offset behind the last line.
    u32 writeLines(u32 offset, std::span<const Line> lines);
    void writeLine(u32 offset, const Line& line) { writeLines(offset, {&line, 1}); }
    /// Changes one link of the entry that starts there.
    void relink(u32 offset, Link link, u32 value);
    void writeHeader(const LogHeader& header);

private:
    Code open(Mode mode);
    void write(u32 offset, std::string_view bytes);

    std::string path_;
    kernel::SemaphoreLock lock_; ///< before the file, so that it is released after the close
    kernel::File file_;
    LogHeader header_;
    u32 size_ = 0;
    Code status_;
};

} // namespace lumaris::utility

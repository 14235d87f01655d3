// The text of a message log: a header of 70 bytes, then a ring of lines of 80.
//
//     MaxSize=0x0100  NextEntry=0x00000186  ProtectTime=0x00000000 minutes
//     00000046  05-14-1993  14:03:27.51  001A  00000000  0 004  00000000  00000000 .
//             FA StartAsync                                              (00313) 2D.
//              8 DosAllocSeg                                                     34.
//                Example message text.                                           2A.
//
// An entry's first line holds its chain, time, process, the caller's data, the date order, its
// number of lines and the links to the newer and the older entry of the chain. Every other line
// begins with a blank and ends with the number of blanks that pad its text.
//
// These are pure functions. The parsers take any bytes at all.
#pragma once

#include "base/codes.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/country.h"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lumaris::utility {

inline constexpr u32 kLogHeaderSize = 70;
inline constexpr u32 kLineSize = 80;
inline constexpr u32 kMostLinesInEntry = 0xFFF;

using Line = std::array<char, kLineSize>;

struct LogHeader {
    u16 maxKilobytes = 0;
    u32 nextEntry = kLogHeaderSize;
    u32 protectMinutes = 0;
};

std::string formatLogHeader(const LogHeader& header);
std::optional<LogHeader> parseLogHeader(std::string_view text);

constexpr bool isLineStart(u32 offset)
{
    return offset >= kLogHeaderSize && (offset - kLogHeaderSize) % kLineSize == 0;
}

constexpr bool beginsEntry(const Line& line)
{
    return line.front() != ' ';
}

/// What takes the place of a line that no longer belongs to an entry.
Line blankLine();

/// The fields of an entry's first line that change after it was formatted.
enum class Link : u8 { Chain = 0, Forward = 58, Backward = 68 };

/// Nothing when the line begins no entry or the field is damaged.
std::optional<u32> readLink(const Line& line, Link link);
void writeLink(Line& line, Link link, u32 value);

/// Nothing unless the line begins an entry of at least the two lines that every entry has.
std::optional<u32> readLineCount(const Line& line);
std::optional<kernel::DateTime> readTime(const Line& line);

/// The line up to and including the date order.
std::string_view leadOfFirstLine(const Line& line);

/// Ten characters of date and eleven of time.
std::string formatDate(const kernel::DateTime& time, const kernel::Country& country);
std::string formatTime(const kernel::DateTime& time, const kernel::Country& country);

/// What an entry says.
struct LogEntry {
    kernel::DateTime time = {};
    u16 processId = 0;
    u32 callerData = 0;
    Code code = Code::Ok;
    std::string function;
    u16 site = 0; ///< Written, but not read back.
    u32 calledCode = 0;
    std::optional<std::string> called;
    std::string text;
};

/// The chain and both links start as 0.
std::vector<Line> formatEntry(const LogEntry& entry, const kernel::Country& country);
std::optional<LogEntry> parseEntry(std::span<const Line> lines);

/// The columns before the text of a line other than the first: blanks, or a code among blanks.
std::string_view leadOfLine(const Line& line);

} // namespace lumaris::utility

#include "base/utility/log/layout.h"

#include "base/dbcs/dbcs.h"
#include "platform/kernel/text.h"

#include <algorithm>

namespace lumaris::utility {
namespace {

using kernel::DateOrder;

struct Field {
    size_t column;
    size_t width;
};

// The log's header.
constexpr Field kMaxSize{10, 4};
constexpr Field kNextEntry{28, 8};
constexpr Field kProtectTime{52, 8};

// An entry's first line.
constexpr size_t kLinkWidth = 8;
constexpr Field kHours{22, 2};
constexpr Field kMinutes{25, 2};
constexpr Field kSeconds{28, 2};
constexpr Field kHundredths{31, 2};
constexpr Field kProcess{35, 4};
constexpr Field kCallerData{41, 8};
constexpr Field kDateOrder{51, 1};
constexpr Field kLineCount{53, 3};

struct DateFields {
    Field year;
    Field month;
    Field day;
};

/// By date order.
constexpr DateFields kDateFields[] = {
    {{16, 4}, {10, 2}, {13, 2}},
    {{16, 4}, {13, 2}, {10, 2}},
    {{10, 4}, {15, 2}, {18, 2}},
};

// Its other lines.
constexpr Field kCode{2, 8};
constexpr Field kFunctionName{11, 55};
constexpr Field kText{11, 63};
constexpr Field kPadding{75, 2};
constexpr u32 kFewestLines = 2;

constexpr int kDecimal = 10;
constexpr int kHexadecimal = 16;

std::string_view textOf(const Line& line)
{
    return {line.data(), line.size()};
}

/// Reads the numbers of one line and remembers whether any was damaged.
class FieldReader {
public:
    explicit FieldReader(std::string_view text) : text_(text) {}

    bool ok() const { return ok_; }

    template <typename Number>
    Number read(Field field, int base)
    {
        const auto value = parseNumber<Number>(trimmed(text_.substr(field.column, field.width)), base);
        ok_ = ok_ && value;
        return value.value_or(0);
    }

private:
    std::string_view text_;
    bool ok_ = true;
};

std::optional<u32> readFromFirstLine(const Line& line, Field field)
{
    if (!beginsEntry(line))
        return std::nullopt;
    return parseNumber<u32>(textOf(line).substr(field.column, field.width), kHexadecimal);
}

/// Pads the text and ends it like every line.
Line makeLine(std::string_view text)
{
    constexpr std::string_view kEnd = ".\r\n";
    Line line;
    line.fill(' ');
    text.copy(line.data(), kLineSize - kEnd.size());
    std::copy(kEnd.begin(), kEnd.end(), line.end() - kEnd.size());
    return line;
}

void put(Line& line, size_t column, std::string_view text)
{
    text.copy(&line[column], text.size());
}

/// A line other than the first, with as much of `text` as the field takes. That much is removed.
Line takeLine(std::optional<u32> code, Field field, std::string_view& text)
{
    Line line = makeLine(code ? formatText("%10X", *code) : "");
    const std::string_view piece = dbcs::cut(text, field.width);
    put(line, field.column, piece);
    put(line, kPadding.column, formatText("%02zX", field.width - piece.size()));
    text.remove_prefix(piece.size());
    return line;
}

std::optional<std::string_view> readText(const Line& line, Field field)
{
    const auto padding = parseNumber<u8>(textOf(line).substr(kPadding.column, kPadding.width), kHexadecimal);
    if (beginsEntry(line) || !padding || *padding > field.width)
        return std::nullopt;
    return textOf(line).substr(field.column, field.width - *padding);
}

std::optional<u32> readCode(const Line& line)
{
    return parseNumber<u32>(trimmed(textOf(line).substr(kCode.column, kCode.width)), kHexadecimal);
}

bool parseFirstLine(const Line& line, LogEntry& entry)
{
    FieldReader fields{textOf(line)};
    entry.processId = fields.read<u16>(kProcess, kHexadecimal);
    entry.callerData = fields.read<u32>(kCallerData, kHexadecimal);
    const auto time = readTime(line);
    entry.time = time.value_or(kernel::DateTime{});
    return fields.ok() && time;
}

bool parseFunctionLine(const Line& line, LogEntry& entry)
{
    const auto name = readText(line, kFunctionName);
    const auto code = readCode(line);
    if (!name || !code)
        return false;
    entry.function = *name;
    entry.code = static_cast<Code>(*code);
    return true;
}

} // namespace

std::string formatLogHeader(const LogHeader& header)
{
    return formatText("MaxSize=0x%04X  NextEntry=0x%08X  ProtectTime=0x%08X minutes\r\n", header.maxKilobytes,
                      header.nextEntry, header.protectMinutes);
}

std::optional<LogHeader> parseLogHeader(std::string_view text)
{
    if (text.size() != kLogHeaderSize)
        return std::nullopt;
    FieldReader fields{text};
    const LogHeader header{fields.read<u16>(kMaxSize, kHexadecimal),
                           fields.read<u32>(kNextEntry, kHexadecimal),
                           fields.read<u32>(kProtectTime, kHexadecimal)};
    if (!isLineStart(header.nextEntry) || !equalsIgnoringCase(text, formatLogHeader(header)))
        return std::nullopt;
    return header;
}

Line blankLine()
{
    return makeLine({});
}

std::optional<u32> readLink(const Line& line, Link link)
{
    return readFromFirstLine(line, {toNumber(link), kLinkWidth});
}

void writeLink(Line& line, Link link, u32 value)
{
    put(line, toNumber(link), formatText("%08X", value));
}

std::optional<u32> readLineCount(const Line& line)
{
    const auto count = readFromFirstLine(line, kLineCount);
    return count >= kFewestLines ? count : std::nullopt;
}

std::optional<kernel::DateTime> readTime(const Line& line)
{
    FieldReader fields{textOf(line)};
    const auto order = fields.read<u8>(kDateOrder, kDecimal);
    if (order >= std::size(kDateFields))
        return std::nullopt;
    const kernel::DateTime time{
        .year = fields.read<u16>(kDateFields[order].year, kDecimal),
        .month = fields.read<u8>(kDateFields[order].month, kDecimal),
        .day = fields.read<u8>(kDateFields[order].day, kDecimal),
        .hour = fields.read<u8>(kHours, kDecimal),
        .minute = fields.read<u8>(kMinutes, kDecimal),
        .second = fields.read<u8>(kSeconds, kDecimal),
        .hundredths = fields.read<u8>(kHundredths, kDecimal),
    };
    return fields.ok() ? std::optional{time} : std::nullopt;
}

std::string_view leadOfFirstLine(const Line& line)
{
    return textOf(line).substr(0, kDateOrder.column + kDateOrder.width);
}

std::string_view leadOfLine(const Line& line)
{
    return textOf(line).substr(0, kText.column);
}

std::string formatDate(const kernel::DateTime& time, const kernel::Country& country)
{
    const char separator = country.dateSeparator;
    if (country.dateOrder == DateOrder::YearMonthDay)
        return formatText("%04u%c%02u%c%02u", time.year, separator, time.month, separator, time.day);
    const bool dayFirst = country.dateOrder == DateOrder::DayMonthYear;
    return formatText("%02u%c%02u%c%04u", dayFirst ? time.day : time.month, separator,
                      dayFirst ? time.month : time.day, separator, time.year);
}

std::string formatTime(const kernel::DateTime& time, const kernel::Country& country)
{
    return formatText("%02u%c%02u%c%02u%c%02u", time.hour, country.timeSeparator, time.minute,
                      country.timeSeparator, time.second, country.decimalSeparator, time.hundredths);
}

std::vector<Line> formatEntry(const LogEntry& entry, const kernel::Country& country)
{
    std::vector<Line> lines(1);

    std::string_view function = entry.function;
    lines.push_back(takeLine(toNumber(entry.code), kFunctionName, function));
    put(lines.back(), kFunctionName.column + kFunctionName.width, formatText(" (%05u)", entry.site));

    if (entry.called) {
        std::string_view called = *entry.called;
        lines.push_back(takeLine(entry.calledCode, kText, called));
    }
    // Cutting it to its own length drops a lead byte that ends the text, which no line could take.
    for (std::string_view text = dbcs::cut(entry.text, entry.text.size()); !text.empty();)
        lines.push_back(takeLine(std::nullopt, kText, text));

    const std::string time = formatDate(entry.time, country) + "  " + formatTime(entry.time, country);
    lines.front() = makeLine("00000000  " + time +
                             formatText("  %04X  %08X  %u %03zX  00000000  00000000", entry.processId,
                                        entry.callerData, toNumber(country.dateOrder), lines.size()));
    return lines;
}

std::optional<LogEntry> parseEntry(std::span<const Line> lines)
{
    LogEntry entry;
    if (lines.size() < kFewestLines || !parseFirstLine(lines[0], entry) ||
        !parseFunctionLine(lines[1], entry))
        return std::nullopt;

    for (size_t index = kFewestLines; index < lines.size(); ++index) {
        const auto text = readText(lines[index], kText);
        if (!text)
            return std::nullopt;
        if (const auto code = readCode(lines[index]); code && index == kFewestLines) {
            entry.calledCode = *code;
            entry.called = *text;
        } else {
            entry.text += *text;
        }
    }
    return entry;
}

} // namespace lumaris::utility

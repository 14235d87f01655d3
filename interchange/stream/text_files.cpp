/*
 * Splits list and index files into lines and turns them into entries and units. Both parsers start
 * from textLines(), so they agree on where a line and the text end. An index file is read in one
 * pass in which the tag at the start of a line chooses what happens, and attribute and note blocks
 * move the line index past the lines they consume. oneLine() prepares text for the opposite
 * direction.
 */
#include "interchange/stream/text_files.h"

#include "interchange/stream/tags.h"
#include "platform/kernel/file.h"
#include "platform/kernel/text.h"

namespace lumaris::interchange {
namespace {

constexpr char kEndOfText = 0x1A;
constexpr std::string_view kFolderTag = ":folder.";
constexpr std::string_view kCountTag = ":attrcnt.";
constexpr std::string_view kNoteTag = ":note.";
constexpr std::string_view kClassTag = ":class.";
constexpr std::string_view kImageTag = ":image.";
constexpr std::string_view kFolderItemTag = ":folderitem.";

bool startsWithTag(std::string_view line, std::string_view tag)
{
    return line.size() >= tag.size() && equalsIgnoringCase(line.substr(0, tag.size()), tag);
}

/// What follows the first full stop, or nothing.
std::string_view afterFullStop(std::string_view line)
{
    const size_t stop = line.find('.');
    return stop == std::string_view::npos ? std::string_view{} : line.substr(stop + 1);
}

/// The leading digits, as a C reader of the count takes them.
u32 leadingNumber(std::string_view text)
{
    u64 number = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            break;
        // Capping at each step keeps the 64-bit product from overflowing, however many digits
        // follow. Text without a leading digit gives 0.
        number = std::min<u64>(number * 10 + static_cast<u64>(c - '0'), 0xFFFFFFFF);
    }
    return static_cast<u32>(number);
}

// Splits at the first two full stops only, so the value may contain more: ":x.Amount.12.50" gives
// "Amount" and "12.50". Without a second stop, all of the rest is the name and the value is empty.
Attribute attributeLine(std::string_view line)
{
    const std::string_view rest = afterFullStop(line);
    const size_t stop = rest.find('.');
    if (stop == std::string_view::npos)
        return {std::string{rest}, {}, 0};
    return {std::string{rest.substr(0, stop)}, std::string{rest.substr(stop + 1)}, 0};
}

/// The lines after ":note." up to the one that reads ":enote.", each with its line end.
size_t readNote(const std::vector<std::string>& lines, size_t first, IndexFile& index)
{
    std::string note;
    size_t i = first;
    for (; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const std::string piece = std::string{afterFullStop(line)} + '\n';
        // The note is cut at a whole line, and once cut it takes no later line, even one that
        // would fit. The loop still runs on to the end line, so that the rest of the note is not
        // read as tags.
        if (!index.noteWasCut && note.size() + piece.size() > kLongestNote)
            index.noteWasCut = true;
        if (!index.noteWasCut)
            note += piece;
        // The second character alone decides, in either case. The end line's own piece has been
        // added by now, so ":a.One", ":a.Two", ":enote." give "One", "Two" and an empty line.
        if (line.size() >= 2 && (line[1] == 'e' || line[1] == 'E'))
            break;
    }
    index.unit.note = std::move(note);
    // This is the index of the end line, which the caller's loop then steps over. Without an end
    // line it is the number of lines, and that loop stops.
    return i;
}

} // namespace

std::vector<std::string> textLines(std::string_view text)
{
    // Everything from the first 0x1A on is ignored; without one, find() gives npos and the whole
    // text stays.
    text = text.substr(0, text.find(kEndOfText));
    std::vector<std::string> lines;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A carriage return is dropped only before a line feed. Empty lines inside the text are
        // kept, but a final line end adds none: "a\r\n\r\nb\n" gives "a", "" and "b".
        if (end != std::string_view::npos && line.ends_with('\r'))
            line.remove_suffix(1);
        lines.emplace_back(line);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    }
    return lines;
}

kernel::Result<std::vector<std::string>> readTextLines(std::string_view path)
{
    auto text = kernel::readWholeFile(path);
    if (!text)
        return text.error();
    return textLines(*text);
}

std::vector<ListEntry> parseList(std::string_view text)
{
    std::vector<ListEntry> entries;
    for (const std::string& line : textLines(text)) {
        if (trimmed(line).empty())
            continue;
        // The first hyphen separates the parts, so "A-B-C" gives "A" and "B-C". The parts keep
        // their spaces, since trimming serves only to find blank lines.
        const size_t hyphen = line.find('-');
        if (hyphen == std::string::npos)
            entries.push_back({line, {}});
        else
            entries.push_back({line.substr(0, hyphen), line.substr(hyphen + 1)});
    }
    return entries;
}

IndexFile parseIndexFile(std::string_view text)
{
    const std::vector<std::string> lines = textLines(text);
    IndexFile index;
    index.isFolder = !lines.empty() && startsWithTag(lines[0], kFolderTag);
    index.unit.kind = index.isFolder ? UnitKind::Folder : UnitKind::Document;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (startsWithTag(line, kCountTag)) {
            index.attributeCount = leadingNumber(line.substr(kCountTag.size()));
            // Exactly that many lines follow as attributes, whatever their tags.
            if (lines.size() - i - 1 < index.attributeCount) {
                index.isComplete = false;
                return index;
            }
            for (u32 n = 0; n < index.attributeCount; ++n)
                index.unit.attributes.push_back(attributeLine(lines[++i]));
        } else if (startsWithTag(line, kNoteTag)) {
            i = readNote(lines, i + 1, index);
        } else if (startsWithTag(line, kClassTag)) {
            // A repeated class or image tag replaces the earlier value, whereas folder items add
            // up.
            index.unit.className = line.substr(kClassTag.size());
        } else if (startsWithTag(line, kImageTag)) {
            index.unit.fileName = line.substr(kImageTag.size());
        } else if (startsWithTag(line, kFolderItemTag)) {
            index.folderItems.emplace_back(line.substr(kFolderItemTag.size()));
        }
    }
    return index;
}

// Replaces each character at which textLines() would split or end the text, so the result reads
// back as a single line. The length stays the same, and "\r\n" becomes two spaces.
std::string oneLine(std::string_view text)
{
    std::string line{text};
    for (char& c : line)
        if (c == '\n' || c == '\r' || c == kEndOfText)
            c = ' ';
    return line;
}

} // namespace lumaris::interchange

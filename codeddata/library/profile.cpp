/*
 * Turns the text of a class profile into a list of class entries, one for each class line.
 * readProfile finds and reads the file, skips blank and comment lines, and gives the rest to
 * parseClassLine, which splits a line into its fields and checks them in turn while it fills the
 * entry. The first bad line ends the reading, empties the list and leaves its number in the
 * answer. findClass then searches the finished list and hands out pointers into it, so these last
 * no longer than the list does.
 */
#include "codeddata/library/profile.h"

#include "platform/kernel/environment.h"
#include "platform/kernel/file.h"
#include "platform/kernel/text.h"

#include <array>

namespace lumaris::coded {
namespace {

// Fields that a short line lacks stay empty, and text after the twelfth is not looked at.
constexpr size_t kFieldCount = 12;
constexpr size_t kLongestLine = 2048;
constexpr size_t kLongestName = 127;
constexpr size_t kLongestText = 255;

/// The profile's letters for the packing kinds, session types and window states, in value order.
constexpr std::string_view kPackingLetters = "FNEDS";
// The value is written out because the values have gaps: session types go from 4 to 7 and window
// states from 2 to 4, so a letter's place could not stand for it.
struct Letter {
    char letter;
    u16 value;
};
constexpr Letter kSessionTypes[] = {{'D', 0}, {'F', 1}, {'V', 2}, {'P', 3}, {'S', 4}, {'W', 7}};
constexpr Letter kWindowStates[] = {{'D', 0}, {'I', 1}, {'+', 2}, {'-', 4}};

constexpr std::string_view kPlainText = ":ASCII:";
constexpr std::string_view kPrinterData = ":PPDS:";

/// Splits a class line into its fields: a quoted field runs to the next quote and keeps its commas.
std::array<std::string, kFieldCount> splitFields(std::string_view line)
{
    std::array<std::string, kFieldCount> fields;
    size_t at = 0;
    // After a closing comma `at` equals the line's size. That still gives one empty field, and the
    // search for a comma then ends the loop.
    for (size_t index = 0; index < kFieldCount && at <= line.size(); ++index) {
        while (at < line.size() && line[at] == ' ')
            ++at;
        size_t comma;
        if (at < line.size() && line[at] == '"') {
            const size_t close = line.find('"', at + 1);
            // A quote that is not closed takes the rest of the line, which makes it the last
            // field.
            const size_t end = close == std::string_view::npos ? line.size() : close;
            fields[index] = line.substr(at + 1, end - at - 1);
            // The search starts at the closing quote, so commas inside the quotes are passed over.
            // Text between that quote and the next comma is dropped.
            comma = line.find(',', end);
        } else {
            comma = line.find(',', at);
            std::string_view text = line.substr(at, comma == std::string_view::npos ? line.npos : comma - at);
            while (!text.empty() && text.back() == ' ')
                text.remove_suffix(1);
            fields[index] = text;
        }
        if (comma == std::string_view::npos)
            break;
        at = comma + 1;
    }
    return fields;
}

// An empty field gives 0, the same as 'D' in both tables. Otherwise the field must be one letter
// of the table, in the same case.
bool letterValue(std::span<const Letter> letters, const std::string& field, u16& value)
{
    if (field.empty()) {
        value = 0;
        return true;
    }
    if (field.size() != 1)
        return false;
    for (const Letter& letter : letters) {
        if (letter.letter == field[0]) {
            value = letter.value;
            return true;
        }
    }
    return false;
}

// Wants four numbers in the order x, y, width, height. Extra blanks between them do no harm, and
// the entry is left as it was unless all four can be read.
bool position(const std::string& field, ClassEntry& entry)
{
    std::vector<u16> numbers;
    for (const std::string_view word : splitText(field, ' ')) {
        if (word.empty())
            continue;
        const auto number = parseNumber<u16>(word);
        if (!number)
            return false;
        numbers.push_back(*number);
    }
    if (numbers.size() != 4)
        return false;
    entry.x = numbers[0];
    entry.y = numbers[1];
    entry.width = numbers[2];
    entry.height = numbers[3];
    entry.positionGiven = true;
    return true;
}

/// Compared over the shorter of the two lengths, so ":A" already names the plain-text conversion.
bool namesConversion(std::string_view field, std::string_view conversion)
{
    const size_t length = std::min(field.size(), conversion.size());
    return field.substr(0, length) == conversion.substr(0, length);
}

} // namespace

// On false the entry may be half filled, so the caller has to drop it.
bool parseClassLine(std::string_view line, ClassEntry& entry)
{
    if (line.size() > kLongestLine)
        return false;
    auto fields = splitFields(line);
    const auto fits = [](const std::string& field, size_t longest) { return field.size() <= longest; };
    if (fields[0].empty() || !fits(fields[0], kLongestName))
        return false;
    entry.name = fields[0];
    // The letter's place is the PackingKind value: 'S' is at 4, which is Tree. A small letter is
    // not found.
    const size_t kind = fields[1].size() == 1 ? kPackingLetters.find(fields[1][0]) : std::string_view::npos;
    if (kind == std::string_view::npos)
        return false;
    entry.packing = static_cast<PackingKind>(kind);
    for (const size_t index : {2, 3})
        if (fields[index].empty() || !fits(fields[index], kLongestText))
            return false;
    entry.filePattern = fields[2];
    entry.memberExtensions = fields[3];
    for (const size_t index : {4, 5, 9, 10, 11})
        if (!fits(fields[index], kLongestText))
            return false;
    entry.program = fields[4];
    if (!fields[5].empty())
        entry.parameters = fields[5];
    // Parameters without a program count as well.
    entry.programGiven = !fields[4].empty() || !fields[5].empty();
    if (!letterValue(kSessionTypes, fields[6], entry.sessionType) ||
        !letterValue(kWindowStates, fields[7], entry.windowState))
        return false;
    if (!fields[8].empty() && !position(fields[8], entry))
        return false;
    entry.bitmap = fields[9];
    entry.conversionModule = fields[10];
    const std::string& conversion = fields[11];
    if (conversion.empty()) {
        entry.conversion = Conversion::None;
        // A class without a conversion needs a program or parameters, so "A,F,*,*" is refused.
        return entry.programGiven;
    }
    // A lone ":" fits both names over its one character; plain text wins because it is tried
    // first.
    if (namesConversion(conversion, kPlainText))
        entry.conversion = Conversion::PlainText;
    else if (namesConversion(conversion, kPrinterData))
        entry.conversion = Conversion::PrinterData;
    else {
        entry.conversion = Conversion::ContentClass;
        entry.contentClassModule = conversion;
    }
    return true;
}

ProfileFailure readProfile(std::string_view name, std::string_view variable, ClassList& classes)
{
    classes.clear();
    const auto found =
        kernel::searchPath(variable.empty() ? kernel::kProgramPathVariable : variable,
                           name.empty() ? "LM2CD.PRO" : name, kernel::SearchCurrentDirectory::First);
    if (!found)
        return {CdCode::ProfileNotFound, found.error()};
    const auto text = kernel::readWholeFile(*found);
    if (!text)
        return {CdCode::ProfileNotOpened, text.error()};
    u32 number = 0;
    for (std::string_view line : splitText(*text, '\n')) {
        ++number;
        // Opened as text, so a line ending of CR LF reads as LF.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const size_t first = line.find_first_not_of(' ');
        if (first == std::string_view::npos || line[first] == '*')
            continue;
        ClassEntry entry;
        if (!parseClassLine(line.substr(first), entry)) {
            // The good lines before it go too, so no caller works with half a profile.
            classes.clear();
            return {CdCode::ProfileLineBad, kernel::Error::None, number};
        }
        classes.push_back(std::move(entry));
    }
    return {};
}

const ClassEntry* findClass(const ClassList& classes, std::string_view name)
{
    // If a name is given twice, the entry that comes first in the profile is found.
    for (const ClassEntry& entry : classes)
        if (equalsIgnoringCase(entry.name, name))
            return &entry;
    return nullptr;
}

} // namespace lumaris::coded

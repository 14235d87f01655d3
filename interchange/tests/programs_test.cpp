// cxwrite and cxread, run as programs in a working directory of their own.
#include "interchange/tests/machine.h"
#include "platform/kernel/code_page.h"
#include "platform/kernel/testing.h"
#include "platform/kernel/text.h"

#include <set>
#include <tuple>

#include <gmock/gmock.h>

namespace lumaris::test {
namespace {

using ::testing::HasSubstr;

constexpr int kBuilderFailed = 255; ///< -1, as a process ends with it
constexpr int kNoStream = 3;        ///< the builder could not make its stream

/// An expected stream, written down element by element.
class Expected {
public:
    // Takes hex numbers parted by blanks and appends one byte for each; answers the object itself,
    // so that calls chain. Each word must be a number that fits in a byte.
    Expected& hex(std::string_view bytes)
    {
        // Doubled and trailing blanks give empty words, which are passed over; hexOf and valuesHex
        // both leave a blank at the end.
        for (const std::string_view word : splitText(bytes, ' '))
            if (!word.empty())
                bytes_ += static_cast<char>(*parseNumber<u8>(word, 16));
        return *this;
    }
    /// Code page 500, after a one-byte length or 0x82 and two.
    Expected& text(u8 tag, std::string_view text)
    {
        // The converter turns a line feed into 0x25, its code in code page 500, but the stream
        // carries line ends inside a text as 0x0A.
        std::string converted = kernel::CodePage::find(500)->fromUtf8(text);
        std::replace(converted.begin(), converted.end(), '\x25', '\x0A');
        // The length counts the converted bytes. Up to 127 it is one byte, so 127 is 7F; from 128
        // on it is 82 and two bytes, high byte first, so 128 is 82 00 80. The low byte is added in
        // both forms.
        bytes_ += static_cast<char>(tag);
        if (converted.size() > 127)
            bytes_ += {'\x82', static_cast<char>(converted.size() >> 8)};
        bytes_ += static_cast<char>(converted.size());
        bytes_ += converted;
        return *this;
    }
    Expected& raw(std::string_view bytes)
    {
        bytes_ += bytes;
        return *this;
    }
    /// An attribute set with its identifier, class and values by attribute number.
    Expected& attributes(int uid, std::string_view className, int classNumber,
                         const std::vector<std::pair<int, std::string>>& values)
    {
        // An 80 after a tag opens an element of open length, which a pair of zeros closes. Code
        // point 0B holds the class name and 0E the class number; 6A and 31 stay open for the
        // values.
        hex("6A 80 44 01").hex(formatText("%02X", uid)).hex("31 80 A1 80 4B 01 0B").text(0x4C, className);
        hex("00 00 A1 80 4B 01 0E 02 01").hex(formatText("%02X", classNumber)).hex("00 00");
        hex("A2 80 4B 01 C8 31 80");
        for (const auto& [number, value] : values)
            hex("30 80 80 01").hex(formatText("%02X", number)).text(0x81, value).hex("00 00");
        // Four pairs of zeros close the list of values, its A2 group, the set and the 6A element,
        // innermost first.
        return hex("00 00 00 00 00 00 00 00");
    }
    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
};

// Two capital digits and a blank for each byte, the last one included, so an expected literal must
// end with a blank too.
std::string hexOf(std::string_view bytes)
{
    std::string text;
    for (const char c : bytes)
        text += formatText("%02X ", static_cast<u8>(c));
    return text;
}

class Builder : public InterchangeMachine {};

// An empty list is no error: the stream still has its source, then the attribute table, the class
// table and the set of units, each opened and closed at once.
TEST_F(Builder, WritesTheHeaderAloneForAnEmptyList)
{
    write("EMPTY.LST", "");
    ASSERT_EQ(program("cxwrite", {"EMPTY.LST", "EMPTY.CIF"}).exitCode, 0);
    EXPECT_EQ(hexOf(read("EMPTY.CIF")),
              "60 80 80 02 01 01 42 02 01 F4 A1 80 4C 08 D3 D4 61 F2 40 F1 4B F1 4C "
              "08 D3 D4 F2 C9 D4 D7 C5 E7 00 00 A4 80 00 00 A5 80 00 00 31 80 00 00 "
              "00 00 ");
}

/// A folder with a note, holding a folder and a document, and a document beside it: images at the edges
/// of the two size forms, values at the edges of the two length forms.
void writeGoldenInputs()
{
    // One line has an empty kind word and the other DOCUMENT, and the stream must not depend on
    // it. Walked depth first, the list gives F1, F2, D2, D1 and D3, the order in which
    // goldenStream numbers them.
    InterchangeMachine::write("GOLDEN.LST", "F1.INX-\nD3.INX-DOCUMENT\n");
    InterchangeMachine::write("F1.INX", ":folder.\n:class.Case\n:note.\n:line.first\n:line.second\n:enote.\n"
                                        ":attrcnt.1\n:attr.Owner." +
                                            std::string(127, 'a') +
                                            "\n:folderitem.F2.INX\n:folderitem.D1.INX\n:efolder.\n");
    // CR LF line ends here, LF in the others. There is no attribute count either, so F2 has no
    // values though it shares its class with F1.
    InterchangeMachine::write("F2.INX", ":folder.\r\n:class.Case\r\n:folderitem.D2.INX\r\n:efolder.\r\n");
    InterchangeMachine::write("D1.INX", ":document.\n:class.Memo\n:attrcnt.1\n:attr.Owner." +
                                            std::string(128, 'b') + "\n:image.D1.MDI\n:edoc.\n");
    InterchangeMachine::write("D2.INX",
                              ":document.\n:class.Memo\n:attrcnt.1\n:attr.Size.2\n:image.D2.MDI\n:edoc.\n");
    // Tags in capitals must be read as well, and the value y.z shows that just the first point
    // after the name ends it.
    InterchangeMachine::write("D3.INX", ":document.\n:CLASS.Memo\n:ATTRCNT.2\n:attr.Owner.x\n:attr.Size.y.z\n"
                                        ":image.D3.MDI\n:edoc.\n");
    InterchangeMachine::write("D1.MDI", "");
    // A size of 31,999 still goes in two bytes, while 32,000 takes four. The seeds 2 and 3 must be
    // those that goldenStream uses.
    InterchangeMachine::write("D2.MDI", imageBytes(31'999, 2));
    InterchangeMachine::write("D3.MDI", imageBytes(32'000, 3));
}

std::string goldenStream()
{
    // Identifiers run from 01 to 0B in the order of the stream: one for each unit, then one for
    // its note if it has one, then one for its attribute set.
    Expected stream;
    stream.hex("60 80 80 02 01 01 42 02 01 F4 A1 80")
        .text(0x4C, "LM/2 1.1")
        .text(0x4C, "LM2IMPEX")
        .hex("00 00");
    // Attribute names are numbered from 1 as they are first met: Owner in F1, then Size in D2.
    stream.hex("A4 80 30 80 80 01 01 81 01 08").text(0x82, "Owner").hex("00 00");
    stream.hex("30 80 80 01 02 81 01 08").text(0x82, "Size").hex("00 00 00 00");
    // A class lists the attributes of the first unit met with it. Case gets 1 from F1, although F2
    // has none; Memo gets just 2 from D2, although D1 and D3 have Owner as well.
    stream.hex("A5 80 30 80 80 01 01").text(0x82, "Case").hex("A5 80 80 01 01 00 00 00 00");
    stream.hex("30 80 80 01 02").text(0x82, "Memo").hex("A5 80 80 01 02 00 00 00 00 00 00");
    stream.hex("31 80 61 80 A1 80 82 00 00 00");
    // In the note each line ends with a line feed and one more follows the last: 5 + 1 + 6 + 1 + 1
    // = 14 bytes.
    stream.hex("65 80 44 01 01 69 80 44 01 02 30 80 30 80")
        .text(0x81, "first\nsecond\n\n")
        .hex("00 00 00 00 00 00");
    stream.attributes(3, "Case", 1, {{1, std::string(127, 'a')}}).hex("31 80");
    stream.hex("65 80 44 01 04").attributes(5, "Case", 1, {}).hex("31 80");
    // 7C FF is 31,999. After the image, two pairs of zeros close its content and D2, and the next
    // two close the contents of F2 and F2 itself.
    stream.hex("67 80 44 01 06").attributes(7, "Memo", 2, {{2, "2"}}).hex("A0 80 04 82 7C FF");
    stream.raw(imageBytes(31'999, 2)).hex("00 00 00 00");
    stream.hex("00 00 00 00");
    stream.hex("67 80 44 01 08").attributes(9, "Memo", 2, {{1, std::string(128, 'b')}});
    // The two bytes after 82 are the size 0; the four zeros after them are closing marks, for the
    // content and the document.
    stream.hex("A0 80 04 82 00 00 00 00 00 00");
    // Three pairs close the contents of F1, F1 itself and its 61 element. Each unit named in the
    // list has a 61 element of its own; items inside folders have none.
    stream.hex("00 00 00 00 00 00");
    stream.hex("61 80 A1 80 82 00 00 00 67 80 44 01 0A").attributes(11, "Memo", 2, {{1, "x"}, {2, "y.z"}});
    stream.hex("A0 80 04 84 00 00 7D 00").raw(imageBytes(32'000, 3)).hex("00 00 00 00 00 00");
    stream.hex("00 00 00 00");
    return stream.bytes();
}

TEST_F(Builder, WritesTheGoldenStreamTheSameAtEveryRun)
{
    writeGoldenInputs();
    // The second run finds the stream of the first in place and must give the same bytes.
    for (int run = 0; run < 2; ++run) {
        const Outcome outcome = program("cxwrite", {"GOLDEN.LST", "GOLDEN.CIF"});
        ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
        const std::string stream = read("GOLDEN.CIF");
        const std::string expected = goldenStream();
        ASSERT_EQ(stream.size(), expected.size());
        // Equal sizes keep both indexes in range. Going byte by byte names the place of a
        // difference instead of printing two streams of over 64,000 bytes.
        for (size_t i = 0; i < stream.size(); ++i)
            ASSERT_EQ(stream[i], expected[i]) << "at byte " << i;
    }
}

/// A folder or document as the inputs give it, and as it should come back.
struct Item {
    std::string className;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<std::string> noteLines; ///< none: no note
    // Decides the kind, even when it is 0: with a size the item is a document, without one a
    // folder.
    std::optional<size_t> imageSize;    ///< a document has one
    // Must stay empty for a document: writeInputs would pass the items over, but describe would
    // still name them.
    std::vector<Item> items;
};

/// Writes the inputs of the builder, and answers the lines of the list.
std::string writeInputs(const std::vector<Item>& items, int& counter)
{
    std::string lines;
    for (const Item& item : items) {
        // Counted on the way down, before the items inside. The number names the files and seeds
        // the image, so describe must count in the same order. In roundTripItems the outer folder
        // is IF1, its last item IF6 and the document after it ID7.
        const int number = ++counter;
        const std::string name = formatText("I%c%d", item.imageSize ? 'D' : 'F', number);
        std::string index = item.imageSize ? ":document.\n" : ":folder.\n";
        index += ":class." + item.className + "\n";
        index += formatText(":attrcnt.%zu\n", item.attributes.size());
        for (const auto& [attribute, value] : item.attributes)
            index += ":attr." + attribute + "." + value + "\n";
        if (!item.noteLines.empty()) {
            index += ":note.\n";
            for (const std::string& line : item.noteLines)
                index += ":line." + line + "\n";
            index += ":enote.\n";
        }
        if (item.imageSize) {
            InterchangeMachine::write(name + ".MDI", imageBytes(*item.imageSize, static_cast<u8>(number)));
            index += ":image." + name + ".MDI\n:edoc.\n";
        } else {
            // The inner call writes the files of the items and answers list lines such as
            // "ID5.INX-"; what stands before the hyphen becomes a :folderitem. line.
            const std::string inner = writeInputs(item.items, counter);
            for (const std::string_view line : splitText(inner, '\n'))
                if (!line.empty())
                    index += ":folderitem." + std::string{line.substr(0, line.find('-'))} + "\n";
            index += ":efolder.\n";
        }
        InterchangeMachine::write(name + ".INX", index);
        lines += name + ".INX-\n";
    }
    return lines;
}

// Size and hash stand for the bytes, so a failed comparison prints a short line and not a
// megabyte. The hash need only agree within one process, and both sides of a comparison are made
// there.
std::string fingerprint(std::string_view bytes)
{
    return formatText("%zu bytes #%zx", bytes.size(), std::hash<std::string_view>{}(bytes));
}

// Gives the expected text in the layout that describeOutput makes from files: class line, values,
// note, image, then the items two blanks further in. The counter must start at 0, as for
// writeInputs, or the image seeds differ.
std::string describe(const std::vector<Item>& items, int& counter, const std::string& indent = "")
{
    std::string text;
    for (const Item& item : items) {
        const int number = ++counter;
        text += indent + (item.imageSize ? "document " : "folder ") + item.className + "\n";
        for (const auto& [attribute, value] : item.attributes)
            text += indent + "  " + attribute + "=" + value + "\n";
        for (const std::string& line : item.noteLines)
            text += indent + "  | " + line + "\n";
        if (item.imageSize)
            text += indent + "  image " + fingerprint(imageBytes(*item.imageSize, static_cast<u8>(number))) +
                    "\n";
        text += describe(item.items, counter, indent + "  ");
    }
    return text;
}

/// What the parser's files say, read without the library's readers.
std::string describeOutput(const std::vector<std::string>& indexFiles, const std::string& below,
                           const std::string& indent = "")
{
    // Values, note and image are gathered apart and joined at the end, because the parser's index
    // files have the note before the values while describe puts the values first.
    std::string text;
    for (const std::string& indexFile : indexFiles) {
        std::string attributes;
        std::string note;
        std::string image;
        std::vector<std::string> items;
        const std::string index = InterchangeMachine::read(below + "/" + indexFile);
        // The kind is added without a line end and the class finishes that line, so :class. must
        // follow it. In ":attr.Price.3.5" the name runs from place 6 to the next point, which
        // leaves 3.5 whole as the value.
        for (const std::string_view line : splitText(index, '\n')) {
            if (line.starts_with(":folder.") || line.starts_with(":document."))
                text += indent + (line[1] == 'f' ? "folder " : "document ");
            else if (line.starts_with(":class."))
                text += std::string{line.substr(7)} + "\n";
            else if (line.starts_with(":attr."))
                attributes += indent + "  " + std::string{line.substr(6, line.find('.', 6) - 6)} + "=" +
                              std::string{line.substr(line.find('.', 6) + 1)} + "\n";
            else if (line.starts_with(":line."))
                note += indent + "  | " + std::string{line.substr(6)} + "\n";
            else if (line.starts_with(":image."))
                image = indent + "  image " +
                        fingerprint(InterchangeMachine::read(below + "/" + std::string{line.substr(7)})) +
                        "\n";
            else if (line.starts_with(":folderitem."))
                items.emplace_back(line.substr(12));
        }
        // The recursion ends at units without :folderitem. lines, so it counts on no folder
        // holding itself.
        text += attributes + note + image + describeOutput(items, below, indent + "  ");
    }
    return text;
}

// Cuts each line at its first hyphen: "F0000001.INX-FOLDER" gives F0000001.INX. A list in EBCDIC
// must go through the converter first.
std::vector<std::string> listedIndexFiles(const std::string& list)
{
    std::vector<std::string> files;
    for (const std::string_view line : splitText(list, '\n'))
        if (!line.empty())
            files.emplace_back(line.substr(0, line.find('-')));
    return files;
}

const std::vector<Item>& roundTripItems()
{
    // The first note has an empty line in the middle and a byte outside ASCII, which must come
    // back as it is. Image sizes are 0, 1, the three around the change of size form at 32,000, and
    // 1,048,576. Values stay short, since the parser refuses one of 128 bytes.
    static const std::vector<Item> items{
        {"Case",
         {{"Owner", "Ann Smith"}, {"Price", "3.5"}},
         {"first line", "", "Caf\x82 au lait"},
         {},
         {{"Case",
           {{"Owner", "Bob"}},
           {"inner"},
           {},
           {{"Memo", {{"Subject", "empty"}}, {}, 0, {}}, {"Memo", {{"Subject", "one"}}, {"a", "b"}, 1, {}}}},
          {"Memo", {{"Subject", "edge"}, {"Owner", "Cy"}}, {}, 31'999, {}},
          {"Folder", {}, {}, {}, {}}}},
        {"Memo", {{"Subject", "exact"}}, {"x"}, 32'000, {}},
        {"Memo", {{"Subject", "large"}}, {}, 1 << 20, {}},
        {"Memo", {}, {"no attributes"}, 32'001, {}},
    };
    return items;
}

class RoundTrip : public InterchangeMachine {};

TEST_F(RoundTrip, GivesBackClassesValuesNotesAndImages)
{
    int counter = 0;
    write("IN.LST", writeInputs(roundTripItems(), counter));
    ASSERT_EQ(kernel::makeDirectory(path("back")), kernel::Error::None);
    // The stream goes straight into the directory in which cxread then runs, so that the parser's
    // files do not mix with the inputs.
    const Outcome built = program("cxwrite", {"IN.LST", "back\\RT.CIF"});
    ASSERT_EQ(built.exitCode, 0) << built.output;
    const Outcome parsed = program("cxread", {"RT.CIF", "BACK.LST"}, {}, "back");
    ASSERT_EQ(parsed.exitCode, 0) << parsed.output;

    // describe must count from 0 again to meet the numbers, and so the image seeds, that
    // writeInputs used.
    counter = 0;
    EXPECT_EQ(describeOutput(listedIndexFiles(read("back/BACK.LST")), "back"),
              describe(roundTripItems(), counter));
    // The source of a stream made without the third argument; the EBCDIC test, which gives one,
    // expects DXV 2.3.
    EXPECT_THAT(read("back/RT.CIF"),
                HasSubstr(Expected{}.text(0x4C, "LM/2 1.1").text(0x4C, "LM2IMPEX").bytes()));
    // Folders and documents are counted apart, inner ones included: documents 1 to 3 lie inside
    // the first folder, so those beside it start at 4.
    EXPECT_EQ(read("back/BACK.LST"), "F0000001.INX-FOLDER\nD0000004.INX-DOCUMENT\nD0000005.INX-DOCUMENT\n"
                                     "D0000006.INX-DOCUMENT\n");
}

TEST_F(RoundTrip, TakesAndGivesTheListInEbcdicThroughTheConverter)
{
    int counter = 0;
    const std::string list = writeInputs(roundTripItems(), counter);
    write("IN.LST", list);
    // chngtext converts the file in place: A takes it from ASCII to EBCDIC, E takes it back. Just
    // the list is converted; the index files stay as they are.
    ASSERT_EQ(program("chngtext", {"IN.LST", "A"}).exitCode, 0);
    ASSERT_EQ(read("IN.LST"), kernel::CodePage::find(500)->fromUtf8(list));
    ASSERT_EQ(kernel::makeDirectory(path("back")), kernel::Error::None);
    // The third argument says that the list is in EBCDIC and may be small or capital: e here, E
    // for cxread. CIF_ID gives the source's identifier in place of LM2IMPEX.
    ASSERT_EQ(program("cxwrite", {"IN.LST", "back\\RT.CIF", "e"}, {"CIF_ID=MAILROOM"}).exitCode, 0);
    EXPECT_THAT(read("back/RT.CIF"),
                HasSubstr(Expected{}.text(0x4C, "DXV 2.3").text(0x4C, "MAILROOM").bytes()));
    ASSERT_EQ(program("cxread", {"RT.CIF", "BACK.LST", "E"}, {}, "back").exitCode, 0);

    ASSERT_EQ(program("chngtext", {"back\\BACK.LST", "E"}).exitCode, 0);
    counter = 0;
    EXPECT_EQ(describeOutput(listedIndexFiles(read("back/BACK.LST")), "back"),
              describe(roundTripItems(), counter));

    // A missing file, a letter that is neither A nor E, and a full disk each make the converter
    // fail; through the last two KEPT.LST must keep its text.
    write("KEPT.LST", "as it was");
    EXPECT_NE(program("chngtext", {"NONE.LST", "E"}).exitCode, 0);
    EXPECT_NE(program("chngtext", {"KEPT.LST", "X"}).exitCode, 0);
    kernel::testing::injectFault({.action = kernel::testing::FaultAction::DiskFull,
                                  .lasting = true,
                                  .pathPart = upperAscii(hostDirectory())});
    EXPECT_NE(program("chngtext", {"KEPT.LST", "A"}).exitCode, 0);
    kernel::testing::clearFault();
    EXPECT_EQ(read("KEPT.LST"), "as it was");
}

void writeSmallList()
{
    InterchangeMachine::write("S.LST", "F.INX-FOLDER\n");
    InterchangeMachine::write(
        "F.INX", ":folder.\n:class.Box\n:attrcnt.1\n:attr.Owner.Ann\n:folderitem.D.INX\n:efolder.\n");
    InterchangeMachine::write("D.INX",
                              ":document.\n:class.Memo\n:attrcnt.1\n:attr.Owner.Bob\n:note.\n:line.hi\n"
                              ":enote.\n:image.D.MDI\n:edoc.\n");
    InterchangeMachine::write("D.MDI", "abc");
}

// Both traces are compared word for word, order and odd spellings included, so a reworded or moved
// message in either program fails here.
TEST_F(RoundTrip, TracesEveryStepOfASmallList)
{
    writeSmallList();
    ASSERT_EQ(kernel::makeDirectory(path("back")), kernel::Error::None);
    // The note "hi" counts 4 bytes, as its own line end and the closing one are added. Owner is in
    // the attribute table once, though both units have it, while each class lists it for itself.
    EXPECT_EQ(program("cxwrite", {"S.LST", "back\\S.CIF"}).output,
              "File: F.INX \tType: FOLDER\n"
              "There are 1 attributes.\n"
              "Working on Folder: F.INX\n"
              "Working on document: D.INX\n"
              "There are 1 attributes.\n"
              "Done with folder: F.INX\n"
              "Entered do_classes\n"
              "Adding an attribute to list.\n"
              "There where 1 attributes found:\n"
              " 1) Owner\n"
              "There where 2 classes found:\n"
              " 1) Box with the following 1 attributes:\n"
              "    1)  001 Owner\n"
              " 2) Memo with the following 1 attributes:\n"
              "    1)  001 Owner\n"
              "Exited do_classes\n"
              "Entered print_list\n"
              "BEGINNING of LST\n"
              "Folder is of class: Box and number: 1.\n"
              "  Attribute #1 Owner :: Ann AN:1\n"
              "Document D.MDI is of class: Memo and number: 2.\n"
              "  Attribute #1 Owner :: Bob AN:1\n"
              "  The note is 4 bytes in length.\n"
              "End Of Folder\n"
              "END of LST\n"
              "Exited print_list\n"
              "Entered build_cif\n"
              "Starting cif data stream\n"
              "Entered beg_cif.\n"
              "Exited beg_ciu.\n"
              "Outputing Folder information to the cif data stream.\n"
              "Entered beg_folder.\n"
              "Exited beg_folder.\n"
              "Outputing a Document to the cif data stream.\n"
              "Entered document.\n"
              "Entered do_note\n"
              "Entered do_text\n"
              "Exited do_text\n"
              "Exited do_note\n"
              "File size of D.MDI is 3 bytes.\n"
              "There was 1 chunk read.\n"
              "Exited document.\n"
              "Ending a Folder\n"
              "Ending cif data stream\n"
              "Exited build_cif\n");
    // Identifiers run from 1 to 5: folder, its attribute set, document, its note, its attribute
    // set. The size bytes 00 03 read low byte first give 0x300, and swapped 0x3. The line on the
    // transformation file belongs to an ordinary run, as the names come from the stream's own
    // table.
    EXPECT_EQ(program("cxread", {"S.CIF", "S.LST"}, {}, "back").output,
              "Data Stream\n"
              "--Level 0x01 0x01.\n"
              "--Code Page is 500.\n"
              "--Source.\n"
              "----Type.\n"
              "----ID.\n"
              "--End of Source.\n"
              "--> Attribute 1 is Owner\n"
              "--> Class 1 is Box\n"
              "  --> Has atttribute 1 assigned to it.\n"
              "--> Class 2 is Memo\n"
              "  --> Has atttribute 1 assigned to it.\n"
              "--Set of CIU's.\n"
              "----CIU.\n"
              "------Set of CIU.\n"
              "--------New Object.\n"
              "------End Set of CIU.\n"
              "------Folder.\n"
              "--------UID is 1.\n"
              "------Attribute Set.\n"
              "--------UID is 2.\n"
              "--------Set of Attrib.\n"
              "----------I+ Single Attrib.\n"
              "Code point is 0B\n"
              "Class is: Box\n"
              "----------I+ Single Attrib.\n"
              "Code point is 0E\n"
              "Will be using class 1.\n"
              "----------I+ Multi-valued Attrib.\n"
              "Code point is C8\n"
              "Will be using attribute 1.\n"
              "With the following assignment: Ann.\n"
              "--------End of Set of Attrib.\n"
              "--------End of Attribute Set.\n"
              "--------Set of Contents.\n"
              "Folder flagged.\n"
              "--------Document.\n"
              "--------UID is 3.\n"
              "--------Note Set.\n"
              "----------UID is 4\n"
              "----------Seq of Notes.\n"
              "------------Note.\n"
              "--------------Note Text.\n"
              "------------End Note.\n"
              "----------End Seq of Notes.\n"
              "--------End of Note Set.\n"
              "------Attribute Set.\n"
              "--------UID is 5.\n"
              "--------Set of Attrib.\n"
              "----------I+ Single Attrib.\n"
              "Code point is 0B\n"
              "Class is: Memo\n"
              "----------I+ Single Attrib.\n"
              "Code point is 0E\n"
              "Will be using class 2.\n"
              "----------I+ Multi-valued Attrib.\n"
              "Code point is C8\n"
              "Will be using attribute 1.\n"
              "With the following assignment: Bob.\n"
              "--------End of Set of Attrib.\n"
              "--------End of Attribute Set.\n"
              "------Document Content.\n"
              "Image size is 2 bytes long.\n"
              "Size before swapping 0x300, after swapping 0x3.\n"
              "Image is 0x3 bytes long.\n"
              "There were 1 chunk of 3 bytes read out of 3::3.\n"
              "Document flagged.\n"
              "--------End of Document.\n"
              "End of Folder flagged.\n"
              "------End of Folder.\n"
              "Cannot open cif transformation file in transform_exit.\n"
              "Beginning flagged.\n"
              "F0000001.INX\n"
              "D0000001.INX\n"
              "End of Folder flagged.\n"
              "End flagged.\n"
              "There are 0 levels of nested folders in this cif.\n"
              "In write_inxf, working on level 1\n"
              "Beginning flagged.\n"
              "Working on folder F0000001.INX\n"
              "File should be included: D0000001.INX\n"
              "Done with folder.\n"
              "End flagged.\n"
              "Out of write_inxf\n"
              "Beginning flagged.\n"
              "F0000001.INX-FOLDER\n"
              "End flagged.\n"
              "End of cif data structure!!!!\n");
}

using Files = std::vector<std::pair<std::string, std::string>>;

/// Folders each inside the one before, more than a parser keeps.
Files foldersDeep(size_t depth)
{
    // The last folder holds nothing, so there are depth + 1 folders: 254 gives 255, which the
    // builder takes, and 256 gives 257, which it refuses.
    Files files{{"L.LST", "F1.INX-\n"}};
    for (size_t i = 1; i <= depth; ++i)
        files.emplace_back(formatText("F%zu.INX", i),
                           formatText(":folder.\n:class.A\n:folderitem.F%zu.INX\n", i + 1));
    files.emplace_back(formatText("F%zu.INX", depth + 1), ":folder.\n:class.A\n");
    return files;
}

Files classes(size_t count)
{
    // The first entry is the list, which grows with the loop; it is reached by index, since
    // emplace_back may move the elements. Each document has a class of its own. They share one
    // image, OK.MDI, which the caller must write.
    Files files{{"L.LST", ""}};
    for (size_t i = 0; i < count; ++i) {
        files[0].second += formatText("C%zu.INX-\n", i);
        files.emplace_back(formatText("C%zu.INX", i),
                           formatText(":document.\n:class.C%zu\n:image.OK.MDI\n", i));
    }
    return files;
}

Files manyAttributes(size_t count)
{
    // One document with count different names, from A0 on, so the limit is reached by a single
    // unit. The caller must write OK.MDI.
    std::string index = formatText(":document.\n:class.A\n:attrcnt.%zu\n", count);
    for (size_t i = 0; i < count; ++i)
        index += formatText(":attr.A%zu.v\n", i);
    return {{"L.LST", "D.INX-\n"}, {"D.INX", index + ":image.OK.MDI\n"}};
}

TEST_F(Builder, CountsUnitIdentifiersInOneByteThatWraps)
{
    // Two identifiers a document, so the 256th is the second of the 128th document.
    std::string list;
    for (int i = 1; i <= 128; ++i) {
        write(formatText("D%d.INX", i), ":document.\n:class.A\n:image.OK.MDI\n");
        list += formatText("D%d.INX-\n", i);
    }
    write("OK.MDI", "");
    write("L.LST", list);
    ASSERT_EQ(program("cxwrite", {"L.LST", "L.CIF"}).exitCode, 0);
    std::string uids;
    const std::string stream = read("L.CIF");
    // The search goes on past the mark and the identifier, so that the identifier's own byte
    // cannot start a match.
    for (size_t at = stream.find("\x44\x01"); at != std::string::npos; at = stream.find("\x44\x01", at + 3))
        uids += formatText("%u ", static_cast<u8>(stream[at + 2]));
    // Document n has 2n - 1 and 2n, cut to one byte: the 127th has 253 and 254, the 128th 255 and
    // 256, which becomes 0.
    EXPECT_THAT(uids, ::testing::StartsWith("1 2 3 4 "));
    EXPECT_THAT(uids, ::testing::EndsWith(" 253 254 255 0 "));
}

TEST_F(Builder, EndsWithMinusOneLeavingNoStreamAndEveryInput)
{
    // Each case follows a whole document in the list, whose class A makes 257 of the 256 classes.
    // The item f.inx is F.INX in small letters.
    const std::pair<const char*, Files> cases[] = {
        {"an index file that is missing", {{"L.LST", "NONE.INX-\n"}}},
        {"a folder item that is missing",
         {{"L.LST", "F.INX-\n"}, {"F.INX", ":folder.\n:class.A\n:folderitem.NONE.INX\n:efolder.\n"}}},
        {"a missing image",
         {{"L.LST", "D.INX-\n"}, {"D.INX", ":document.\n:class.A\n:image.NONE.MDI\n:edoc.\n"}}},
        {"a folder that holds itself",
         {{"L.LST", "F.INX-\n"}, {"F.INX", ":folder.\n:class.A\n:folderitem.f.inx\n:efolder.\n"}}},
        {"a folder inside the folder that it holds",
         {{"L.LST", "F.INX-\n"},
          {"F.INX", ":folder.\n:folderitem.G.INX\n"},
          {"G.INX", ":folder.\n:folderitem.F.INX\n"}}},
        {"more than 50 attributes", manyAttributes(51)},
        {"more than 255 classes", classes(256)},
        {"folders more than 255 deep", foldersDeep(256)},
    };
    for (const auto& [name, files] : cases) {
        // Leftovers of the case before could stand in for a file that should be missing.
        for (const std::string& old : names())
            ASSERT_EQ(kernel::deleteFile(path(old)), kernel::Error::None);
        // A whole document first, so that a stream that was begun would have something in it.
        write("OK.INX", ":document.\n:class.A\n:image.OK.MDI\n:edoc.\n");
        write("OK.MDI", "abc");
        for (const auto& [file, contents] : files)
            write(file, file == "L.LST" ? "OK.INX-\n" + contents : contents);
        const std::vector<std::string> inputs = names();
        // Deleting is switched on, so the comparison of names shows two things: no stream was
        // left, and no input was deleted after a failure.
        const Outcome outcome = program("cxwrite", {"L.LST", "L.CIF"}, {"CIF_AUTO_DEL=yes"});
        EXPECT_EQ(outcome.exitCode, kBuilderFailed) << name << "\n" << outcome.output;
        EXPECT_EQ(names(), inputs) << name;
    }
    // The same limits do not hold back what a parser can read.
    for (const Files& files : {manyAttributes(50), classes(255), foldersDeep(254)}) {
        // OK.MDI is still there from the last case; these sets name it but do not bring it. The
        // list is written without OK.INX, so classes(255) gives exactly 255 classes.
        for (const auto& [file, contents] : files)
            write(file, contents);
        EXPECT_EQ(program("cxwrite", {"L.LST", "L.CIF"}).exitCode, 0) << files[1].first;
        EXPECT_TRUE(exists("L.CIF"));
    }
}

TEST_F(Builder, DeletesTheInputsThatItReadOnlyWhenAskedAndOnceTheStreamIsWhole)
{
    writeGoldenInputs();
    // The name begins like that of the input D1.MDI, but no list or index file names it, so it
    // must outlive the deletion.
    write("D1.MDI.INX", "not an input");
    ASSERT_EQ(program("cxwrite", {"GOLDEN.LST", "A.CIF"}, {"CIF_AUTO_DEL=no"}).exitCode, 0);
    const std::vector<std::string> inputs = names();
    ASSERT_EQ(program("cxwrite", {"GOLDEN.LST", "B.CIF"}, {"CIF_AUTO_DEL=Yes"}).exitCode, 0);
    // The list itself is deleted too, with the index files and images. The setting works as Yes
    // here and as YES below.
    EXPECT_EQ(names(), (std::vector<std::string>{"A.CIF", "B.CIF", "D1.MDI.INX"}));
    EXPECT_EQ(read("B.CIF"), read("A.CIF"));

    // Whatever write the disk fills at, the stream is whole or missing, and the inputs stay with a
    // missing one. The first is the making of the stream itself.
    ASSERT_EQ(kernel::deleteFile(path("B.CIF")), kernel::Error::None);
    // Keeps the loop from passing when no round ended in failure.
    bool hasFailed = false;
    // The disk fills at call 1, then 2 and so on, and stays full. The loop ends at the first round
    // that makes fewer calls than that, as its fault does not happen.
    for (u32 call = 1;; ++call) {
        // A round that succeeded may have deleted its inputs, so they are written anew, before the
        // fault is set.
        writeGoldenInputs();
        const std::vector<std::string> before = names();
        kernel::testing::injectFault({.action = kernel::testing::FaultAction::DiskFull,
                                      .atCall = call,
                                      .lasting = true,
                                      .pathPart = upperAscii(hostDirectory())});
        const Outcome outcome = program("cxwrite", {"GOLDEN.LST", "B.CIF"}, {"CIF_AUTO_DEL=YES"});
        kernel::testing::clearFault();
        if (!kernel::testing::faultHappened())
            break;
        // Success on a full disk is allowed if the stream equals A.CIF. B.CIF is then removed, so
        // that the next round's names start without it.
        if (outcome.exitCode == 0) {
            EXPECT_EQ(read("B.CIF"), read("A.CIF")) << call;
            ASSERT_EQ(kernel::deleteFile(path("B.CIF")), kernel::Error::None);
        } else {
            hasFailed = true;
            // The making of the stream has its own exit code, 3; a later failure ends with 255. In
            // both cases the names must be those from before, with no B.CIF.
            EXPECT_EQ(outcome.exitCode, call == 1 ? kNoStream : kBuilderFailed) << call;
            EXPECT_EQ(names(), before) << call;
        }
    }
    EXPECT_TRUE(hasFailed);
}

/// The header of a stream from another system, with one attribute name and one class.
Expected streamHeader(std::string_view type = "LM/2 1.1", std::string_view id = "HOST")
{
    // Leaves the stream and the set of units open for the caller to close; two pairs of zeros
    // after it make a stream without units. Class 1 is Memo and lists attribute 1, Owner.
    Expected stream;
    stream.hex("60 80 80 02 01 01 42 02 01 F4 A1 80").text(0x4C, type).text(0x4C, id).hex("00 00");
    stream.hex("A4 80 30 80 80 01 01 81 01 08").text(0x82, "Owner").hex("00 00 00 00");
    stream.hex("A5 80 30 80 80 01 01").text(0x82, "Memo").hex("A5 80 80 01 01 00 00 00 00 00 00");
    return stream.hex("31 80");
}

/// One document at the top, with an attribute set whose class and values are given as bytes.
std::string streamOfDocument(std::string_view classNumber, std::string_view values,
                             std::string_view content = "A0 80 04 03 61 62 63 00 00")
{
    // classNumber is a whole element, such as 02 01 01 for class 1, so that a case can give it
    // another length. No class name is sent, so the class has to come from the number.
    Expected stream = streamHeader();
    stream.hex("61 80 A1 80 82 00 00 00 67 80 44 01 01 6A 80 44 01 02 31 80");
    stream.hex("A1 80 4B 01 0E").hex(classNumber).hex("00 00 A2 80 4B 01 C8 31 80").hex(values);
    // The first four pairs close the value list, its group, the set and the attribute set; the
    // last four close the document, the 61 element, the set of units and the stream. The content
    // must close itself, as the default does.
    stream.hex("00 00 00 00 00 00 00 00").hex(content).hex("00 00 00 00 00 00 00 00");
    return stream.bytes();
}

std::string valuesHex(size_t count, u8 number = 1)
{
    std::string values;
    for (size_t i = 0; i < count; ++i)
        values += formatText("30 80 80 01 %02X 81 01 F1 00 00 ", number);
    return values;
}

std::string foldersDeepStream(size_t depth)
{
    // Each turn opens a folder, gives it an empty attribute set and opens its contents. Nothing
    // closes them, so the stream ends inside the deepest folder.
    Expected stream = streamHeader();
    stream.hex("61 80 A1 80 82 00 00 00");
    for (size_t i = 0; i < depth; ++i)
        stream.hex("65 80 44 01 01 6A 80 44 01 02 31 80 00 00 00 00 31 80");
    return stream.bytes();
}

class Parser : public InterchangeMachine {
public:
    /// Every line of an index file names a file that is there, every image is named by an index
    /// file, and the list names only index files that are there.
    static void expectNoLooseEnds(const std::string& below, const std::string& list, const char* name)
    {
        // Filled from the index files in the first loop and looked up for the images in the
        // second, once no more names can come. An index file that nothing names is not reported.
        std::set<std::string> named;
        for (const std::string& file : kernel::listDirectory(path(below)).valueOr({})) {
            if (!file.ends_with(".INX"))
                continue;
            const std::string index = read(below + "/" + file);
            for (const std::string_view line : splitText(index, '\n')) {
                // In a line without a point, stop + 1 wraps to 0 and the tag is empty, so it
                // matches neither.
                const size_t stop = line.find('.');
                const std::string_view tag = line.substr(0, stop + 1);
                if (tag == ":image." || tag == ":folderitem.") {
                    named.emplace(line.substr(stop + 1));
                    EXPECT_TRUE(exists(below + "/" + std::string{line.substr(stop + 1)}))
                        << name << ": " << line;
                }
            }
        }
        for (const std::string& file : kernel::listDirectory(path(below)).valueOr({})) {
            EXPECT_TRUE(!file.ends_with(".MDI") || named.contains(file))
                << name << ": " << file << " is named by no index file";
        }
        // A run that failed may leave no list, and that is allowed.
        if (!exists(below + "/" + list))
            return;
        for (const std::string& file : listedIndexFiles(read(below + "/" + list)))
            EXPECT_TRUE(exists(below + "/" + file)) << name << ": " << file;
    }
};

TEST_F(Parser, EndsWithTwoAtAHostileStreamLeavingNoLooseEnds)
{
    std::string cut = goldenStream();
    // The cut at 120 falls 6 bytes into the value, right after its tag 81. Class number 300 is 01
    // 2C and needs two bytes. 84 00 10 00 00 announces an image of 1,048,576 bytes where 3 follow,
    // and 7D 01 a note of 32,001. In the case without an end marker, 65 80 stands where a pair of
    // zeros would close the image.
    const struct {
        const char* name;
        std::string stream;
    } cases[] = {
        {"the stream of an empty list", streamHeader().hex("00 00 00 00").bytes()},
        {"not a stream", "hello"},
        {"a stream cut short", streamOfDocument("02 01 01", valuesHex(1)).substr(0, 120)},
        {"class number 0", streamOfDocument("02 01 00", valuesHex(1))},
        {"class number 300", streamOfDocument("02 02 01 2C", valuesHex(1))},
        {"an attribute that the dictionary lacks", streamOfDocument("02 01 01", valuesHex(1, 2))},
        {"more than 50 values", streamOfDocument("02 01 01", valuesHex(51))},
        {"a value of 128 bytes", streamOfDocument("02 01 01", "30 80 80 01 01 81 82 00 80 " +
                                                                  hexOf(std::string(128, 'a')) + " 00 00")},
        {"an image longer than the stream",
         streamOfDocument("02 01 01", valuesHex(1), "A0 80 04 84 00 10 00 00 61 62 63")},
        {"an image without its end marker",
         streamOfDocument("02 01 01", valuesHex(1), "A0 80 04 03 61 62 63 65 80")},
        {"a note longer than its limit",
         streamHeader()
             .hex("61 80 A1 80 82 00 00 00 67 80 44 01 01 69 80 44 01 02 30 80 30 80 81 84 00 00 7D 01")
             .raw(std::string(32'001, 'a'))
             .bytes()},
        {"a document without its content", streamOfDocument("02 01 01", valuesHex(1), "")},
        {"note properties with one group", streamHeader()
                                               .hex("61 80 A1 80 82 00 00 00 67 80 44 01 01 69 80 44 01 02 "
                                                    "30 80 30 80 A0 80 A1 80 4B 01 01 4C 01 F1 "
                                                    "00 00 00 00 81 01 F1 00 00 00 00 00 00")
                                               .bytes()},
        {"folders 10,000 deep", foldersDeepStream(10'000)},
        {"the golden stream, whose value of 128 bytes a parser cannot read", goldenStream()},
    };
    ASSERT_EQ(kernel::makeDirectory(path("cases")), kernel::Error::None);
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Each case has a directory of its own, so that expectNoLooseEnds sees the files of one
        // run alone.
        const std::string below = formatText("cases/%zu", i);
        ASSERT_EQ(kernel::makeDirectory(path(below)), kernel::Error::None);
        write(below + "/IN.CIF", cases[i].stream);
        const Outcome outcome = program("cxread", {"IN.CIF", "OUT.LST"}, {}, below);
        // The trace of 10,000 folders may be long, so a failure shows at most 3,000 characters of
        // it.
        EXPECT_EQ(outcome.exitCode, 2) << cases[i].name << "\n" << outcome.output.substr(0, 3000);
        expectNoLooseEnds(below, "OUT.LST", cases[i].name);
    }
    EXPECT_EQ(program("cxread", {"NONE.CIF", "OUT.LST"}, {}, "cases").exitCode, 2);
    EXPECT_EQ(names(), std::vector<std::string>{"cases"}) << "nothing outside its directory";
}

TEST_F(Parser, WritesLineEndsAndTheEndOfTextMarkInsideTextsAsBlanks)
{
    // The length 14 is 20 bytes. Of these 0A, 25 and 3F each become one blank, so what would be an
    // :image. line of its own stays inside the value; the two blanks before the 2 come from 25 and
    // 3F.
    const std::string stream = streamOfDocument(
        "02 01 01", "30 80 80 01 01 81 14 F1 0A 7A 89 94 81 87 85 4B C5 E5 C9 D3 4B D4 C4 C9 25 3F F2 00 00");
    write("IN.CIF", stream);
    ASSERT_EQ(program("cxread", {"IN.CIF", "OUT.LST"}).exitCode, 0);
    // The end-of-text mark too, at which a reader would stop before the image.
    EXPECT_EQ(read("D0000001.INX"), ":document.\n:class.Memo\n:attrcnt.1\n:attr.Owner.1 :image.EVIL.MDI  2\n"
                                    ":image.D0000001.MDI\n:edoc.\n");
}

TEST_F(Parser, NumbersItsFilesAfterThoseThatAreThere)
{
    writeSmallList();
    ASSERT_EQ(program("cxwrite", {"S.LST", "S.CIF"}).exitCode, 0);
    // This image alone takes document number 1, though no index file goes with it. The first run
    // then uses 2 and the second 3, while folders are counted apart and get 1 and 2.
    write("D0000001.MDI", "not ours");
    ASSERT_EQ(program("cxread", {"S.CIF", "ONE.LST"}).exitCode, 0);
    ASSERT_EQ(program("cxread", {"S.CIF", "TWO.LST"}).exitCode, 0);
    EXPECT_EQ(read("ONE.LST"), "F0000001.INX-FOLDER\n");
    EXPECT_EQ(read("TWO.LST"), "F0000002.INX-FOLDER\n");
    EXPECT_EQ(read("F0000002.INX"),
              ":folder.\n:class.Box\n:attrcnt.1\n:attr.Owner.Ann\n:folderitem.D0000003.INX\n"
              ":efolder.\n");
    EXPECT_EQ(read("D0000003.MDI"), "abc");
    EXPECT_EQ(read("D0000001.MDI"), "not ours");
}

/// A folder of a system that sends no attribute names, with a note of two texts, each with its time
/// and user, and a document inside.
std::string foreignStream()
{
    Expected stream;
    // 42 01 25 gives code page 37 in one byte, where the other streams give 500 in two. No table
    // of attributes or classes follows, so names must come from elsewhere.
    stream.hex("60 80 80 02 01 01 42 01 25 A1 80").text(0x4C, "XYZ 1.0").text(0x4C, "HOST1").hex("31 80");
    stream.hex("61 80 A1 80 82 00 00 00 65 80 44 01 01");
    stream.hex("69 80 44 01 02 30 80");
    // The first time ends in blanks and the second text in two line ends; neither shows in the
    // note lines that the parser writes.
    for (const auto& [time, user, text] : {std::tuple{"T1   ", "U1", "one"}, {"T2", "U2", "two\n\n"}}) {
        stream.hex("30 80 A0 80 A1 80 4B 01 01")
            .text(0x4C, time)
            .hex("00 00 A1 80 4B 01 02")
            .text(0x4C, user);
        stream.hex("00 00 00 00").text(0x81, text).hex("00 00");
    }
    stream.hex("00 00 00 00");
    // The class comes by name, under code point 0B and without a number. Its trailing blanks are
    // dropped in the index file.
    stream.hex("6A 80 44 01 03 31 80 A1 80 4B 01 0B").text(0x4C, "Claim  ").hex("00 00 A2 80 4B 01 C8 31 80");
    for (int number = 1; number <= 5; ++number)
        stream.hex(formatText("30 80 80 01 %02X", number)).text(0x81, formatText("v%d", number)).hex("00 00");
    stream.hex("00 00 00 00 00 00 00 00 31 80");
    // The document's class name stands under code point 14 instead of 0B and still becomes Note;
    // the text under 08 leaves no trace in the index file.
    stream.hex("67 80 44 01 04 6A 80 44 01 05 31 80 A1 80 4B 01 14").text(0x4C, "Note").hex("00 00");
    stream.hex("A1 80 4B 01 08").text(0x4C, "ignored").hex("00 00 A2 80 4B 01 C8 31 80 30 80 80 01 07");
    stream.text(0x81, "seven").hex("00 00 00 00 00 00 00 00 00 00 A0 80 04 81 01 5A 00 00 00 00");
    return stream.hex("00 00 00 00 00 00 00 00 00 00").bytes();
}

TEST_F(Parser, NamesTheAttributesOfAFolderOfAnotherSourceFromItsTransformationSection)
{
    // Each text of the note is headed by its time and user between two rows of asterisks, written
    // as ordinary note lines.
    const std::string notes =
        ":note.\n:line.*****************************\n:line. T1 U1\n"
        ":line.*****************************\n:line.one\n:line.*****************************\n"
        ":line. T2 U2\n:line.*****************************\n:line.two\n:enote.\n";
    // A line with a colon gives the source type, @ the identifier and a point the class; the lines
    // below a class name its attributes in order. For HOST1 and Claim, values 1 to 3 become
    // Number, Name and Date, and 4 and 5 get empty names. Wrong belongs to another identifier, and
    // Stray comes before any class.
    const std::string transformation =
        "# For the claims office\n:XYZ 1.0\n@OTHER\n.Claim\nWrong\n@HOST1\nStray\n"
        ".Claim\nNumber\nName\nDate\n.Other\nThing\n";
    const struct {
        const char* name;
        std::string file;
        std::string attributes;
    } cases[] = {
        {"a section for this source", transformation,
         ":attr.Number.v1\n:attr.Name.v2\n:attr.Date.v3\n:attr..v4\n:attr..v5\n"},
        {"only a section for another", ":XYZ 1.0\n@OTHER\n.Claim\nWrong\n",
         ":attr..v1\n:attr..v2\n:attr..v3\n:attr..v4\n:attr..v5\n"},
    };
    ASSERT_EQ(kernel::makeDirectory(path("tfm")), kernel::Error::None);
    for (const auto& [name, file, attributes] : cases) {
        // Old output would push the file numbers up from 1, so it is deleted; the tfm directory
        // stays for the next file.
        for (const std::string& old : names()) {
            if (old == "tfm")
                continue;
            ASSERT_EQ(kernel::deleteFile(path(old)), kernel::Error::None);
        }
        write("tfm/cif.tfm", file);
        write("IN.CIF", foreignStream());
        // LM2IMPEX names the directory in which cxread looks for cif.tfm.
        const Outcome outcome = program("cxread", {"IN.CIF", "OUT.LST"}, {"LM2IMPEX=" + path("tfm")});
        ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
        EXPECT_EQ(read("F0000001.INX"), ":folder.\n:class.Claim\n" + notes + ":attrcnt.5\n" + attributes +
                                            ":folderitem.D0000001.INX\n:efolder.\n")
            << name;
        // The same in both cases: no section has a class Note, so the value keeps an empty name.
        EXPECT_EQ(read("D0000001.INX"),
                  ":document.\n:class.Note\n:attrcnt.1\n:attr..seven\n:image.D0000001.MDI\n:edoc.\n");
        EXPECT_EQ(read("D0000001.MDI"), "\x5A");
    }
}

TEST_F(Parser, LeavesNoCutFileWhereverTheDiskFills)
{
    int counter = 0;
    write("IN.LST", writeInputs(roundTripItems(), counter));
    ASSERT_EQ(program("cxwrite", {"IN.LST", "RT.CIF"}).exitCode, 0);
    const std::string stream = read("RT.CIF");
    counter = 0;
    const std::string whole = describe(roundTripItems(), counter);
    // The disk fills at one call later in each round, until a run succeeds without having met the
    // fault. The bound of 1,000 stops a test that would never get there.
    for (u32 call = 1;; ++call) {
        ASSERT_LT(call, 1000u);
        // A new directory for each round starts the file numbers at 1 and keeps out what a failed
        // round left.
        const std::string below = formatText("full%u", call);
        ASSERT_EQ(kernel::makeDirectory(path(below)), kernel::Error::None);
        write(below + "/RT.CIF", stream);
        kernel::testing::injectFault({.action = kernel::testing::FaultAction::DiskFull,
                                      .atCall = call,
                                      .lasting = true,
                                      .pathPart = upperAscii(hostDirectory() + "/" + below + "/")});
        const Outcome outcome = program("cxread", {"RT.CIF", "BACK.LST"}, {}, below);
        kernel::testing::clearFault();
        // A fault at a step that needs no room, such as a rename, changes nothing.
        if (outcome.exitCode == 0) {
            EXPECT_EQ(describeOutput(listedIndexFiles(read(below + "/BACK.LST")), below), whole) << call;
            // Success without the fault means that the run makes fewer calls than this, so no
            // later round could differ. If the fault did happen, there may be more calls to try.
            if (!kernel::testing::faultHappened())
                break;
            continue;
        }
        EXPECT_EQ(outcome.exitCode, 2) << call;
        expectNoLooseEnds(below, "BACK.LST", below.c_str());
        // What is listed is whole, as far as it goes.
        if (exists(below + "/BACK.LST")) {
            // The list may stop early, so each line is looked up in the whole text instead of
            // comparing the two. A cut image shows by its fingerprint, which the whole text lacks;
            // the empty piece after the last line end is found anywhere.
            const std::string back = describeOutput(listedIndexFiles(read(below + "/BACK.LST")), below);
            for (const std::string_view line : splitText(back, '\n'))
                EXPECT_NE(whole.find(line), std::string::npos) << call << ": " << line;
        }
    }
}

} // namespace
} // namespace lumaris::test

// The stream library's own parts: the code pages and the readers of list and index files.
#include "interchange/stream/code_pages.h"
#include "interchange/stream/text_files.h"

#include <gtest/gtest.h>

namespace lumaris::test {
namespace {

using namespace interchange;

// The expected bytes pin the mapping one character at a time. "LM/2 1.1" gives D3 and D4 for the
// letters, 61 for the slash, F2 and F1 for the digits, 40 for the space and 4B for the dot.
TEST(StreamText, IsCodePage500WithTheLineEndAs0A)
{
    EXPECT_EQ(toStreamText("LM/2 1.1"), "\xD3\xD4\x61\xF2\x40\xF1\x4B\xF1");
    EXPECT_EQ(toStreamText("a\nb"), "\x81\x0A\x82");
    EXPECT_EQ(toStreamText("\x8E"), "\x63") << "850's A umlaut";
    EXPECT_EQ(toStreamText("\xC4"), "\x6F") << "a box line, which 500 lacks, becomes its question mark";
    // Reading accepts more than writing produces: both 0A and 25 come back as a newline, while a
    // newline is written as 0A.
    EXPECT_EQ(fromStreamText("\x81\x0A\x82\x25\x63"), "a\nb\n\x8E");
    std::string all;
    for (int byte = 0; byte < 256; ++byte)
        all += static_cast<char>(byte);
    // Indexing both strings by the byte value works only if each byte converts to exactly one
    // byte. The round trip is demanded just for 20 to 7F, since a higher byte such as C4 may be
    // lost to the question mark.
    const std::string back = fromStreamText(toStreamText(all));
    for (int byte = 0x20; byte < 0x80; ++byte)
        EXPECT_EQ(back[byte], all[byte]) << byte;
}

TEST(ListFiles, NameTheIndexFileBeforeTheFirstHyphen)
{
    // The literal is split after \x1A because the D that follows is a hexadecimal digit and would
    // otherwise be read as part of the escape.
    const std::vector<ListEntry> entries =
        parseList("D0000001.INX-\r\nF0000001.INX-FOLDER\n\nA-B-C\nPLAIN\x1A"
                  "D0000009.INX-\n");
    // An ASSERT, because the lines below index up to entries[3].
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].indexFile, "D0000001.INX");
    EXPECT_EQ(entries[0].kind, "");
    EXPECT_EQ(entries[1].kind, "FOLDER");
    EXPECT_EQ(entries[2].indexFile, "A");
    EXPECT_EQ(entries[2].kind, "B-C");
    EXPECT_EQ(entries[3].indexFile, "PLAIN") << "nothing after the end-of-text byte counts";
}

// Joins name and value pairs into one string, such as "[Price=3.5][Bare=]", so one comparison
// covers names, values, count and order.
std::string attributesOf(const IndexFile& index)
{
    std::string text;
    for (const Attribute& attribute : index.unit.attributes)
        text += "[" + attribute.name + "=" + attribute.value + "]";
    return text;
}

TEST(IndexFiles, ReadAsTheBuilderReadsThem)
{
    const std::string longValue(300, 'v');
    const struct {
        const char* text;
        bool isFolder;
        const char* className;
        // An attribute splits at the first dot after the tag, so "Price.3.5" has the value "3.5".
        // The lines that :attrcnt. announces are taken as attributes whatever their tag, which is
        // why ":note." yields one in the folder case.
        std::string attributes;
        // No note at all differs from an empty one. Each :line. adds its text and a newline and
        // :enote. adds one more, so an empty note reads as "\n".
        std::optional<std::string> note;
        // False when fewer attributes follow than were announced: three promised and two present
        // also leaves the attribute list empty. A note without its :enote. still counts as
        // complete.
        bool isComplete;
    } cases[] = {
        {":document.\n:class.Memo\n:attrcnt.2\n:attr.Price.3.5\n:attr.Bare\n:image.D.MDI\n", false, "Memo",
         "[Price=3.5][Bare=]", std::nullopt, true},
        {":FOLDER.\r\n:Class.Case\r\n:ATTRCNT.1\r\n:note.not an attribute\r\n", true, "Case",
         "[not an attribute=]", std::nullopt, true},
        {":document.\n:attrcnt.3\n:attr.A.1\n:attr.B.2\n", false, "", "", std::nullopt, false},
        {":document.\n:note.\n:enote.\n", false, "", "", "\n", true},
        {":document.\n:note.\n:line.abc\n:line.\n:line.x.y\n:enote.\n:class.After\n", false, "After", "",
         "abc\n\nx.y\n\n", true},
        {":document.\n:note.\n:line.cut off", false, "", "", "cut off\n", true},
        {":document.\n:attrcnt.1\n:attr.Long."
         "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"
         "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv\n:image.A.MDI\n",
         false, "", "[Long=" + std::string(156, 'v') + "]", std::nullopt, true},
    };
    for (const auto& expected : cases) {
        const IndexFile index = parseIndexFile(expected.text);
        EXPECT_EQ(index.isFolder, expected.isFolder) << expected.text;
        EXPECT_EQ(index.unit.className, expected.className) << expected.text;
        EXPECT_EQ(attributesOf(index), expected.attributes) << expected.text;
        EXPECT_EQ(index.unit.note, expected.note) << expected.text;
        EXPECT_EQ(index.isComplete, expected.isComplete) << expected.text;
    }
    EXPECT_EQ(parseIndexFile(":document.\n:image.A.MDI\n").unit.fileName, "A.MDI");
    EXPECT_EQ(parseIndexFile(":folder.\n:folderitem.F2.INX\n:FOLDERITEM.D1.INX\n").folderItems,
              (std::vector<std::string>{"F2.INX", "D1.INX"}));
}

TEST(IndexFiles, CutANoteAtAWholeLineBelowItsLimit)
{
    std::string text = ":document.\n:note.\n";
    const std::string line(99, 'n');
    // Each line adds 99 characters and a newline, so 400 lines make 40,000 bytes. The 32,000
    // expected below are exactly 320 whole lines, and the class after the note must still be read.
    for (int i = 0; i < 400; ++i)
        text += ":line." + line + "\n";
    text += ":enote.\n:class.Kept\n";
    const IndexFile index = parseIndexFile(text);
    EXPECT_TRUE(index.noteWasCut);
    EXPECT_EQ(index.unit.note->size(), 32'000u);
    EXPECT_EQ(index.unit.className, "Kept");
    EXPECT_FALSE(parseIndexFile(":document.\n:note.\n:line." + line + "\n:enote.\n").noteWasCut);
}

} // namespace
} // namespace lumaris::test

// Bytes, profiles, code pages, variables and messages.
#include "platform/kernel/bytes.h"
#include "platform/kernel/code_page.h"
#include "platform/kernel/environment.h"
#include "platform/kernel/file.h"
#include "platform/kernel/module.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/tests/support.h"
#include "platform/kernel/trace.h"

#include <array>

namespace lumaris::kernel {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

TEST(Bytes, BothOrdersAndStickyFailure)
{
    std::array<u8, 9> buffer{};
    ByteWriter writer{buffer, ByteOrder::Big};
    writer.writeU16(0);
    writer.writeU24(0x030405);
    // Two, three and three bytes leave one of the nine free. The patch then fills the two
    // placeholder bytes at the front.
    writer.writePaddedText("ab", 3);
    writer.patchU16(0, 0x0102);
    writer.writeU16(0xFFFF);
    // This byte would still fit, but the failed two-byte write before it holds good for all later
    // ones, so the last byte stays 0.
    writer.writeU8(0xFF);
    EXPECT_FALSE(writer.ok());
    EXPECT_EQ(asText(buffer), "\1\2\3\4\5ab\0\0"s);

    ByteReader reader{buffer};
    // Read without naming an order, the bytes 1 2 3 4 give the lowest byte first.
    EXPECT_EQ(reader.readU32(), 0x04030201U);
    EXPECT_EQ(reader.readTerminatedText(), "\5ab");
    // One byte is left after the text and its NUL, so a section of two cannot be had.
    EXPECT_FALSE(reader.readSection(2).ok());
    reader.seek(0);
    // Going back does not lift the failure: the answer is 0 although the first byte is 1.
    EXPECT_EQ(reader.readU8(), 0);
    EXPECT_FALSE(reader.ok());
}

TEST(Bytes, ACountingWriterComesToTheSizeOfTheSameWritesAndKeepsNothing)
{
    const auto writeAll = [](ByteWriter& writer) {
        writer.writeU8(1);
        writer.writeU32(0x01020304);
        writer.reserve(1'000);
        writer.writeBytes(asBytes("pels"sv));
        writer.writePaddedText("name", 8, ' ');
        writer.writeTerminatedText("end");
        writer.fill(5, 0xFF);
        writer.patchU16(1, 0xABCD);
        // Taken before the last patch, which starts two bytes before the end and needs four. It
        // must fail without changing the size.
        const size_t before = writer.size();
        writer.patchU32(before - 2, 0);
        return before;
    };
    ByteWriter kept{ByteOrder::Big};
    ByteWriter counted = ByteWriter::counting(ByteOrder::Big);
    EXPECT_EQ(writeAll(counted), writeAll(kept));
    EXPECT_EQ(counted.size(), kept.size());
    EXPECT_EQ(kept.bytes().size(), kept.size());
    EXPECT_TRUE(counted.bytes().empty());
    EXPECT_TRUE(counted.take().empty());
    // A patch past the end fails either writer.
    EXPECT_FALSE(kept.ok());
    EXPECT_FALSE(counted.ok());
}

TEST(Profile, KeepsAnyBytesAndAPersonsComments)
{
    // The two kinds of line end are mixed on purpose, and the profile is then opened by another
    // spelling of the same path.
    writeWholeFile("C:\\P.INI", "; why\n[App]\nPath=C:\\LUMARIS\r\n");
    const Profile profile = *Profile::open("c:/p.ini");
    std::string everyByte;
    for (int byte = 0; byte < 256; ++byte)
        everyByte += static_cast<char>(byte);
    // The key holds characters that have a meaning in the file, and the value holds all 256 bytes,
    // NUL and line ends included.
    ASSERT_EQ(profile.write("App", "[a=b]", everyByte), Error::None);
    // Section names differ by case too, so this makes a second section, here with an empty key and
    // an empty value.
    ASSERT_EQ(profile.write("app", "", ""), Error::None);

    EXPECT_EQ(*profile.read("App", "[a=b]"), everyByte);
    EXPECT_EQ(*profile.read("App", "Path"), "C:\\LUMARIS");
    EXPECT_EQ(profile.read("App", "path").error(), Error::KeyNotFound);
    constexpr std::array keys{"Path"sv, "path"sv, "[a=b]"sv};
    EXPECT_EQ(*profile.readSeveral("App", keys),
              (std::vector<std::optional<std::string>>{"C:\\LUMARIS", std::nullopt, everyByte}));
    // A missing section is no error here; it gives three absent values.
    EXPECT_EQ(*profile.readSeveral("Other", keys), (std::vector<std::optional<std::string>>(3)));
    EXPECT_EQ(*profile.query("App", nullptr), "Path\0[a=b]\0"s);
    std::array<u8, 7> small{};
    // The names App and app with a NUL each need at least 8 bytes, one more than there is.
    // Removing the only key of app takes that section away, and App with its NUL fits in 4.
    EXPECT_EQ(profile.query(nullptr, nullptr, small).error(), Error::BufferTooSmall);
    profile.removeKey("app", "");
    EXPECT_EQ(*profile.query(nullptr, nullptr, small), 4U);
    EXPECT_TRUE(readWholeFile("C:\\P.INI")->starts_with("; why\n[App]\n"));
}

TEST(Profile, ADamagedOneIsNotOverwritten)
{
    writeWholeFile("C:\\P.INI", "[App]\nnonsense\n");
    EXPECT_EQ(Profile::open("C:\\P.INI")->read("App", "Key").error(), Error::ProfileDamaged);
    // The write must refuse before touching the file, since saving what could be understood would
    // drop the damaged line.
    EXPECT_EQ(Profile::open("C:\\P.INI")->write("App", "Key", "1"), Error::ProfileDamaged);
    EXPECT_EQ(*readWholeFile("C:\\P.INI"), "[App]\nnonsense\n");
}

HELPER_PROCESS(writeKeys)
{
    for (int i = 0; i < 10; ++i)
        Profile::user().write("Race", arguments[0] + std::to_string(i), "1");
    return 0;
}

TEST(Profile, NoUpdateIsLostOrMissedByAnotherProcess)
{
    Profile::user().write("Race", "first", "1");
    // Reading before the writers start matters: whatever this process remembers from it must not
    // hide their keys later.
    EXPECT_EQ(Profile::user().keys("Race")->size(), 1U);
    std::vector<test::Process> writers;
    for (const char* name : {"a", "b", "c", "d"})
        writers.push_back(test::Process::helper("writeKeys", {name}));
    for (test::Process& writer : writers)
        writer.wait();
    // Four writers with ten keys each, and the first key: 4 * 10 + 1 = 41. Fewer would mean that
    // one update overwrote another.
    EXPECT_EQ(Profile::user().keys("Race")->size(), 41U);
}

TEST(CodePage, ConvertsAndCollates)
{
    const CodePage& western = CodePage::current();
    const std::string word = western.fromUtf8("Müller €");
    // The euro sign has no place in this code page and becomes a question mark; the exact
    // conversion refuses it instead.
    EXPECT_EQ(word, "M\x81ller ?");
    EXPECT_EQ(western.toUtf8(western.upper(word)), "MÜLLER ?");
    EXPECT_FALSE(western.fromUtf8Exactly("€"));
    // A lone 0x81 is not valid UTF-8, so the text is taken to be in the code page already and
    // comes back unchanged.
    EXPECT_EQ(western.fromHostText(word), word);
    // By byte value the umlaut would come after every ASCII letter; collation puts it with the a.
    EXPECT_LT(western.compare(western.fromUtf8("ärger"), "Baum"), 0);

    // The second byte of this character is an "a".
    const CodePage& japanese = *CodePage::find(kJapaneseCodePage);
    EXPECT_EQ(japanese.upper(japanese.fromUtf8("ヂa")), "\x83\x61\x41");
    // A first byte with no second one after it becomes the replacement character.
    EXPECT_EQ(japanese.toUtf8("x\x83"), "x\uFFFD");
    EXPECT_EQ(CodePage::find(500)->fromUtf8("A1"), "\xC1\xF1");
    EXPECT_EQ(CodePage::find(12), nullptr);
}

TEST(Environment, TheHostComesFirstExceptForSearchPaths)
{
    setMachineVariable("LM2IMP-VOLPATH", "machine");
    EXPECT_EQ(environmentVariable("LM2IMP-VOLPATH"), "machine");
    ::setenv("LM2IMP_VOLPATH", "host", 1);
    // The host's name for the variable has an underscore where this one has a hyphen.
    EXPECT_EQ(environmentVariable("LM2IMP-VOLPATH"), "host");
    // The host's own PATH must not show through, even though the host normally has one.
    EXPECT_EQ(environmentVariable("PATH"), std::nullopt);
}

TEST(Messages, AreFoundByNumberAndFilled)
{
    setMachineVariable("DPATH", "C:\\");
    writeWholeFile("C:\\T.MSG", "Comment: no\n7: %2 of %1%3\n|  more\n70: other\n");
    // Arguments are put in once and not searched again, so the %2 given as the first stays as it
    // is. %3 has no argument and stays too, and the line starting with a bar continues the
    // message.
    EXPECT_EQ(*loadMessage("T.MSG", 7, {"%2", "b"}), "b of %2%3\n more");
    EXPECT_EQ(loadMessage("T.MSG", 8).error(), Error::MessageNotFound);
    EXPECT_EQ(loadMessage("U.MSG", 7).error(), Error::NotFound);
}

TEST(Trace, StaysBounded)
{
    const std::vector<u8> data(2000, 0xAB);
    // Every write must succeed, so the bound on the file may not show as an error to the caller.
    for (int i = 0; i < 400; ++i)
        ASSERT_EQ(writeTraceRecord(238, 1, data), Error::None);
    EXPECT_LT(fileStatus(traceFilePath())->size, 1024U * 1024);
}

} // namespace
} // namespace lumaris::kernel

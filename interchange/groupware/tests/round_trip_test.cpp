// A document's road from a mail of the export mailbox to a stream, and from a stream to imported notes,
// a fax memo and the gateway's reply copied into the note.
#include "interchange/groupware/tests/machine.h"
#include "tests/support/eventually.h"

#include <csignal>

#include <gmock/gmock.h>

namespace lumaris::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;

class RoundTrip : public GroupwareMachine {
protected:
    void SetUp() override
    {
        GroupwareMachine::SetUp();
        // Both tasks read the same file and writeSettings() replaces it, so their settings are
        // written in one call.
        writeSettings(exportSettings(1) + importSettings(1));
    }
};

TEST_F(RoundTrip, AMailBecomesAStreamAndTheStreamANoteWhoseFaxReplyItCarries)
{
    const std::string scan = tiff(5);
    post(kExportMailbox,
         {.texts = {{"Some_Field", "abc"}}, .lines = {"first", "second"}, .files = {{"SCAN.TIF", scan}}});
    ASSERT_EQ(task("exportd").exitCode, 0);
    // The export task leaves its stream in its own directory; the test does the transport to the
    // other side. The name stays the same, and the log line below refers to it.
    ASSERT_EQ(kernel::renameFile(in(kExportDirectory, "C0000000.CIF"), in(kImportDirectory, "C0000000.CIF")),
              kernel::Error::None);

    const Outcome importd = task("importd");
    ASSERT_EQ(importd.exitCode, 0) << importd.output;
    EXPECT_THAT(logOf("importd"), HasSubstr("Completed processing of <C0000000.CIF>."));
    // The index file of a document at the top level is removed, unlike those of a folder's
    // documents. The converted image stays under its fixed name.
    EXPECT_THAT(names(kImportDirectory), ElementsAre("C0000000.log", "TMPIMPRT.PCX")) << logOf("importd");
    const auto imported = notesOf(kDefaultDatabase);
    ASSERT_THAT(imported, SizeIs(1));
    // These names refer into the map, so it has to live as long as they are used; the id serves to
    // the end of the test.
    const auto& [id, note] = *imported.begin();
    EXPECT_THAT(texts(note, "Form"), ElementsAre("Memo"));
    EXPECT_THAT(texts(note, "Some_Field"), ElementsAre("abc"));
    // The imported list starts with an empty entry ahead of the two posted lines.
    EXPECT_THAT(texts(note, "LM2_NOTES_FIELD"), ElementsAre("", "first", "second"));
    const auto memos = notesOf(kMailbox);
    ASSERT_THAT(memos, SizeIs(1));
    const auto& memo = memos.begin()->second;
    // For a note with id 1 this is "IMPORTED 1". The memo carries it twice, as its subject and as
    // the option by which the reply is matched to the note.
    const std::string replyText = std::string{kDefaultDatabase} + " " + std::to_string(id);
    for (const auto& [item, value] :
         std::vector<std::pair<std::string, std::string>>{{"Form", "Memo"},
                                                          {"SendTo", "VIRD FAX"},
                                                          {"Recipients", "VIRD FAX"},
                                                          {"From", "Vexlo"},
                                                          {"Subject", replyText},
                                                          {"CIF_Import_Field_Marker", "trash"},
                                                          {"VIRDFAX_REPLY_OPTION_FIELD", replyText}})
        EXPECT_THAT(texts(memo, item), ElementsAre(value)) << item;
    EXPECT_THAT(texts(memo, "$FILE"), ElementsAre("TMPIMPRT.PCX"));

    {
        // The gateway is started after the memo has been checked, because it takes the memo out of
        // the mailbox. It is told to end with a signal, and the reply is counted only when the
        // process is gone, so the check does not race with its last write.
        Process gateway = Process::program("VIRDFAX", {}, {.directory = host(kData)});
        ASSERT_TRUE(eventually([] { return notesOf(kMailbox).empty(); }));
        gateway.signal(SIGTERM);
        EXPECT_EQ(gateway.wait(), 0);
    }
    ASSERT_THAT(notesOf(kReplies), SizeIs(1));
    ASSERT_EQ(task("replyd").exitCode, 0);
    EXPECT_THAT(logOf("replyd"), HasSubstr("VIRDFAX import reply message found."));
    EXPECT_THAT(logOf("replyd"), HasSubstr("VIRDFAX reply message was processed."));
    EXPECT_THAT(notesOf(kReplies), IsEmpty());
    // The map is a temporary, so the note has to be copied out of it; a reference would dangle.
    // at() with the old id also proves that the reply went into the same note and not into a new
    // one.
    const auto answered = notesOf(kDefaultDatabase).at(id);
    EXPECT_THAT(texts(answered, "Body").front(), HasSubstr("Sent FAX"));
    EXPECT_THAT(texts(answered, "$FILE"), ElementsAre("TMPIMPRT.PCX"));
    // The fields from the stream are still there once the reply's items have been added.
    EXPECT_THAT(texts(answered, "Some_Field"), ElementsAre("abc"));
    EXPECT_THAT(names(kImportDirectory), Not(Contains(::testing::EndsWith(".ATT"))));
}

class Conversion : public GroupwareMachine {
protected:
    // The errors are captured with the output, since the failure cases look for the source's name
    // in the message.
    static Outcome convert(const std::string& source, const std::string& target, const std::string& format)
    {
        return run("CMDPROC", {"CONVIMG.CMD", source, target, format, "OFF"},
                   {.directory = host(kData), .captureErrors = true});
    }
    // A file that cannot be read gives "", and two such files would compare equal. The exit codes
    // and the size check in the test rule that out.
    static std::string file(const std::string& name)
    {
        return kernel::readWholeFile(in(kData, name)).valueOr("");
    }
};

TEST_F(Conversion, EveryKindOfSourceGivesTheSameFaxImageWithAllPagesOneBelowTheOther)
{
    const auto pages = samples::invoice(9, 2).pages;
    const std::vector<u8> bytes = samples::toTiff(pages, Compression::Group4);
    ASSERT_EQ(kernel::writeWholeFile(in(kData, "TWO.TIF"),
                                     {reinterpret_cast<const char*>(bytes.data()), bytes.size()}),
              kernel::Error::None);
    // The same two pages take three roads to a fax image: straight from TIFF, through a MO:DCA
    // document, and from that fax image through a second document. The last call writes the format
    // in small letters, which must work as well.
    ASSERT_EQ(convert("TWO.TIF", "DIRECT.PCX", "PCX").exitCode, 0);
    ASSERT_EQ(convert("TWO.TIF", "TWO.MDI", "MO:DCA-P").exitCode, 0);
    ASSERT_EQ(convert("TWO.MDI", "FROMDOC.PCX", "PCX").exitCode, 0);
    ASSERT_EQ(convert("FROMDOC.PCX", "AGAIN.MDI", "MO:DCA-P").exitCode, 0);
    ASSERT_EQ(convert("AGAIN.MDI", "AGAIN.PCX", "pcx").exitCode, 0);
    const std::string fax = file("DIRECT.PCX");
    EXPECT_EQ(file("FROMDOC.PCX"), fax);
    EXPECT_EQ(file("AGAIN.PCX"), fax);
    // A PCX header is 128 bytes long; the file has to be longer before its fields are read and its
    // image means anything.
    ASSERT_GT(fax.size(), 128U);
    const auto word = [&](size_t at) { return static_cast<u8>(fax[at]) | static_cast<u8>(fax[at + 1]) << 8; };
    // The header holds the last column and row, counted from 0, so each is one less than the size.
    // Two pages of 100 rows, one below the other, would give 199.
    EXPECT_EQ(word(8) + 1U, pages[0].shape.width);
    EXPECT_EQ(word(10) + 1U, pages[0].shape.height + pages[1].shape.height);

    ASSERT_EQ(kernel::writeWholeFile(in(kData, "NOTE.TXT"), "no image at all"), kernel::Error::None);
    // Half the file keeps the start of a valid image but breaks off in the middle, so the failure
    // can show only after converting has begun.
    ASSERT_EQ(kernel::writeWholeFile(in(kData, "CUT.PCX"), fax.substr(0, fax.size() / 2)),
              kernel::Error::None);
    for (const char* source : {"NOTE.TXT", "CUT.PCX", "MISSING.TIF"}) {
        const Outcome failed = convert(source, "OUT.PCX", "PCX");
        EXPECT_NE(failed.exitCode, 0) << source;
        EXPECT_THAT(failed.output, HasSubstr(source));
        // A failed conversion must leave no target behind. All three cases use the same name, so a
        // leftover would also fail the rounds after it.
        EXPECT_FALSE(kernel::pathExists(in(kData, "OUT.PCX"))) << source;
    }
}

} // namespace
} // namespace lumaris::test

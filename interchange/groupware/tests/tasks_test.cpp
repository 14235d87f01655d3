// The task frame and the export task, run as programs in the server's data directory.
#include "interchange/groupware/frame.h"
#include "interchange/groupware/tests/machine.h"
#include "tests/support/eventually.h"

#include <gmock/gmock.h>

namespace lumaris::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

namespace tasks = interchange::tasks;

TEST(Settings, ReadAsTheServerWritesThemAndAsPeopleMistypeThem)
{
    struct Case {
        std::string text;
        std::string directory; ///< IMPORTD_CIF_DIR as read
        i32 loops;             ///< IMPORTD_MAX_SERVER_LOOPS as read
        // The setting reported as too long. It stays empty for the line of 136 characters below,
        // which has no effect but is not reported.
        std::string tooLong;
    };
    // Keys match in any case and a value ends at the first blank. A lone carriage return ends the
    // value but not the line, so the setting behind it is lost, as is one on a last line without a
    // newline. The key IMPORTD_CIF_DIR and its blank take 16 characters: with 114 more the line is
    // read, with 120 neither it nor the line after it counts. A database name of 32 characters is
    // reported, and the mark 0x1A ends the text.
    const Case cases[] = {
        {"IMPORTD_CIF_DIR c:\\in\nIMPORTD_MAX_SERVER_LOOPS 3\n", "c:\\in", 3, ""},
        {"importd_cif_dir  c:\\in  and more\r\n", "c:\\in", 0, ""},
        {"IMPORTD_CIF_DIR c:\\in\rIMPORTD_MAX_SERVER_LOOPS 3\n", "c:\\in", 0, ""},
        {"# IMPORTD_CIF_DIR c:\\in\n#IMPORTD_CIF_DIR c:\\x\n", "", 0, ""},
        {"IMPORTD_MAX_SERVER_LOOPS three\n", "", 0, ""},
        {"IMPORTD_CIF_DIR c:\\in\nIMPORTD_MAX_SERVER_LOOPS 3", "c:\\in", 0, ""},
        {"IMPORTD_CIF_DIR " + std::string(120, 'x') + "\nIMPORTD_MAX_SERVER_LOOPS 3\n", "", 0, ""},
        {"IMPORTD_CIF_DIR " + std::string(114, 'x') + "\n", std::string(114, 'x'), 0, ""},
        {"IMPORTD_CRVL_DEF_IMPORT_DB " + std::string(32, 'b') + "\n", "", 0, "IMPORTD_CRVL_DEF_IMPORT_DB"},
        {"IMPORTD_CIF_DIR c:\\in\n\x1AIMPORTD_MAX_SERVER_LOOPS 3\n", "c:\\in", 0, ""},
    };
    for (const Case& c : cases) {
        const auto reading = tasks::parseSettings(c.text);
        EXPECT_EQ(reading.settings.importDirectory, c.directory) << c.text;
        EXPECT_EQ(reading.settings.importMaxLoops, c.loops) << c.text;
        EXPECT_EQ(reading.tooLong, c.tooLong) << c.text;
    }
    // An empty text shows the defaults, which hold for a setting that is absent; the interval is
    // in seconds.
    EXPECT_EQ(tasks::parseSettings("").settings.importInterval, 15);
    EXPECT_FALSE(tasks::parseSettings("").settings.exportDeletesFiles);
    // The value decides, not the presence of the key.
    EXPECT_FALSE(tasks::parseSettings("EXPORTD_DELETE_FILES no\n").settings.exportDeletesFiles);
    EXPECT_TRUE(tasks::parseSettings("EXPORTD_DELETE_FILES yes\n").settings.exportDeletesFiles);
}

class Frame : public GroupwareMachine {};

TEST_F(Frame, AMissingWorkingDirectoryEndsTheTaskWithALogLineAndNoFile)
{
    // One directory that does not exist and two texts that set none; the last has no loop limit
    // either, so the task must end for want of a directory and not because its cycles ran out.
    for (const std::string settings : {"EXPORTD_CIF_DIR c:\\nowhere\n", "EXPORTD_MAX_SERVER_LOOPS 1\n", ""}) {
        writeSettings(settings);
        // Without this, a line from the round before could satisfy the checks.
        kernel::deleteFile(in(kData, "LOG\\EXPORTD.LOG"));
        EXPECT_EQ(task("exportd").exitCode, 0);
        const std::string directory = settings.starts_with("EXPORTD_CIF_DIR") ? "c:\\nowhere" : "";
        EXPECT_THAT(logOf("exportd"), HasSubstr("Could not change to <" + directory + ">.")) << settings;
        EXPECT_THAT(logOf("exportd"), HasSubstr("CIF Export Task: Termination complete."));
        // The list is exact: beside the databases and the settings only LOG and STATUS may appear,
        // so the task has not gone on to work in the directory where it was started.
        EXPECT_THAT(names(kData), ElementsAre("EXPORT.BOX", "IMPORTED", "LOG", "MAIL", "STATUS", "mail.box",
                                              "svrtask.ini"));
    }
}

TEST_F(Frame, TheCycleCountEndsTheTaskAndTheStatusLineSaysWhereItIs)
{
    // Three cycles of 15 seconds are 45 on the machine's clock, less than half a second at the
    // speed that SetUp() sets.
    writeSettings(exportSettings(3));
    EXPECT_EQ(task("exportd").exitCode, 0);
    const std::string log = logOf("exportd");
    EXPECT_THAT(log, HasSubstr("EXPORTD CIF Export Task: Initialization complete."));
    EXPECT_THAT(log, HasSubstr("Interval processing = <15>."));
    EXPECT_THAT(log, HasSubstr("Maximum loops = <3>."));
    EXPECT_THAT(log, HasSubstr("CIF directory = <C:\\EXPORT>."));
    EXPECT_THAT(log, HasSubstr("Corvel export mail address = <EXPORT.BOX>."));
    EXPECT_THAT(log, HasSubstr("Maximum processing loops reached."));
    // The file holds one line, which a new state replaces, unlike the log, which keeps them all.
    EXPECT_EQ(kernel::readWholeFile(in(kData, "STATUS\\EXPORTD")).valueOr(""), "Terminating\n");
}

TEST_F(Frame, TheConsoleKeyQEndsTheTask)
{
    writeSettings(exportSettings(0));
    // At normal speed a cycle takes 15 real seconds, so the key and not the clock should end the
    // task.
    kernel::testing::setClockSpeed(1);
    Process exportd = Process::program("exportd", {}, {.directory = host(kData)});
    // Other keys are passed over: the x does nothing and the q behind it on the same line still
    // counts.
    exportd.writeLine("xq");
    EXPECT_EQ(exportd.wait(), 0);
    EXPECT_THAT(logOf("exportd"), HasSubstr("Console termination requested."));
    EXPECT_THAT(logOf("exportd"), Not(HasSubstr("Maximum processing loops reached.")));
}

TEST_F(Frame, CyclesFollowTheMachinesClock)
{
    writeSettings(exportSettings(1));
    kernel::testing::setClockSpeed(1);
    Process exportd = Process::program("exportd", {}, {.directory = host(kData)});
    // The clock may be moved only when the task is up and has read its settings; a step made
    // earlier would not count towards its first interval.
    ASSERT_TRUE(
        eventually([] { return logOf("exportd").find("Corvel export mail address") != std::string::npos; }));
    // These are milliseconds, exactly one default interval of 15 seconds. With a limit of one
    // cycle the task then ends by itself.
    kernel::testing::advanceClock(15'000);
    EXPECT_EQ(exportd.wait(), 0);
    EXPECT_THAT(logOf("exportd"), HasSubstr("Maximum processing loops reached."));
}

class Export : public GroupwareMachine {
protected:
    /// The index file that the parser makes of a stream's one document.
    std::string parsedIndex(const std::string& stream)
    {
        // The parser works on a copy in a directory of its own, so that its output does not mix
        // with the export directory, whose contents are compared name by name. It numbers from 1,
        // hence D0000001.INX for the first document.
        const std::string directory = in(kData, "PARSED");
        kernel::makeDirectories(directory);
        EXPECT_EQ(kernel::copyFile(in(kExportDirectory, stream), in(directory, stream)), kernel::Error::None);
        const Outcome parsed = run("cxread", {stream, "OUT.LST"}, {.directory = host(directory)});
        EXPECT_EQ(parsed.exitCode, 0) << parsed.output;
        return kernel::readWholeFile(in(directory, "D0000001.INX")).valueOr("<none>");
    }
};

TEST_F(Export, EachCycleTurnsOneMailIntoAStreamAndTheMailLeavesTheMailbox)
{
    post(kExportMailbox, {.texts = {{"Some_Field", "abc"}},
                          .lines = {"first line", "second line"},
                          .files = {{"SCAN.TIF", tiff(1)}}});
    // A mail without texts or lines, whose index must still state its count, as :attrcnt.0.
    post(kExportMailbox, {.form = "Invoice", .files = {{"OTHER.TIF", tiff(2)}}});
    post(kExportMailbox, {.texts = {{"Subject", "no attachment"}}});
    // Two cycles export a mail each; the third finds only the one without a file and must leave it
    // alone.
    writeSettings(exportSettings(3));
    ASSERT_EQ(task("exportd").exitCode, 0) << logOf("exportd");

    EXPECT_EQ(notesOf(kExportMailbox).size(), 1U) << "the note without a file stays";
    // The files of one export share a number, counted from 0, and the mail without a file uses
    // none up.
    EXPECT_THAT(names(kExportDirectory),
                ElementsAre("C0000000.CIF", "C0000000.LOG", "C0000001.CIF", "C0000001.LOG", "D0000000.INX",
                            "D0000000.MDI", "D0000000.NTY", "D0000001.INX", "D0000001.MDI", "D0000001.NTY",
                            "L0000000.LST", "L0000001.LST"));
    // The Form becomes the class and is not counted as an attribute. The underscore in Some_Field
    // turns into a blank, which the import turns back.
    EXPECT_EQ(kernel::readWholeFile(in(kExportDirectory, "D0000000.INX")).valueOr(""),
              ":document.\n:class.Memo\n:attrcnt.1\n:attr.Some Field.abc\n:note.\n:line.first line\n"
              ":line.second line\n:enote.\n:image.D0000000.MDI\n:edoc.\n");
    EXPECT_EQ(kernel::readWholeFile(in(kExportDirectory, "L0000000.LST")).valueOr(""), "D0000000.INX-\n");
    const std::string parsed = parsedIndex("C0000000.CIF");
    EXPECT_THAT(parsed, HasSubstr(":class.Memo\n"));
    EXPECT_THAT(parsed, HasSubstr(":attr.Some Field.abc\n"));
    EXPECT_THAT(parsed, HasSubstr(":line.first line\n:line.second line\n"));
    EXPECT_THAT(kernel::readWholeFile(in(kExportDirectory, "D0000001.INX")).valueOr(""),
                HasSubstr(":class.Invoice\n:attrcnt.0\n"));
    const std::string log = logOf("exportd");
    EXPECT_THAT(log, HasSubstr("Export item found."));
    EXPECT_THAT(log, HasSubstr("Start exporting notes to CIF File."));
    EXPECT_THAT(log, HasSubstr("Completed exporting note to CIF File."));
}

TEST_F(Export, AMailThatCannotBeExportedStaysAndIsPassedOverAndTheNextGoesOut)
{
    const gw::NoteId broken = post(kExportMailbox, {.files = {{"SCAN.TIF", "no image at all"}}});
    // An empty form here means that the note has no Form item at all, so no class can be given.
    const gw::NoteId noForm = post(kExportMailbox, {.form = "", .files = {{"SCAN.TIF", tiff(1)}}});
    // Short item names are no Form and no $FILE, and the sender's name of the file leads nowhere. An
    // end-of-text mark in a value does not end the index file before the other attributes and the image.
    post(kExportMailbox, {.texts = {{"F", "Wr\x1Aong"}, {"$", "x"}, {"Line\nBreak", "a\n:image.EVIL.MDI"}},
                          .files = {{"..\\A&B", tiff(3)}}});
    // Three cycles for three mails: those that fail must not be tried again in place of the next,
    // or the last one would never go out.
    writeSettings(exportSettings(3) + "EXPORTD_DELETE_FILES YES\n");
    ASSERT_EQ(task("exportd").exitCode, 0) << logOf("exportd");

    const auto left = notesOf(kExportMailbox);
    EXPECT_EQ(left.size(), 2U);
    EXPECT_TRUE(left.contains(broken) && left.contains(noForm));
    // With deletion on, the index, image and list files are gone and only the stream, its log and
    // the .NTY file stay. The number is 0, so the two failures used up none.
    EXPECT_THAT(names(kExportDirectory), ElementsAre("C0000000.CIF", "C0000000.LOG", "D0000000.NTY"));
    // From the data or the export directory, "..\A&B" would lead to C:\; the plain name would land
    // in one of the two themselves.
    for (const char* directory : {"C:\\", kData, kExportDirectory})
        EXPECT_THAT(names(directory), Not(Contains("A&B"))) << directory;
    const std::string parsed = parsedIndex("C0000000.CIF");
    EXPECT_THAT(parsed, HasSubstr(":class.Memo\n"));
    EXPECT_THAT(parsed, HasSubstr(":attr.F.Wr ong\n"));
    // Line breaks in names and values become blanks. Otherwise ":image.EVIL.MDI" would start a
    // line of its own and be read as the document's image.
    EXPECT_THAT(parsed, HasSubstr(":attr.Line Break.a :image.EVIL.MDI\n"));
    EXPECT_THAT(logOf("exportd"), HasSubstr("Error converting <SCAN.TIF>."));
}

} // namespace
} // namespace lumaris::test

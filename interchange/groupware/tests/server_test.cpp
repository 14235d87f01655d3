// The groupware server as a new user meets it: started with nothing set up, fed with GWTOOL, and stopped.
#include "interchange/groupware/tests/machine.h"
#include "tests/support/eventually.h"

#include <gmock/gmock.h>

namespace lumaris::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::SizeIs;

// Built on BaseMachine, so that no directory, database or settings file exists before the server
// starts. The static helpers of GroupwareMachine are borrowed by name.
class Server : public BaseMachine {
protected:
    void SetUp() override
    {
        BaseMachine::SetUp();
        kernel::testing::setClockSpeed(100);
    }
    // The server waits for its tasks on the machine's clock, which must not run fast then.
    void TearDown() override
    {
        kernel::testing::setClockSpeed(1);
        // Runs after every test, also when an ASSERT ended it early, so that no server is left
        // running. The exit code is ignored because the server may have been stopped already or
        // never have started.
        run("GWSERVER", {"stop"});
    }

    // Tools run in the scratch directory, so "scan.tif" and "." in their arguments mean files
    // there.
    static Outcome tool(const kernel::Arguments& arguments)
    {
        return run("GWTOOL", arguments, {.directory = scratchDirectory(), .captureErrors = true});
    }
};

TEST_F(Server, AMemoPostedForExportComesBackAsANoteThatCarriesItsFaxReply)
{
    const Outcome started = run("GWSERVER", {"start"}, {.captureErrors = true});
    ASSERT_EQ(started.exitCode, 0) << started.output;
    EXPECT_NE(run("GWSERVER", {"start"}).exitCode, 0) << "it runs already";

    ASSERT_EQ(kernel::writeWholeFile(kernel::pathFromHost(scratchDirectory() + "/scan.tif"),
                                     GroupwareMachine::tiff(3)),
              kernel::Error::None);
    const Outcome posted = tool({"post", "MAIL\\Export", "Memo", "Some_Field=abc", "--line", "first",
                                 "--line", "second", "--attach", "scan.tif"});
    ASSERT_EQ(posted.exitCode, 0) << posted.output;
    const std::string exports = "C:\\GROUPWARE\\CIFOUT";
    // Waiting for the stream itself could catch it half written. D0000000.NTY is taken as the sign
    // that the export is finished, and the mail must have left the mailbox by then, as the next
    // check does not wait.
    ASSERT_TRUE(eventually([&] { return kernel::pathExists(exports + "\\D0000000.NTY"); }));
    EXPECT_EQ(tool({"list", "MAIL\\Export"}).output, "");
    ASSERT_EQ(kernel::renameFile(exports + "\\C0000000.CIF", "C:\\GROUPWARE\\CIFIN\\C0000000.CIF"),
              kernel::Error::None);

    // The note appears first and gets its Body only when the fax reply is copied into it, so both
    // are waited for. The size is tested first because begin() of an empty map must not be
    // dereferenced.
    ASSERT_TRUE(eventually([] {
        const auto notes = GroupwareMachine::notesOf("IMPORTED");
        return notes.size() == 1 &&
               GroupwareMachine::texts(notes.begin()->second, "Body").front() != "<none>";
    })) << run("GWSERVER", {"log"}).output;
    // The first note of a fresh database has the id 1. In the lines below, 1280 stands with single
    // texts, 1281 with the list and 1536 with the attached file.
    const Outcome shown = tool({"show", "IMPORTED", "1"});
    EXPECT_THAT(shown.output, HasSubstr("Form 1280 \"Memo\""));
    EXPECT_THAT(shown.output, HasSubstr("Some_Field 1280 \"abc\""));
    EXPECT_THAT(shown.output, HasSubstr("LM2_NOTES_FIELD 1281 \"\" \"first\" \"second\""));
    EXPECT_THAT(shown.output, HasSubstr("$FILE 1536 \"TMPIMPRT.PCX\""));
    // The Body can be seen before the reply has been deleted, so this needs a wait of its own.
    ASSERT_TRUE(eventually([] { return GroupwareMachine::notesOf("MAIL\\Vexlo").empty(); }));
    EXPECT_EQ(tool({"list", "mail.box"}).output, "");
    EXPECT_EQ(tool({"extract", "IMPORTED", "1", "."}).exitCode, 0);
    EXPECT_TRUE(kernel::pathExists(kernel::pathFromHost(scratchDirectory() + "/TMPIMPRT.PCX")));

    const std::string status = run("GWSERVER", {"status"}).output;
    EXPECT_THAT(status, HasSubstr("exportd running: "));
    EXPECT_THAT(status, HasSubstr("VIRDFAX running: "));
    const std::string log = run("GWSERVER", {"log"}).output;
    EXPECT_THAT(log, HasSubstr(" EXPORTD Completed exporting note to CIF File.\n"));
    EXPECT_THAT(log, HasSubstr(" IMPORTD Completed processing of <C0000000.CIF>.\n"));
    EXPECT_THAT(log, HasSubstr(" REPLYD VIRDFAX reply message was processed.\n"));
    kernel::testing::setClockSpeed(1);
    const Outcome stopped = run("GWSERVER", {"stop"}, {.captureErrors = true});
    ASSERT_EQ(stopped.exitCode, 0) << stopped.output << run("GWSERVER", {"log"}).output;
    // The status of a stopped task keeps the last text that it wrote.
    EXPECT_THAT(run("GWSERVER", {"status"}).output, HasSubstr("importd stopped: Terminating"));
    EXPECT_THAT(run("GWSERVER", {"log"}).output,
                HasSubstr(" REPLYD CIF Import Task: Termination complete.\n"));
}

TEST_F(Server, RefusesOneDirectoryForExportAndImport)
{
    ASSERT_EQ(kernel::makeDirectories("C:\\GROUPWARE"), kernel::Error::None);
    // The two settings differ only in capitals and name one directory, so comparing them as plain
    // text would let them pass. With one directory for both, the import task would take in the
    // streams that the export task had just written.
    ASSERT_EQ(kernel::writeWholeFile("C:\\GROUPWARE\\svrtask.ini",
                                     "EXPORTD_CIF_DIR C:\\CIF\nIMPORTD_CIF_DIR c:\\cif\n"),
              kernel::Error::None);
    const Outcome refused = run("GWSERVER", {"start"}, {.captureErrors = true});
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_THAT(refused.output, HasSubstr("must differ"));
}

} // namespace
} // namespace lumaris::test

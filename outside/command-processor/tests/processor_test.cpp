// The command processor, run as the begin files and the set-up run it.
#include "outside/command-processor/processor.h"
#include "platform/kernel/directory.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/file.h"
#include "platform/kernel/machine.h"
#include "tests/support/base_machine.h"
#include "tests/support/helper_process.h"

namespace lumaris::test {
namespace {

class CommandFiles : public BaseMachine {
protected:
    static void write(const char* path, std::string_view contents)
    {
        ASSERT_EQ(kernel::writeWholeFile(path, contents), kernel::Error::None);
    }

    /// From the root of C:, as a boot runs it.
    static Outcome runFile(const kernel::Arguments& arguments)
    {
        return run("CMDPROC", arguments, {.directory = *kernel::hostPath("C:\\"), .captureErrors = true});
    }
};

TEST(Lines, SplitAtBlanksWithQuotesKeepingThemTogether)
{
    const std::pair<std::string_view, cmd::Words> cases[] = {
        {"", {}},
        {"  DEL   C:\\A\\*.TVQ  ", {"DEL", "C:\\A\\*.TVQ"}},
        {"MD \"C:\\TWO WORDS\" next", {"MD", "C:\\TWO WORDS", "next"}},
        {"ECHO \"\"", {"ECHO", ""}},
    };
    for (const auto& [line, words] : cases)
        EXPECT_EQ(cmd::splitLine(line), words) << line;
}

TEST_F(CommandFiles, RunTheirCommandsAndGoOnAfterAFailingLine)
{
    write("C:\\MAIN.CMD", "@echo off\r\n"
                          "rem Nothing happens here   \r\n"
                          "NOSUCHPROGRAM\r\n"
                          "if errorlevel 1 ECHO missing\r\n"
                          "CMDPROC /C EXIT 3\r\n"
                          "IF ERRORLEVEL 4 ECHO four\r\n"
                          "IF ERRORLEVEL 3 ECHO three\r\n"
                          "If Not ErrorLevel 3 ECHO less\r\n"
                          "goto Later\r\n"
                          "ECHO skipped\r\n"
                          ":LATER\r\n"
                          "call sub \"C:\\A B\" second\r\n"
                          "ECHO not reached\r\n");
    write("C:\\SUB.CMD", "MD %1\nECHO [%2] [%3]\nEXIT 5\n");
    const Outcome outcome = runFile({"C:\\MAIN.CMD"});
    EXPECT_EQ(outcome.exitCode, 5);
    EXPECT_EQ(outcome.output,
              "NOSUCHPROGRAM: there is no such program or command file\nmissing\nthree\n[second] []\n");
    EXPECT_TRUE(kernel::fileStatus("C:\\A B")->isDirectory()) << "a substituted argument stays one word";
}

TEST_F(CommandFiles, StartGoesOnOnceTheProgramRunsUnlessItHoldsItsStart)
{
    // The probe crashes once it runs, which a START that waited would see; one that holds its start ends
    // with 5 first.
    write("C:\\BOOT.CMD", "START kernel-probe crash\n"
                          "IF ERRORLEVEL 1 ECHO waited\n"
                          "START kernel-probe held 5\n"
                          "IF ERRORLEVEL 5 ECHO held\n"
                          "START NOSUCHPROGRAM\n"
                          "IF ERRORLEVEL 9009 ECHO missing\n");
    const Outcome outcome = runFile({"BOOT"});
    EXPECT_EQ(outcome.output, "held\nNOSUCHPROGRAM: there is no such program or command file\nmissing\n");
}

TEST_F(CommandFiles, DeleteByPatternAndShareDirectories)
{
    ASSERT_EQ(kernel::makeDirectories("C:\\TWO WORDS"), kernel::Error::None);
    for (const char* name : {"C:\\TWO WORDS\\A.TVQ", "C:\\TWO WORDS\\b.tvq", "C:\\TWO WORDS\\C.TXT"})
        write(name, "x");
    EXPECT_EQ(runFile({"/C", "DEL", "C:\\TWO WORDS\\*.tvq"}).exitCode, 0);
    EXPECT_EQ(kernel::listDirectory("C:\\TWO WORDS").valueOr({}), std::vector<std::string>{"C.TXT"});
    EXPECT_EQ(runFile({"/C", "DEL", "C:\\NONE\\*.TVQ"}).exitCode, 1);

    write("C:\\SHARE.CMD", "NET ACCESS C:\\ /ADD USERS:RWCD\nNET SHARE \"words=C:\\TWO WORDS\"\nSTARTRDX\n");
    EXPECT_EQ(runFile({"SHARE"}).exitCode, 0) << "found by its bare name";
    EXPECT_EQ(kernel::readWholeFile("\\\\" + kernel::machineName() + "\\WORDS\\C.TXT").valueOr(""), "x");
}

} // namespace
} // namespace lumaris::test

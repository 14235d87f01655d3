// The installation's console tools, run as the installer runs them.
#include "platform/kernel/file.h"
#include "platform/kernel/profile.h"
#include "setup/install-variables/install_variables.h"
#include "tests/support/base_machine.h"
#include "tests/support/helper_process.h"

#include <gmock/gmock.h>

namespace lumaris::test {
namespace {

class BeginFiles : public BaseMachine {
protected:
    static std::string read(const char* path) { return kernel::readWholeFile(path).valueOr("(none)"); }

    static void write(const char* path, std::string_view contents)
    {
        ASSERT_EQ(kernel::writeWholeFile(path, contents), kernel::Error::None);
    }

    /// QORTPARM with the arguments of a stand-alone machine, or of a server.
    static int makeBeginFiles(const char* kind = "STD")
    {
        return run("QORTPARM", {"C", "C:\\STARTUP.CMD", "C:\\QORTBEGN.CMD", "C:\\STARTUP.NEW",
                                "C:", "C:\\STAGING", kind, "C:\\QORTBEGN.SHT"})
            .exitCode;
    }
};

constexpr std::string_view kLongFile = "@ECHO OFF\n"
                                       "STARTRDX\n"
                                       "QORNSTAG C:\\STAGING 50000 \n"
                                       "if NOT ERRORLEVEL 1 GOTO SUCCESS\n"
                                       "ECHO ERROR\n"
                                       "GOTO END\n"
                                       ":SUCCESS\n"
                                       "START QORNADMN\n"
                                       "START QORTNEW /D C: /B C:\n"
                                       "EXIT\n"
                                       ":END\n";
constexpr std::string_view kShortFile = "STARTRDX\nSTART QORNADMN\nEXIT\n";

TEST_F(BeginFiles, AStandAloneMachineGetsBothFilesAndAStartupFileThatCallsThem)
{
    struct Case {
        std::optional<std::string> startup;
        std::string expected;
    };
    const Case cases[] = {
        {std::nullopt, "CALL QORTBEGN.CMD\nexit\n"},
        {"", "CALL QORTBEGN.CMD\nexit\n"},
        {"SET A=1\r\nEXIT\r\n", "SET A=1\r\nCALL QORTBEGN.CMD\nexit\n"},
        {"rem one\nrem two", "rem one\nrem two\nCALL QORTBEGN.CMD\nexit\n"},
        {"start qortbegn.cmd\nDETACH X\n", "DETACH X\nCALL QORTBEGN.CMD\nexit\n"},
        // Its own output comes back unchanged.
        {"CALL QORTBEGN.CMD\nexit\n", "CALL QORTBEGN.CMD\nexit\n"},
        // A long line is tested in pieces of 79 characters.
        {std::string(80, 'x') + "EXIT\n", std::string(79, 'x') + "\nCALL QORTBEGN.CMD\nexit\n"},
    };
    for (const Case& test : cases) {
        kernel::deleteFile("C:\\STARTUP.CMD");
        if (test.startup)
            write("C:\\STARTUP.CMD", *test.startup);
        ASSERT_EQ(makeBeginFiles(), 0);
        EXPECT_EQ(read("C:\\STARTUP.NEW"), test.expected) << test.startup.value_or("(none)");
    }
    EXPECT_EQ(read("C:\\QORTBEGN.CMD"), kLongFile);
    EXPECT_EQ(read("C:\\QORTBEGN.SHT"), kShortFile);
}

TEST_F(BeginFiles, AServerSharesItsDataDriveOnlyWhenTheInstallerNamesIt)
{
    ASSERT_EQ(makeBeginFiles("SRV"), 0);
    EXPECT_EQ(read("C:\\QORTBEGN.CMD"), kLongFile) << "no variable block";

    ASSERT_EQ(setup::SetInstVar("PCFGDRIVE", "E:\\"), 1U);
    ASSERT_EQ(makeBeginFiles("srv"), 0);
    EXPECT_EQ(read("C:\\QORTBEGN.CMD"), kLongFile) << "only SRV names a server";

    ASSERT_EQ(makeBeginFiles("SRV"), 0);
    const std::string shares = "NET SHARE STAGING=C:\\STAGING\nNET SHARE volE=E:\\OMS_DATA\n";
    EXPECT_EQ(read("C:\\QORTBEGN.CMD"), "NET ACCESS C:\\STAGING /ADD USERS:RWCD\nMD E:\\OMS_DATA\n"
                                        "NET ACCESS E:\\OMS_DATA /ADD USERS:RWCD\n" +
                                            shares + std::string{kLongFile});
    EXPECT_EQ(read("C:\\QORTBEGN.SHT"), shares + std::string{kShortFile});
}

TEST_F(BeginFiles, TheToolsRefuseToWorkWithoutTheirArguments)
{
    EXPECT_EQ(run("QORTPARM", {"C"}).output, "Not enough arguments\n");
    EXPECT_EQ(run("QORTWKSP", {"1", "2", "3"}).exitCode, 1);
    EXPECT_EQ(run("remlaunch", {"C:\\STARTUP.CMD"}).exitCode, 1);
    EXPECT_FALSE(kernel::pathExists("C:\\QORTBEGN.CMD"));

    const Outcome unwritable = run("QORTPARM",
                                   {"C", "C:\\STARTUP.CMD", "C:\\QORTBEGN.CMD", "C:\\NONE\\STARTUP.NEW",
                                    "C:", "C:\\STAGING", "STD", "C:\\QORTBEGN.SHT"},
                                   {.captureErrors = true});
    EXPECT_EQ(unwritable.exitCode, 1);
    EXPECT_THAT(unwritable.output, ::testing::HasSubstr("C:\\NONE\\STARTUP.NEW"));
    kernel::deleteFile("C:\\QORTBEGN.CMD");

    kernel::Profile::user().writeText("QORT", "QORTNEW", "4.0");
    EXPECT_EQ(makeBeginFiles(), 1) << "the set-up has run";
    EXPECT_FALSE(kernel::pathExists("C:\\QORTBEGN.CMD"));
}

TEST_F(BeginFiles, AWorkstationRemarksTheDatabaseManagerAndRemovalDropsTheCall)
{
    write("C:\\STARTUP.CMD", "STARTRDX\nstoprdx now\nCALL QORTBEGN.CMD\nexit\n");
    ASSERT_EQ(run("QORTWKSP", {"x", "C:\\STARTUP.CMD", "C:\\RDX.CMD", "C:\\STARTUP.NEW"}).exitCode, 0);
    EXPECT_EQ(read("C:\\RDX.CMD"), "STARTRDX\n");
    EXPECT_EQ(read("C:\\STARTUP.NEW"), "rem STARTRDX\nrem stoprdx now\nCALL QORTBEGN.CMD\nexit\n\n");
    ASSERT_EQ(run("QORTWKSP", {"x", "C:\\STARTUP.NEW", "C:\\RDX.CMD", "C:\\AGAIN.NEW"}).exitCode, 0);
    EXPECT_THAT(read("C:\\AGAIN.NEW"), ::testing::StartsWith("rem rem STARTRDX\n"));

    ASSERT_EQ(run("remlaunch", {"C:\\STARTUP.CMD", "C:\\REMOVED.CMD"}).exitCode, 0);
    EXPECT_EQ(read("C:\\REMOVED.CMD"), "STARTRDX\nstoprdx now\nexit\n");
}

TEST_F(BeginFiles, InstallerVariablesAreFoundFirstInTheBlockAndCutToTheBuffer)
{
    char buffer[8] = "left";
    u32 length = sizeof(buffer);
    EXPECT_EQ(setup::GetInstVar("HOME", buffer, &length), 0U);
    EXPECT_STREQ(buffer, "left") << "without a block the buffer stays";

    ASSERT_EQ(setup::SetInstVar("drive", "first"), 1U);
    ASSERT_EQ(setup::SetInstVar("Drive", "a longer value"), 1U);
    length = sizeof(buffer);
    EXPECT_EQ(setup::GetInstVar("DRIVE", buffer, &length), 1U);
    EXPECT_STREQ(buffer, "a longe");
    EXPECT_EQ(length, 15U);

    length = sizeof(buffer);
    EXPECT_EQ(setup::GetInstVar("HOME", buffer, &length), 1U) << "the environment, once there is a block";
    length = sizeof(buffer);
    EXPECT_EQ(setup::GetInstVar("NONE", buffer, &length), 0U);
    EXPECT_EQ(length, 0U);
    EXPECT_STREQ(buffer, "");

    ASSERT_EQ(setup::SetInstVar("KPZIOWNER", "42"), 1U);
    EXPECT_EQ(setup::QueryInstallOwner(), 42U);
    ASSERT_EQ(setup::SetInstVar("KPZIOWNER", nullptr), 1U);
    EXPECT_EQ(setup::QueryInstallOwner(), 0U);
}

} // namespace
} // namespace lumaris::test

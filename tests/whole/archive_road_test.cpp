// A storage group on the volumes of an optical library, made from the console on a new machine as the
// administration guide walks through it, and a document imported into it: the close asks the operator for
// the volume, and the document lies on it once it is in a drive.
#include "platform/kernel/directory.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/file.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/module.h"
#include "platform/kernel/text.h"
#include "tests/support/eventually.h"
#include "tests/support/helper_process.h"
#include "tests/support/isolation.h"

#include <gmock/gmock.h>

namespace lumaris::test {
namespace {

using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::Not;

std::string machine()
{
    return scratchDirectory() + "/office";
}

ProcessOptions onTheMachine()
{
    return {.machine = machine(),
            .directory = scratchDirectory(),
            .environment = {"LUMARIS_PASSWORD=secret"},
            .captureErrors = true};
}

Outcome lumaris(const kernel::Arguments& arguments)
{
    return run("lumaris", arguments, onTheMachine());
}

Outcome admin(const kernel::Arguments& arguments)
{
    kernel::Arguments command{"admin"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return lumaris(command);
}

/// What the console shows of the definitions, to see that a refusal changed nothing. The free space of
/// drive C: is the host's and changes meanwhile.
std::string definitions()
{
    std::string all;
    for (const char* what : {"storage-class", "management-class", "group"})
        all += admin({what, "list"}).output;
    const std::string volumes = admin({"volume", "list"}).output;
    for (const std::string_view line : splitText(volumes, '\n'))
        if (line.find("FIXED DISK") == std::string::npos)
            all.append(line).append("\n");
    return all;
}

/// A process that has loaded the mount manager, as a client does, and keeps it until it is killed.
HELPER_PROCESS(keepTheMountManagerLoaded)
{
    kernel::attachToMachine();
    const auto library = kernel::Module::load("QORNMNT");
    tellParent(library ? "loaded" : "not loaded");
    awaitParent();
    return 0;
}

TEST(ArchiveRoad, AGroupDefinedFromTheConsoleKeepsAnImportedDocumentOnTheVolumeThatTheOperatorInserts)
{
    ASSERT_EQ(lumaris({"init"}).exitCode, 0);
    const Outcome started = lumaris({"start"});
    ASSERT_EQ(started.exitCode, 0) << started.output;

    const kernel::Arguments walk[] = {
        {"device-manager", "add", "QORNPRDM", "--name", "Optical library", "--drives", "X:Y:"},
        {"optical", "drives", "X:", "Y:"},
        {"optical", "create", "VOL1", "--number", "123ABC", "--capacity", "10"},
        {"storage-class", "add", "OPTICAL", "--manager", "QORNPRDM"},
        {"management-class", "add", "ARCHIVE", "OPTICAL:0"},
        {"group", "add", "ARCHIVE", "ARCHIVE"},
        {"volume", "add", "VOL1", "123ABC", "--class", "optical", "--group", "archive", "--location",
         "Shelf 1"},
    };
    for (const kernel::Arguments& step : walk) {
        const Outcome done = admin(step);
        EXPECT_EQ(done.exitCode, 0) << step[0] << ' ' << step[1] << ": " << done.output;
    }
    EXPECT_THAT(admin({"storage-class", "list"}).output, ContainsRegex("\n +2 OPTICAL +QORNPRDM\n"));
    EXPECT_THAT(admin({"management-class", "list"}).output, ContainsRegex("\n +2 ARCHIVE +OPTICAL:0\n"));
    EXPECT_THAT(admin({"group", "list"}).output, ContainsRegex("\n +2 ARCHIVE +ARCHIVE +1\n"));
    EXPECT_THAT(admin({"volume", "list"}).output,
                ContainsRegex("\nVOL1 +0012:3ABC +OPTICAL +ARCHIVE +- +- +Shelf 1\n"));

    // Each mistake is refused with its reason, and nothing is defined by halves.
    const std::string before = definitions();
    const struct {
        kernel::Arguments arguments;
        const char* says;
    } refusals[] = {
        {{"storage-class", "add", "DISKS", "--manager", "QORNFIXD", "QORNNONE"},
         "no configured device manager"},
        {{"storage-class", "add", "DISKS", "--manager", "QORNFIXD", "qornfixd"}, "named twice"},
        {{"storage-class", "add", "optical", "--manager", "QORNPRDM"}, "OPTICAL already"},
        {{"storage-class", "add", std::string(33, 'n'), "--manager", "QORNPRDM"}, "1 to 32 characters"},
        {{"management-class", "add", "YEARLY", "OPTICAL:365", "TAPE:0"}, "no storage class TAPE"},
        {{"management-class", "add", "YEARLY", "OPTICAL"}, "STORAGE-CLASS:DAYS"},
        {{"management-class", "add", "YEARLY", "OPTICAL:70000"}, "STORAGE-CLASS:DAYS"},
        {{"group", "add", "SECOND", "YEARLY"}, "no management class YEARLY"},
        {{"group", "add", "archive", "ARCHIVE"}, "ARCHIVE already"},
        {{"volume", "add", "VOL2", "0", "--class", "OPTICAL", "--group", "ARCHIVE"}, "other than 0"},
        {{"volume", "add", "VOL2", "12G", "--class", "OPTICAL", "--group", "ARCHIVE"}, "hexadecimal"},
        {{"volume", "add", "VOLUME12CHAR", "1", "--class", "OPTICAL", "--group", "ARCHIVE"}, "1 to 11"},
        {{"volume", "add", "VOL2", "1", "--class", "OPTICAL", "--group", "NONE"}, "no storage group NONE"},
        {{"volume", "add", "VOL1", "0012:3ABC", "--class", "OPTICAL", "--group", "ARCHIVE"}, "already"},
        {{"volume", "add", "VOL1", "123ABC", "--class", "FIXED DISK", "--group", "DOCUMENTS"},
         "another storage class"},
        {{"volume", "add", "VOL2", "1", "--class", "OPTICAL", "--group", "ARCHIVE", "--location",
          std::string(129, 'x')},
         "at most 128"},
    };
    for (const auto& refusal : refusals) {
        const Outcome refused = admin(refusal.arguments);
        EXPECT_EQ(refused.exitCode, 1) << refusal.says;
        EXPECT_THAT(refused.output, HasSubstr(refusal.says));
    }
    EXPECT_EQ(definitions(), before);

    // The mount manager learns of the class at its next start, which waits for the last process that
    // has the library of the earlier start.
    Process client = Process::helper("keepTheMountManagerLoaded", {}, onTheMachine());
    ASSERT_EQ(client.readLine(), "loaded");
    ASSERT_EQ(lumaris({"stop"}).exitCode, 0);
    const Outcome refused = lumaris({"start"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_THAT(refused.output, HasSubstr("still has the mount manager loaded")) << refused.output;
    client.kill();
    ASSERT_EQ(lumaris({"start"}).exitCode, 0);
    ASSERT_EQ(kernel::writeWholeFile(kernel::pathFromHost(scratchDirectory() + "/letter.txt"),
                                     "A letter for the archive.\n"),
              kernel::Error::None);
    Process import = Process::program("lumaris", {"run", "LM2IMPRT", "letter.txt", ":ASCII:", "-GARCHIVE"},
                                      onTheMachine());
    Outcome prompt;
    EXPECT_TRUE(eventually([&] { return (prompt = admin({"volume", "prompt"})).exitCode == 0; }));
    EXPECT_THAT(prompt.output, HasSubstr("Insert the volume VOL1 (number 0012:3ABC)"));
    EXPECT_EQ(admin({"optical", "insert", "VOL1", "X:"}).exitCode, 0);
    EXPECT_EQ(admin({"volume", "answer", "inserted", "X:"}).exitCode, 0);
    EXPECT_EQ(import.wait(), 0) << "the import closes its document once the volume is in";

    const auto files = kernel::listDirectory(kernel::pathFromHost(machine() + "/drives/X/VOL1/OMS_DATA"));
    ASSERT_TRUE(files);
    EXPECT_THAT(*files, ::testing::ElementsAre(::testing::MatchesRegex("[0-9A-F]{8}\\.001")));
    EXPECT_THAT(admin({"volume", "list"}).output,
                ContainsRegex("\nVOL1 +0012:3ABC +OPTICAL +ARCHIVE +10240 "))
        << "its space is known once it has been mounted";
    EXPECT_TRUE(eventually([] {
        return admin({"optical", "eject", "VOL1"}).exitCode == 0;
    })) << "given back after the close";

    ASSERT_EQ(lumaris({"stop"}).exitCode, 0);
    EXPECT_THAT(admin({"group", "list"}).output, HasSubstr("the services do not run"));
    EXPECT_THAT(admin({"group", "list"}).output, Not(HasSubstr("ARCHIVE")));
}

} // namespace
} // namespace lumaris::test

/*
 * Checks the writing side of the log: the exact layout of the file, wrapping round, protection by
 * time, message texts and recovery from damage. The tests write entries, then compare the raw file
 * or follow the chain from the offset that the writer gave back. Offsets come from a header of 70
 * bytes followed by lines of 80. The last tests run helper processes against the same file, to
 * show that entries stay whole among many writers and that a killed one stops nobody.
 */
#include "base/dbcs/dbcs.h"
#include "base/utility/tests/log_fixture.h"
#include "platform/kernel/code_page.h"
#include "platform/kernel/country.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/testing.h"
#include "tests/support/helper_process.h"

#include <csignal>

namespace lumaris::test {
namespace {

using kernel::testing::FaultAction;
using LogTest = LogFixture;

// Offsets of hexadecimal fields: the first within the file's header, the second within the first
// line of an entry, where the link to the next entry stands.
constexpr size_t kNextEntryColumn = 28;
constexpr size_t kForwardColumn = 58;

class FixedProcessLogTest : public LogFixture {
    void SetUp() override
    {
        // The number is chosen ahead of the common set-up and appears in the entry as 001A.
        kernel::testing::chooseProcessId(0x1A);
        LogFixture::SetUp();
    }
};

TEST_F(FixedProcessLogTest, AnEntryHasItsExactLayout)
{
    kernel::Profile::user().writeText(kernel::kNationalApplication, "sDate", "-");
    kernel::testing::setClock({1993, 5, 14, 14, 3, 27, 51});
    createLog(256);

    u32 chain = 0;
    const MsgRecord record{.pText = "Example message text."};
    ASSERT_EQ(LmsLogMsg(kLog, Code::WorkerNoMemory, "StartAsync", 313, 8, "DosAllocSeg", &chain, &record, 0),
              Code::Ok);
    EXPECT_EQ(chain, 70U);
    // The four lines of the entry end at 70 + 4 * 80 = 390, which is 0x186. The number at the end
    // of a line counts unused characters: StartAsync fills 10 of 55, which leaves 45, or 2D, and
    // the text fills 21 of 63, which leaves 2A.
    EXPECT_EQ(contents(),
              "MaxSize=0x0100  NextEntry=0x00000186  ProtectTime=0x00000000 minutes\r\n"
              "00000046  05-14-1993  14:03:27.51  001A  00000000  0 004  00000000  00000000 .\r\n"
              "        FA StartAsync                                              (00313) 2D.\r\n"
              "         8 DosAllocSeg                                                     34.\r\n"
              "           Example message text.                                           2A.\r\n");
}

TEST_F(LogTest, AnEntryWrapsInItsMiddleAndBlanksWhatIsLeftOfTheOneItOverwrites)
{
    createLog(1);
    const std::string text(3 * 63, 'x');
    u32 first = 0;
    u32 last = 0;
    ASSERT_EQ(logTo(first, "a", text.c_str()), Code::Ok);
    ASSERT_EQ(logAlone("b", "text"), Code::Ok);
    ASSERT_EQ(logTo(last, "c", text.c_str()), Code::Ok);

    EXPECT_EQ(last, lineAt(8));
    EXPECT_EQ(contents().size(), lineAt(11));
    EXPECT_EQ(contents().substr(kNextEntryColumn, 8), "000000E6");
    EXPECT_EQ(contents().substr(lineAt(2), 80), std::string(77, ' ') + ".\r\n");
    EXPECT_EQ(loggedChain(last, kLog).at(0).text, text);

    // Its first entry is gone, so the chain begins anew.
    ASSERT_EQ(logTo(first, "d"), Code::Ok);
    EXPECT_EQ(first, lineAt(2));
    // Ten lines of text and two more make twelve, one more than the whole log holds.
    EXPECT_EQ(logAlone("e", std::string(10 * 63, 'x').c_str()), Code::NoSpace);
}

TEST_F(LogTest, ProtectedEntriesAreNotOverwrittenUntilTheirTimeIsUp)
{
    // The day comes first in the stamps, and the ten minutes run past midnight, so the age must be
    // worked out from date and time together.
    kernel::Profile::user().writeText(kernel::kNationalApplication, "iDate", "1");
    kernel::testing::setClock({2001, 2, 13, 23, 55, 0, 0});
    createLog(1, 10);
    // Five entries take ten of the eleven lines, so another one has to overwrite the oldest.
    for (int entry = 0; entry < 5; ++entry)
        ASSERT_EQ(logAlone("old"), Code::Ok);

    const std::string full = contents();
    // 598 seconds fall two short of the ten minutes; the refused entry must leave the file as it
    // was.
    kernel::testing::advanceClock(598'000);
    EXPECT_EQ(logAlone("new"), Code::LogProtected);
    EXPECT_EQ(contents(), full);
    kernel::testing::advanceClock(2'000);
    EXPECT_EQ(logAlone("new"), Code::Ok);

    // Setting up an existing log again keeps its entries but gives them the new protection.
    createLog(1, kProtectForEver);
    EXPECT_EQ(logAlone("newer"), Code::LogProtected);
}

TEST_F(LogTest, OnlyTheInitCreatesALogAndOnlyShrinkingRewindsIt)
{
    EXPECT_EQ(logAlone("a"), Code::LogNotAccessible);
    EXPECT_EQ(contents(), "missing");
    const MsgLogInit tooLong{.usMaxSize = 1, .ulProtectTime = kLongestProtectTime + 1};
    EXPECT_EQ(LmsInitMsgLogFile(kLog, &tooLong), Code::BadLogArgument);

    createLog(2);
    logAlone("a");
    createLog(3);
    // Growing keeps the position behind the one entry, 0xE6; shrinking sets it back to the first
    // line, 0x46, or 70.
    EXPECT_EQ(contents().substr(0, 36), "MaxSize=0x0003  NextEntry=0x000000E6");
    createLog(1);
    EXPECT_EQ(contents().substr(0, 36), "MaxSize=0x0001  NextEntry=0x00000046");
    // Rewinding does not cut the file, which still has the two lines of the old entry.
    EXPECT_EQ(contents().size(), lineAt(2));

    EXPECT_EQ(LmsDelMsgLogFile(kLog), Code::Ok);
    EXPECT_EQ(contents(), "missing");
    EXPECT_EQ(LmsDelMsgLogFile(kLog), Code::Ok);
}

TEST_F(LogTest, TextsGetTheirInsertsOrAMarkForEachMissingOne)
{
    createLog(8);
    const char* texts[2];
    MsgInserts inserts;
    FILLVARDATA(&inserts, texts, 2, "one", "two");

    // With inserts given, a number beyond them stays as it is; with none at all, each place
    // becomes a mark, even the lone percent sign. The Error type takes its text from the return
    // code, and the Module type from the message module named in pText.
    const std::pair<MsgRecord, std::string> cases[] = {
        {{.pText = "%2 and %1 but %3", .pInserts = &inserts}, "two and one but %3"},
        {{.pText = "a %1 b 100%"}, "a <?> b 100<?>"},
        {{.usType = MsgType::Error}, "The module <?> was not found. Check the installation."},
        {{.pText = "qornmsg", .usType = MsgType::Module, .pInserts = &inserts},
         "The module one was not found. Check the installation."},
    };
    for (const auto& [record, expected] : cases) {
        u32 chain = 0;
        ASSERT_EQ(LmsLogMsg(kLog, Code::ModuleNotFound, "f", 1, 0, "", &chain, &record, 0), Code::Ok);
        EXPECT_EQ(loggedChain(chain, kLog).at(0).text, expected);
    }
    const MsgRecord elsewhere{.pText = "NOSUCH", .usType = MsgType::Module};
    EXPECT_EQ(LmsLogMsg(kLog, Code::Ok, "f", 1, 0, nullptr, nullptr, &elsewhere, 0),
              Code::MessageModuleNotFound);
}

class JapaneseLogTest : public LogFixture {
    void install() override { kernel::setMachineCodePage(kernel::kJapaneseCodePage); }
};

TEST_F(JapaneseLogTest, NamesAndTextsAreCutBetweenCharacters)
{
    NLSInit();
    createLog(8);
    std::string text;
    // Either byte of this character could also be the first of a pair, so the borders can be found
    // only by counting from the start.
    while (text.size() < 64)
        text += "\x82\x82";
    u32 chain = 0;
    ASSERT_EQ(logTo(chain, text.c_str(), (text + "\x82").c_str()), Code::Ok);

    const LoggedEntry entry = loggedChain(chain, kLog).at(0);
    // The name has room for 55 bytes, but the 28th character would end at 56, so 27 characters
    // remain.
    EXPECT_EQ(entry.function, text.substr(0, 54));
    // The single lead byte added at the end is half a character and is dropped.
    EXPECT_EQ(entry.text, text);
    // The first line of text takes 62 of its 63 bytes rather than split a character, so one is
    // counted as unused.
    EXPECT_EQ(contents().substr(lineAt(2) + 73, 4), "  01");
}

TEST_F(LogTest, ADamagedHeaderGivesACodeAndTheLogCanStillBeDeleted)
{
    // The first two damage the wording and a hexadecimal digit. The others give a next entry that
    // is off the line grid (71), inside the header (0) or, at 390, beyond the end of a log that
    // has no entries yet.
    const std::pair<u32, const char*> damages[] = {{0, "X"},
                                                   {10, "00G1"},
                                                   {kNextEntryColumn, "00000047"},
                                                   {kNextEntryColumn, "00000000"},
                                                   {kNextEntryColumn, "00000186"}};
    for (const auto& [column, text] : damages) {
        createLog(1);
        overwrite(column, text);
        EXPECT_EQ(logAlone("a"), Code::SystemFailure) << text;
        EXPECT_EQ(LmsDelMsgLogFile(kLog), Code::Ok);
    }
}

TEST_F(LogTest, LinksInACircleHangNeitherWriterNorReader)
{
    createLog(4);
    u32 chain = 0;
    logTo(chain, "a");
    logTo(chain, "b");
    // The link of b now leads back to a at 0x46, which closes the circle.
    overwrite(lineAt(2) + kForwardColumn, "00000046");
    EXPECT_EQ(functionsOf(chain), "");

    ASSERT_EQ(logTo(chain, "c"), Code::Ok);
    // The writer finds no end to append to, so it begins a new chain on the next free line.
    EXPECT_EQ(chain, lineAt(4));
    EXPECT_EQ(functionsOf(chain), "c");
}

TEST_F(LogTest, AFullDiskLeavesTheHeaderAndTheChainAsTheyWere)
{
    createLog(4);
    u32 chain = 0;
    logTo(chain, "a");
    kernel::testing::injectFault({.action = FaultAction::DiskFull});
    EXPECT_EQ(logTo(chain, "lost"), Code::NoSpace);
    // The failed call did not change chain, so this entry is linked to a as if nothing had come
    // between.
    EXPECT_EQ(logTo(chain, "b"), Code::Ok);
    EXPECT_EQ(functionsOf(chain), "ab");
}

constexpr size_t kEntriesOfEachWriter = 20;

HELPER_PROCESS(logMany)
{
    kernel::attachToMachine();
    tellParent("ready");
    awaitParent();
    u32 chain = 0;
    for (size_t entry = 0; entry < kEntriesOfEachWriter; ++entry) {
        // Name and text repeat one letter, so a mixture of two writers' entries would show at
        // once.
        if (logTo(chain, arguments[0].c_str(), std::string(150, arguments[0][0]).c_str()) != Code::Ok)
            return 1;
    }
    tellParent(std::to_string(chain));
    return 0;
}

TEST_F(LogTest, TwentyProcessesLogAtOnceWithoutATornEntry)
{
    createLog(256);
    std::vector<Process> writers;
    for (char letter = 'a'; letter < 'a' + 20; ++letter)
        writers.push_back(Process::helper("logMany", {std::string{letter}}));
    // All writers are up before the first is let go, so that they really compete. Their 400
    // entries of five lines need 2000 of the 3275 lines, and none is overwritten.
    for (Process& writer : writers)
        ASSERT_EQ(writer.readLine(), "ready");
    for (Process& writer : writers)
        writer.writeLine();

    char letter = 'a';
    for (Process& writer : writers) {
        const auto chain = loggedChain(static_cast<u32>(std::stoul(writer.readLine())), kLog);
        EXPECT_EQ(chain.size(), kEntriesOfEachWriter);
        for (const LoggedEntry& entry : chain)
            ASSERT_EQ(entry.function + entry.text, std::string(151, letter));
        ++letter;
    }
}

TEST_F(LogTest, AWriterKilledAtAnyOfItsWritesBlocksNobody)
{
    createLog(64);
    u32 chain = 0;
    std::string expected;
    for (u32 write = 1; write <= 6; ++write) {
        // The fault is set before the helper starts and ends it at the given write to the log, a
        // different one in each round.
        kernel::testing::injectFault({.action = FaultAction::Die, .atCall = write, .pathPart = "APP.LOG"});
        Process victim = Process::helper("logMany", {"v"});
        ASSERT_EQ(victim.wait(), 128 + SIGKILL);
        // Without this the test's own entry could run into the same fault.
        kernel::testing::clearFault();

        ASSERT_EQ(logTo(chain, "s"), Code::Ok) << write;
        expected += 's';
        // The survivor's chain has one entry for each round and nothing from the victims.
        ASSERT_EQ(functionsOf(chain), expected);
    }
}

} // namespace
} // namespace lumaris::test

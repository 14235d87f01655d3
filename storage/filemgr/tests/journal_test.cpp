// The replay of the file manager's journal at the first start-up of the library in the machine, against
// the real object server, with the replaying process killed at each of its requests.
#include "platform/kernel/directory.h"
#include "platform/kernel/file.h"
#include "platform/kernel/ids.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/testing.h"
#include "storage/filemgr/filemgr.h"
#include "storage/filemgr/journal.h"
#include "store/catalog.h"
#include "store/protocol/frame.h"
#include "store/protocol/record_codec.h"
#include "store/request.h"
#include "tests/support/eventually.h"
#include "tests/support/store_machine.h"

#include <atomic>
#include <csignal>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace lumaris {
namespace {

using filemgr::Operation;
using kernel::testing::FaultAction;
using kernel::testing::FaultSite;
using store::ServerFunction;
using ::testing::UnorderedElementsAreArray;

// Registers journal records through the object server, starts the library in helper processes and
// checks what the replay made of them: an empty journal, a list of deferred file deletions and an
// untouched object. Records must be registered before the start, because one completed replay
// serves as long as the library stays loaded. Helpers can be killed at a planned message or write,
// or lose an answer; the parent then starts another helper and expects the same final state.
// Layout tests pin the bytes of the records and of the shared data.
constexpr const char* kStagedCopy = "C:\\STAGE\\LMSOMSFM.001";

// The signature must match the arguments that follow: R takes a length and a pointer to the bytes,
// L a number, Z a zero-terminated text, and an empty signature nothing.
template <typename... Args>
Code send(LmsStatus& status, ServerFunction function, const char* signature, Args... args)
{
    return OmsWoGenFr(store::Target::ObjectServer, store::MessageKind::Request, toNumber(function), &status,
                      signature, args...);
}

// Copies the reply out of its segment and frees the segment, so it must run just once for each
// answer: afterwards the status still holds the old pointer. A value of zero means that no data
// came, and gives an empty vector.
std::vector<u8> replyData(const LmsStatus& status)
{
    if (status.ulValue == 0)
        return {};
    const auto* bytes = status.valueAs<u8>();
    std::vector<u8> data{bytes, bytes + kernel::segmentSize(bytes).valueOr(0)};
    kernel::freeSegment(bytes);
    return data;
}

/// Starts the library in this process and tells OmsFmInit's code.
HELPER_PROCESS(startFileManager)
{
    kernel::attachToMachine();
    LmsStatus status;
    test::tellParent(std::to_string(toNumber(OmsFmInit(&status))));
    return 0;
}

/// The same, killed at the planned message to or from the object server.
HELPER_PROCESS(startFileManagerUntilKilled)
{
    kernel::attachToMachine();
    const std::string& where = arguments.at(0);
    const FaultSite site = where == "write"  ? FaultSite::Write
                           : where == "send" ? FaultSite::PipeSend
                                             : FaultSite::PipeReceive;
    const char* direction = site == FaultSite::PipeSend ? " SEND" : " RECEIVE";
    // Limiting the fault to this process keeps the server's own traffic out of the count. Pipe
    // messages are matched by the pipe's name and direction, so that send 3 is the third message
    // to the object server; for writes the empty path part lets any file count.
    kernel::testing::injectFault({.action = FaultAction::Die,
                                  .atCall = static_cast<u32>(std::stoul(arguments.at(1))),
                                  .site = site,
                                  .process = kernel::currentProcessId(),
                                  .pathPart = site == FaultSite::Write
                                                  ? std::string{}
                                                  : store::kObjectServerPipe + std::string{direction}});
    LmsStatus status;
    // The parent sees this exit code if the planned point was never reached; a killed process
    // shows up as 128 + SIGKILL instead.
    return OmsFmInit(&status) == Code::Ok ? 0 : 1;
}

/// Starts the library in this process with the object server's first answer to it lost, so that its
/// replay cannot list the journal, and tells when it begins and what OmsFmInit answers.
HELPER_PROCESS(startFileManagerLosingTheJournal)
{
    kernel::attachToMachine();
    kernel::testing::injectFault({.action = FaultAction::Fail,
                                  .site = FaultSite::PipeReceive,
                                  .process = kernel::currentProcessId(),
                                  .pathPart = store::kObjectServerPipe + std::string{" RECEIVE"}});
    // Told after the fault is planned and before the library starts, so a parent that has read
    // this line knows that the loss is armed.
    test::tellParent("starting");
    LmsStatus status;
    test::tellParent(std::to_string(toNumber(OmsFmInit(&status))));
    return 0;
}

// Holds one live object, stored as "kept", whose catalog path the records refer to as the copy
// that must survive. The helper methods share one status, so a value needed later has to be taken
// out of it before the next request.
class Journal : public test::StoreMachine {
protected:
    void SetUp() override
    {
        StoreMachine::SetUp();
        const VolumeEntry entry = test::defaultVolume();
        driveC = {entry.szName, entry.ulSerial, entry.bStgClass};
        ASSERT_EQ(kernel::makeDirectories("C:\\STAGE"), kernel::Error::None);
        object = test::storeObject("kept");
        objectPath = test::objectRecord(object).szPath;
    }

    void registerOperation(const Operation& operation)
    {
        const auto bytes = filemgr::encodeOperation(operation);
        ASSERT_EQ(send(status, ServerFunction::RegisterOperation, "R", unsigned{bytes.size()}, bytes.data()),
                  Code::Ok);
    }

    u16 journalSize()
    {
        EXPECT_EQ(send(status, ServerFunction::QueryOperations, ""), Code::Ok);
        const u16 count = status.usAux;
        // The listing itself is not needed, but its segment has to be freed.
        replyData(status);
        return count;
    }

    std::vector<DeferredFunction> deferred()
    {
        EXPECT_EQ(send(status, ServerFunction::QueryDeferred, ""), Code::Ok);
        const u16 count = status.usAux;
        const std::vector<u8> bytes = replyData(status);
        ByteReader reader{bytes};
        // The count comes from the status and not from the length of the data, as decodeList has
        // to be told how many entries to read.
        return store::decodeList<DeferredFunction>(reader, count);
    }

    /// The paths of the deferred file deletions.
    std::vector<std::string> deferredDeletions()
    {
        std::vector<std::string> paths;
        for (const DeferredFunction& work : deferred()) {
            if (work.usKind != DeferredKind::DeleteFile)
                continue;
            EXPECT_EQ(send(status, ServerFunction::GetPath, "L", work.ulPathId), Code::Ok);
            const std::vector<u8> text = replyData(status);
            // The text is read up to its terminating zero, so the reply must carry one.
            paths.emplace_back(reinterpret_cast<const char*>(text.data()));
        }
        return paths;
    }

    // Puts the server back to an empty list between the rounds of a kill walk. Each round
    // registers the same paths again, and entries left from the round before would appear twice in
    // the comparison. An entry goes before its path, so that no entry is left naming a path id
    // that is gone.
    void clearDeferredDeletions()
    {
        for (const DeferredFunction& work : deferred()) {
            const auto bytes = store::encoded(work);
            ASSERT_EQ(send(status, ServerFunction::DeleteDeferred, "R", unsigned(bytes.size()), bytes.data()),
                      Code::Ok);
            ASSERT_EQ(send(status, ServerFunction::DeletePath, "L", work.ulPathId), Code::Ok);
        }
    }

    static std::string startFileManager()
    {
        test::Process process = test::Process::helper("startFileManager");
        std::string code = process.readLine();
        EXPECT_EQ(process.wait(), 0);
        return code;
    }

    /// One operation of each kind that the replay tells apart, and the copies that it must give up.
    void registerEveryOutcome()
    {
        // The records name files that are not created here, apart from the staged copy and the
        // object's own file: the replay is judged by the deletions it defers, not by files
        // vanishing. In the first record the destination is the path that the catalog names, so
        // the source OLD1 is the copy to give up.
        constexpr u16 kMove =
            filemgr::kOperationCopies | filemgr::kOperationOnObject | filemgr::kOperationSourceOnVolume;
        ASSERT_EQ(kernel::writeWholeFile(kStagedCopy, "kept"), kernel::Error::None);
        // A move that the catalog had committed, one that it had not, and one of an object that is gone.
        registerOperation(
            {object, kMove, 0, 0, 1, driveC.stgClass, driveC, "\\OMS_DATA\\OLD1.001", driveC, objectPath});
        // The reverse of the record before: the catalog still names the source, so the destination
        // NEW2 is given up.
        registerOperation(
            {object, kMove, 0, 0, 1, driveC.stgClass, driveC, objectPath, driveC, "\\OMS_DATA\\NEW2.001"});
        // No object has this number, so no path is the live one and both copies are given up.
        registerOperation({99'999, kMove, 0, 0, 1, driveC.stgClass, driveC, "\\OMS_DATA\\GONE3.001", driveC,
                           "\\OMS_DATA\\GONE3.002"});
        // An unstage whose commit was done: its staged copy goes at once.
        registerOperation({object,
                           filemgr::kOperationCopies | filemgr::kOperationOnObject,
                           0,
                           0,
                           1,
                           driveC.stgClass,
                           {},
                           kStagedCopy,
                           driveC,
                           objectPath});
        // The deletion of a file named by its path.
        registerOperation({0, 0, 0, 0, 0, 0, driveC, "\\OMS_DATA\\FILE4.001", {}, ""});
        // The deletion of an object that is not marked for it: a record that nothing here writes.
        registerOperation({object,
                           filemgr::kOperationOnObject | filemgr::kOperationFileOnVolume,
                           0,
                           0,
                           1,
                           0,
                           driveC,
                           objectPath,
                           {},
                           ""});
    }

    void expectEverythingSettled()
    {
        EXPECT_EQ(journalSize(), 0);
        EXPECT_THAT(deferredDeletions(), UnorderedElementsAreArray(expectedDeletions()));
        EXPECT_FALSE(kernel::pathExists(kStagedCopy));
        EXPECT_EQ(test::objectContents(object), "kept") << "the only file of a live object stays";
    }

    // The staged copy is missing from this list because it is deleted at once, and the object's
    // own path because three records name it as the live copy and the last may not delete it.
    static std::vector<std::string> expectedDeletions()
    {
        return {"\\OMS_DATA\\OLD1.001", "\\OMS_DATA\\NEW2.001", "\\OMS_DATA\\GONE3.001",
                "\\OMS_DATA\\GONE3.002", "\\OMS_DATA\\FILE4.001"};
    }

    LmsStatus status;
    mount::Identity driveC;
    HOBJ object = 0;
    std::string objectPath;
};

TEST(JournalRecord, OperationsAndDeferredDeletionsHaveTheirFixedLayouts)
{
    const Operation operation{0x11223344,
                              0x000B,
                              2,
                              0x55667788,
                              0x0102,
                              7,
                              {"VOL1", 0xA1B2C3D4, 7},
                              "\\SRC",
                              {"VOL2", 9, 8},
                              "\\OMS_DATA\\00000001.001"};
    const auto bytes = filemgr::encodeOperation(operation);
    ByteReader reader{bytes};
    EXPECT_EQ(reader.readU32(), 0x11223344U);
    EXPECT_EQ(reader.readU16(), 0x000B);
    EXPECT_EQ(reader.readU16(), 2);
    EXPECT_EQ(reader.readU32(), 0x55667788U);
    EXPECT_EQ(reader.readU16(), 0x0102);
    EXPECT_EQ(reader.readU8(), 7);
    // The fields before it take 4 + 2 + 2 + 4 + 2 + 1 = 15 bytes.
    EXPECT_EQ(reader.readU16(), mount::kIdentitySize - 1) << "the source's identity at 15";
    EXPECT_EQ(reader.readPaddedText(12), "VOL1");
    EXPECT_EQ(reader.readU32(), 0xA1B2C3D4U);
    EXPECT_EQ(reader.readU8(), 7);
    EXPECT_EQ(reader.readPaddedText(256), "\\SRC") << "at 34";
    // The source's path starts at 34 and takes 256 bytes, which puts the destination's identity at
    // 290. Its 2 + 12 + 4 + 1 = 19 bytes put the destination's path at 309.
    EXPECT_EQ(mount::readIdentity(Bytes{bytes}.subspan(290, mount::kIdentitySize)).name, "VOL2");
    EXPECT_EQ(ByteReader{Bytes{bytes}.subspan(309)}.readPaddedText(234), "\\OMS_DATA\\00000001.001");
    EXPECT_EQ(bytes.back(), 0) << "texts are padded with zeros";

    const Operation back = filemgr::decodeOperation(bytes);
    EXPECT_EQ(back.destination.number, 9U);
    EXPECT_EQ(back.destinationPath, operation.destinationPath);
    EXPECT_EQ(filemgr::encodeOperation(back), bytes);

    // The encoded order differs from that of the members: the volume and path ids come right after
    // the kind, and the storage class, third in the braces, moves behind them. The sizes 4 + 2 + 4
    // + 4 + 2 + 2 make 18.
    const auto deletion =
        store::encoded(DeferredFunction{0, DeferredKind::DeleteFile, 5, 0, 0x01020304, 0x0A0B0C0D});
    ASSERT_EQ(deletion.size(), 18U);
    ByteReader entry{deletion};
    EXPECT_EQ(entry.readU32(), 0U);
    EXPECT_EQ(entry.readU16(), 0x8002);
    EXPECT_EQ(entry.readU32(), 0x01020304U);
    EXPECT_EQ(entry.readU32(), 0x0A0B0C0DU);
    EXPECT_EQ(entry.readU16(), 5);
    EXPECT_EQ(entry.readU16(), 0);
}

TEST_F(Journal, TheSharedDataStartsWithAStagingAreaThatIsNotDefinedAndTheSkipStrategyOn)
{
    const u8* staging = _LOCALSTAGINGAREAS();
    ASSERT_NE(staging, nullptr);
    // One record is 314 bytes long: 4 + 4 + 4 + 2 for the numbers up to the defined mark, 256 for
    // the path, 38 skipped, then 2 + 4.
    ByteReader reader{Bytes{staging, 314}};
    EXPECT_EQ(reader.readU32(), 2'097'152U);
    reader.skip(4);
    EXPECT_EQ(reader.readI32(), 2'097'152);
    EXPECT_EQ(reader.readU16(), 0) << "not defined";
    EXPECT_EQ(reader.readPaddedText(256), "C:\\");
    reader.skip(30 + 8);
    EXPECT_EQ(reader.readU16(), 33);
    EXPECT_EQ(reader.readU32(), 600U);
    EXPECT_EQ(*_USNUMLOCALSTAGINGAREAS(), 0);
    EXPECT_EQ(*_FSKIPSTRATEGYON(), 1);
    // The pointers are compared, not just the values, because the position is part of the layout.
    // The staging record begins at 8 in the shared data, hence 8 + 314 = 322 and 8 + 326 = 334.
    EXPECT_EQ(_USNUMLOCALSTAGINGAREAS(), reinterpret_cast<const u16*>(staging + 314)) << "at 322";
    EXPECT_EQ(_FSKIPSTRATEGYON(), staging + 326) << "at 334";
}

TEST_F(Journal, AnEmptyJournalStartsWithoutAReplayAndEveryLaterStartAnswersTheSame)
{
    EXPECT_EQ(startFileManager(), "0");
    EXPECT_EQ(startFileManager(), "0");
}

TEST_F(Journal, TheReplayGivesUpTheCopyThatTheCatalogDoesNotNameAndEmptiesTheJournal)
{
    registerEveryOutcome();
    EXPECT_EQ(startFileManager(), "0");
    expectEverythingSettled();
}

TEST_F(Journal, AFileDeletionThatIsDeferredAlreadyIsOnlyTakenOut)
{
    ASSERT_EQ(send(status, ServerFunction::VolumeNameToId, "ZL", driveC.name.c_str(), driveC.number),
              Code::Ok);
    const auto volume = static_cast<u32>(status.ulValue);
    ASSERT_EQ(send(status, ServerFunction::AddPath, "Z", "\\OMS_DATA\\FILE5.001"), Code::Ok);
    const auto pathId = static_cast<u32>(status.ulValue);
    const auto work =
        store::encoded(DeferredFunction{0, DeferredKind::DeleteFile, driveC.stgClass, 0, volume, pathId});
    ASSERT_EQ(send(status, ServerFunction::AddDeferred, "R", unsigned(work.size()), work.data()), Code::Ok);
    // This record carries the path id of the entry added above, with a 1 before it, where the
    // records that name a file by path alone have zeros. The replay must recognise the entry by
    // it; a second entry for the same file would fail the check below.
    registerOperation({0, 0, 1, pathId, 0, 0, driveC, "\\OMS_DATA\\FILE5.001", {}, ""});

    EXPECT_EQ(startFileManager(), "0");
    EXPECT_EQ(journalSize(), 0);
    EXPECT_THAT(deferredDeletions(), ::testing::ElementsAre("\\OMS_DATA\\FILE5.001"));
}

TEST_F(Journal, ARecordWhoseOutcomeCannotBeDecidedStaysForTheNextReplay)
{
    // A file deletion by path id on a volume that the registry does not know.
    registerOperation(
        {0, 0, 1, 12, 0, 0, {"NOSUCHVOL", 5, driveC.stgClass}, "\\OMS_DATA\\FILE8.001", {}, ""});
    EXPECT_EQ(startFileManager(), "0") << "one record does not fail the replay";
    EXPECT_EQ(journalSize(), 1);
    EXPECT_THAT(deferredDeletions(), ::testing::IsEmpty());
}

/// The kill walk dealt out over several tests, each taking every third message of one site, so that each
/// stays short under the thread sanitizer, where every helper process starts slowly.
constexpr u32 kKillStride = 3;

// The parameters are the site and the first message to kill at. With a stride of 3 the first
// messages are 1, 2 and 3, so the test starting at 2 kills at 2, 5, 8 and so on, and the three
// together cover each message of a site.
class KilledReplay : public Journal, public ::testing::WithParamInterface<std::tuple<const char*, u32>> {};

TEST_P(KilledReplay, IsFinishedByTheNextStartWithEachCopyGivenUpOnce)
{
    const auto [site, first] = GetParam();
    u32 message = first;
    for (;; message += kKillStride) {
        registerEveryOutcome();
        const int exitCode =
            test::Process::helper("startFileManagerUntilKilled", {site, std::to_string(message)}).wait();
        if (!kernel::testing::faultHappened()) {
            EXPECT_EQ(exitCode, 0) << site;
            expectEverythingSettled();
            break;
        }
        ASSERT_EQ(exitCode, 128 + SIGKILL) << site << " message " << message;
        EXPECT_EQ(startFileManager(), "0") << site << " message " << message;
        expectEverythingSettled();
        clearDeferredDeletions();
    }
    // Guards against a walk that ends too early to mean anything. The one starting at 1 must still
    // kill at 10 and can end at 13 at the earliest; those starting at 2 and 3 end at 11 and 12 or
    // later.
    EXPECT_GT(message, 10U) << site;
}

INSTANTIATE_TEST_SUITE_P(AtEachMessage, KilledReplay,
                         ::testing::Combine(::testing::Values("send", "receive"),
                                            ::testing::Range(u32{1}, u32{1} + kKillStride)));

TEST_F(Journal, AReplayKilledAtEachOfItsFileWritesIsFinishedByTheNextStart)
{
    u32 write = 1;
    for (;; ++write) {
        registerEveryOutcome();
        const int exitCode =
            test::Process::helper("startFileManagerUntilKilled", {"write", std::to_string(write)}).wait();
        if (!kernel::testing::faultHappened()) {
            EXPECT_EQ(exitCode, 0);
            expectEverythingSettled();
            break;
        }
        ASSERT_EQ(exitCode, 128 + SIGKILL) << "write " << write;
        EXPECT_EQ(startFileManager(), "0") << "write " << write;
        expectEverythingSettled();
        clearDeferredDeletions();
        // A failed round may leave records or deletions behind, and later rounds would then report
        // those again.
        if (::testing::Test::HasFailure())
            break;
    }
    EXPECT_GT(write, 1U) << "the staged copy's deletion is a write";
}

TEST_F(Journal, AReplayThatFailedAnswersItsCodeToEveryLaterStartWhileTheLibraryStaysLoaded)
{
    registerOperation({0, 0, 0, 0, 0, 0, driveC, "\\OMS_DATA\\FILE6.001", {}, ""});
    // With the server gone the journal cannot be listed, so the start in this process fails. This
    // process stays alive with the library loaded, which keeps the failed code for the helper
    // below although the server is back by then.
    killServer();
    EXPECT_EQ(OmsFmInit(&status), Code::JournalNotRead);
    restartServer();
    EXPECT_EQ(startFileManager(), std::to_string(toNumber(Code::JournalNotRead)));
    EXPECT_EQ(journalSize(), 1) << "the record waits for the next start of the machine";
}

/// Two processes start the library together. The first replays, and the second waits for it: until its
/// end, or for the five minutes that it waits at most, moved on by the clock here.
class StartingTogether : public Journal, public ::testing::WithParamInterface<bool> {};

TEST_P(StartingTogether, OneReplaysAndTheOtherTakesItsCodeOrGivesUpAfterFiveMinutes)
{
    const bool givesUp = GetParam();
    registerEveryOutcome();
    // Joining here, without a start, brings the shared data into being, so that the lock can be
    // watched before either helper runs.
    ASSERT_TRUE(filemgr::joinSharedData());
    // The start-up lock lies at offset 2 of the library's shared data, 6 bytes before the staging area's
    // record. It is zero until first taken, and a process that waits for it marks it.
    std::atomic_ref<u32> startupLock{*reinterpret_cast<u32*>(_LOCALSTAGINGAREAS() - 6)};
    constexpr u32 kWaiterMark = 0x2;
    ASSERT_EQ(startupLock.load(), 0U);

    // The server holds back its answers until both have begun: the first waits in its replay for the
    // journal's listing, which it is then to lose, and the second waits for the lock.
    pauseServer();
    test::Process first = test::Process::helper("startFileManagerLosingTheJournal");
    ASSERT_EQ(first.readLine(), "starting");
    // The second process is started after the first has taken the lock, which settles who replays
    // and who waits.
    ASSERT_TRUE(test::eventually([&] { return startupLock.load() != 0; }));
    test::Process second = test::Process::helper("startFileManager");
    const bool waits = test::eventually([&] { return (startupLock.load() & kWaiterMark) != 0; });
    std::string secondCode;
    if (waits && givesUp) {
        // Five minutes are 300,000 milliseconds. The second one's answer is read while the server
        // is still paused, so it cannot have come from the first one's replay ending.
        kernel::testing::advanceClock(300'000);
        secondCode = second.readLine();
    }
    // The server resumes before the assertion, since a fatal failure returns at once and would
    // leave it paused with both helpers waiting.
    resumeServer();
    ASSERT_TRUE(waits);

    const std::string failed = std::to_string(toNumber(Code::JournalNotRead));
    EXPECT_EQ(first.readLine(), failed);
    if (givesUp) {
        EXPECT_EQ(secondCode, std::to_string(toNumber(Code::NoLock)));
    } else {
        EXPECT_EQ(second.readLine(), failed) << "the first one's code, without a replay of its own";
    }
    EXPECT_EQ(first.wait(), 0);
    EXPECT_EQ(second.wait(), 0);
    EXPECT_EQ(journalSize(), 6) << "none of the six records was replayed";
    EXPECT_THAT(deferredDeletions(), ::testing::IsEmpty());
    EXPECT_TRUE(kernel::pathExists(kStagedCopy));
}

INSTANTIATE_TEST_SUITE_P(Journal, StartingTogether, ::testing::Bool());

TEST_F(Journal, AReplayKilledWhileAnotherProcessKeepsTheLibraryIsRunAgainByTheNextStart)
{
    // This process holds the shared data for the whole test, so the lock taken by the killed
    // replay outlives its owner and the next start has to deal with it.
    ASSERT_TRUE(filemgr::joinSharedData());
    registerEveryOutcome();
    EXPECT_EQ(test::Process::helper("startFileManagerUntilKilled", {"receive", "4"}).wait(), 128 + SIGKILL);
    ASSERT_TRUE(kernel::testing::faultHappened());
    EXPECT_EQ(startFileManager(), "0") << "the lock of the ended replay is taken over";
    expectEverythingSettled();

    // Registered after a replay has completed and while the library is still loaded: the start
    // succeeds but does not look at the journal again, so the record stays.
    registerOperation({0, 0, 0, 0, 0, 0, driveC, "\\OMS_DATA\\FILE7.001", {}, ""});
    EXPECT_EQ(startFileManager(), "0");
    EXPECT_EQ(journalSize(), 1) << "one replay in the life of the library";
}

} // namespace
} // namespace lumaris

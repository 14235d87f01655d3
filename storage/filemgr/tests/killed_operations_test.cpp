// The file manager's operations killed at each of their messages to and from the object server and at
// each of their file writes, a move through the staging area and a deletion whose volume is out of its
// drive among them, then the next start's replay and the deferred deletions carried out: the
// object's bytes are then in exactly the one file that the catalog names, and nothing else is left but
// at most the empty file made just before the journal record.
#include "platform/kernel/directory.h"
#include "platform/kernel/file.h"
#include "platform/kernel/ids.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/testing.h"
#include "storage/filemgr/filemgr.h"
#include "storage/filemgr/tests/operations_machine.h"
#include "store/volumes.h"
#include "tests/support/eventually.h"

#include <atomic>
#include <csignal>
#include <cstring>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace lumaris {
namespace {

using kernel::testing::FaultAction;
using kernel::testing::FaultSite;
using ::testing::IsEmpty;

constexpr const char* kStagingDirectory = "C:\\STAGING";
/// The one copy of an object that the staging area holds, as the object server would leave it. Not
/// under a name that the file manager gives its own copies in transit, which a start removes.
constexpr const char* kStagedCopy = "C:\\STAGING\\STAGED.001";

/// Runs one operation in a process of its own, killed at the planned point: "send" or "receive" for the
/// n-th message to or from the object server, "write" for its n-th file write. With "lose" it is not
/// killed, but the n-th answer of the object server is lost after the server acted; with "server" the
/// object server is killed at its own n-th write.
HELPER_PROCESS(operateUntilKilled)
{
    kernel::attachToMachine();
    mount::Client client;
    LmsStatus status;
    if (OmsFmInit(&status) != Code::Ok)
        return 2;
    const std::string& site = arguments.at(0);
    const std::string& operation = arguments.at(2);
    if (operation == "stage") {
        // The object server defines its staging area once it has found the mount manager after its start.
        u8* area = _LOCALSTAGINGAREAS();
        std::atomic_ref<u16> defined{*reinterpret_cast<u16*>(area + toNumber(StagingField::Defined))};
        if (!test::eventually([&] { return defined.load() != 0; }))
            return 3;
    }
    kernel::testing::Fault fault{.action = site == "lose" ? FaultAction::Fail : FaultAction::Die,
                                 .atCall = static_cast<u32>(std::stoul(arguments.at(1))),
                                 .process = kernel::currentProcessId()};
    if (site == "write" || site == "server") {
        fault.site = FaultSite::Write;
        if (site == "server")
            fault.process = test::objectServerProcess();
    } else {
        fault.site = site == "send" ? FaultSite::PipeSend : FaultSite::PipeReceive;
        fault.pathPart =
            store::kObjectServerPipe + std::string{fault.site == FaultSite::PipeSend ? " SEND" : " RECEIVE"};
    }
    kernel::testing::injectFault(fault);
    const auto hObj = static_cast<HOBJ>(std::stoul(arguments.at(3)));
    Code code = Code::Ok;
    if (operation == "move" || operation == "stage")
        code = OmsFmMoveObj(hObj, static_cast<u16>(std::stoul(arguments.at(4))),
                            static_cast<u8>(std::stoul(arguments.at(5))), 0, &client.blocks[0], &status);
    else if (operation == "delete" || operation == "offline")
        code = OmsFmDeleteObj(hObj, 0, &client.blocks[0], &status);
    else if (operation == "unstage" || operation == "replace") {
        u16 staging = operation == "replace" ? kStagingDeleteCurrent : u16{0};
        code = OmsFmUnstageObj(hObj, kStagedCopy, &staging, &client.blocks[0], &status);
    } else if (operation == "file") {
        const VolumeEntry driveC = test::defaultVolume();
        std::array<u8, mount::kIdentitySize> volume{};
        mount::writeIdentity(volume, {driveC.szName, driveC.ulSerial, driveC.bStgClass});
        code =
            OmsFmDeleteUnmanagedFile(volume.data(), arguments.at(4).c_str(), 0, &client.blocks[0], &status);
    }
    // A volume that is not in its drive fails the mount, and the deletion of its file is deferred.
    const Code expected = operation == "offline" ? Code::MountFailed : Code::Ok;
    return code == expected && status.usAux == 0 ? 0 : 1;
}

HELPER_PROCESS(replayJournal)
{
    kernel::attachToMachine();
    LmsStatus status;
    return OmsFmInit(&status) == Code::Ok ? 0 : 1;
}

/// So many steps apart are the points that one test kills at, so that each stays short.
constexpr u32 kStride = 2;

struct Walk {
    const char* operation;
    const char* site;
    u32 first;
};

class KilledOperation : public test::OperationsMachine, public ::testing::WithParamInterface<Walk> {
protected:
    /// For a move through the staging area: the object lies on SRC, a library's volume that others use as
    /// well once mounted, and goes to the group of DST, which lies on the shelf. Both are at C:.
    std::string scriptedManager() override { return staging() ? "holds=SRC mounted=6" : ""; }
    std::string secondScriptedManager() override { return staging() ? "holds=DST queried=2" : ""; }

    static bool staging() { return std::string_view{GetParam().operation} == "stage"; }
    static bool offline() { return std::string_view{GetParam().operation} == "offline"; }

    void SetUp() override
    {
        OperationsMachine::SetUp();
        if (!staging())
            return;
        ASSERT_EQ(
            OmsWsAddStgGroupVolume("SRC", 0, scriptedClass, 0, kNoStorageGroup, nullptr, nullptr, &status),
            Code::Ok);
        VolumeEntry shelved{};
        std::strcpy(shelved.szName, "DST");
        shelved.bStgClass = secondScriptedClass;
        shelfGroup = defineGroupOn(shelved);
    }

    /// The operator puts the archive's volume back, and the file deletions that waited for it are done.
    void settleDeferred()
    {
        if (offline())
            bringArchiveBack();
        carryOutDeferredDeletions();
    }

    /// The operation is an unstage whose staged bytes replace the object's file, deleted first.
    bool replacing = false;
    u16 shelfGroup = 0;
    bool stagedWhenKilled = false;

    /// Carries out the deferred file deletions, as a pass of the migration program does.
    void carryOutDeferredDeletions()
    {
        for (const DeferredFunction& work : deferred()) {
            ASSERT_EQ(work.usKind, DeferredKind::DeleteFile);
            ASSERT_EQ(OmsWsVolRegQueryVolumeID(work.ulVolumeId, &status), Code::Ok);
            const kernel::SegmentPtr<VolumeRecord> volume{status.valueAs<VolumeRecord>()};
            std::array<u8, mount::kIdentitySize> identity{};
            mount::writeIdentity(identity, {volume->szName, volume->ulSerial, volume->bStgClass});
            EXPECT_EQ(OmsFmDeleteUnmanagedFile(identity.data(), nullptr, work.ulPathId, block(), &status),
                      Code::Ok)
                << test::errorLogText();
        }
    }

    /// What the directories hold, for the message of a failure.
    static std::string listing()
    {
        std::string all;
        for (const char* directory : {"C:\\OMS_DATA", "D:\\OMS_DATA", kStagingDirectory})
            for (const std::string& name : kernel::listDirectory(directory).valueOr({}))
                all += std::string{directory} + "\\" + name + " [" +
                       kernel::readWholeFile(std::string{directory} + "\\" + name).valueOr("?") + "]\n";
        return all;
    }

    /// The files of both volumes' object directories that hold these bytes, and the empty ones.
    static std::pair<std::vector<std::string>, int> filesHolding(std::string_view contents)
    {
        std::vector<std::string> holding;
        int empty = 0;
        for (const char* directory : {"C:\\OMS_DATA", "D:\\OMS_DATA", kStagingDirectory}) {
            for (const std::string& name : kernel::listDirectory(directory).valueOr({})) {
                const std::string path = std::string{directory} + '\\' + name;
                const std::string bytes = kernel::readWholeFile(path).valueOr("?");
                if (bytes == contents)
                    holding.push_back(path.substr(2));
                else if (bytes.empty())
                    ++empty;
            }
        }
        return {holding, empty};
    }

    void expectSettled(HOBJ hObj, std::string_view contents, bool mayBeGone, const std::string& where)
    {
        EXPECT_EQ(journalSize(), 0) << where;
        EXPECT_THAT(deferred(), IsEmpty()) << where;
        const auto [holding, empty] = filesHolding(contents);
        EXPECT_LE(empty, 1) << where << listing();
        if (hObj == 0) {
            // A file deletion cut off before its record was registered has not begun.
            EXPECT_LE(holding.size(), 1U) << where;
            return;
        }
        if (!exists(hObj)) {
            EXPECT_TRUE(mayBeGone) << where;
            EXPECT_THAT(holding, IsEmpty()) << where;
            return;
        }
        const OmsObjectRecord record = test::objectRecord(hObj);
        ASSERT_EQ(holding.size(), 1U) << where;
        if (holding[0] == std::string_view{kStagedCopy}.substr(2) && replacing) {
            // The replacement has not taken place: the staged copy is still the caller's, untouched.
            return;
        }
        if ((record.fsFlags & kNoFile) != 0) {
            // An unstage that did not take place: the staged copy is still the object's, untouched.
            EXPECT_EQ(holding[0], std::string_view{kStagedCopy}.substr(2)) << where;
            return;
        }
        EXPECT_EQ(holding[0], record.szPath) << where;
        if ((record.fsFlags & kDeletionPending) == 0) {
            EXPECT_EQ(test::objectContents(hObj), contents) << where;
        }
    }

    /// Makes the object, marked for deletion when it is to be deleted, or for a file deletion a file that
    /// no object names.
    std::vector<std::string> prepare(const std::string& operation, HOBJ& hObj, const std::string& contents)
    {
        if (operation == "file") {
            hObj = 0;
            EXPECT_EQ(kernel::makeDirectories("C:\\OMS_DATA"), kernel::Error::None);
            EXPECT_EQ(kernel::writeWholeFile("C:\\OMS_DATA\\LOOSE.001", contents), kernel::Error::None);
            return {"file", "0", "\\OMS_DATA\\LOOSE.001"};
        }
        replacing = operation == "replace";
        if (operation == "offline")
            bringArchiveBack();
        hObj = test::storeObject(replacing ? "the former bytes" : contents);
        if (operation == "stage") {
            nameVolume(hObj, "SRC", scriptedClass);
            return {"stage", std::to_string(hObj), std::to_string(shelfGroup),
                    std::to_string(secondScriptedClass)};
        }
        if (operation == "offline") {
            // The object lies on the archive's volume, which is then taken out of its drive.
            EXPECT_EQ(move(hObj), Code::Ok);
            markForDeletion(hObj);
            takeArchiveOffline();
            return {"offline", std::to_string(hObj)};
        }
        if (operation == "unstage") {
            // The object's file moves into the staging area, where it is its only copy.
            const std::string path = std::string{"C:"} + test::objectRecord(hObj).szPath;
            EXPECT_EQ(kernel::writeWholeFile(kStagedCopy, contents), kernel::Error::None);
            EXPECT_EQ(kernel::deleteFile(path), kernel::Error::None);
            OmsObjectRecord record;
            LockToken token = 0;
            EXPECT_EQ(OmsWsGetRecord(hObj, &record, &token, kRecordData | kRecordLock, &status), Code::Ok);
            record.fsFlags |= kNoFile;
            std::memset(record.szVolumeName, 0, sizeof record.szVolumeName);
            std::memset(record.szPath, 0, sizeof record.szPath);
            record.ulVolumeSerial = 0;
            EXPECT_EQ(OmsWsPutRecord(hObj, kRecordData | kRecordLock, &record, token, &status), Code::Ok);
            return {"unstage", std::to_string(hObj)};
        }
        if (operation == "replace") {
            // The staged bytes are to replace the object's file, which goes first.
            EXPECT_EQ(kernel::writeWholeFile(kStagedCopy, contents), kernel::Error::None);
            return {"replace", std::to_string(hObj)};
        }
        if (operation == "move")
            return {"move", std::to_string(hObj), std::to_string(archiveGroup), std::to_string(archiveClass)};
        markForDeletion(hObj);
        return {"delete", std::to_string(hObj)};
    }
};

TEST_P(KilledOperation, LeavesTheBytesInTheOneFileThatTheCatalogNamesAfterTheNextStart)
{
    const Walk walk = GetParam();
    const std::string_view operation = walk.operation;
    const bool mayBeGone = operation != "move" && operation != "replace" && operation != "stage";
    // A move's lost answers are walked one by one, so that the walk meets the answer to the commit itself.
    const bool lostMoveAnswers = operation == "move" && std::string_view{walk.site} == "lose";
    bool metUnansweredCommit = false;
    u32 point = walk.first;
    for (;; point += lostMoveAnswers ? 1 : kStride) {
        const std::string where = std::string{walk.operation} + " " + walk.site + " " + std::to_string(point);
        const std::string contents = std::string{test::kContents} + " " + where;
        HOBJ hObj = 0;
        std::vector<std::string> arguments = prepare(walk.operation, hObj, contents);
        arguments.insert(arguments.begin(), {walk.site, std::to_string(point)});
        const auto placeOf = [&] {
            const OmsObjectRecord record = test::objectRecord(hObj);
            return std::string{record.szVolumeName, sizeof record.szVolumeName} + record.szPath;
        };
        const std::string sourcePlace = lostMoveAnswers ? placeOf() : std::string{};
        const int exitCode = test::Process::helper("operateUntilKilled", arguments).wait();
        const bool killed = kernel::testing::faultHappened();
        kernel::testing::clearFault();
        if (killed && lostMoveAnswers && placeOf() != sourcePlace) {
            // The server committed the move, and an answer after that was lost. Either the move had been
            // settled already, or the answer was the commit's own: then, until the next start settles it,
            // both copies stay, and so does the journal's record of the move.
            const std::size_t copies = filesHolding(contents).first.size();
            const u16 records = journalSize();
            EXPECT_TRUE((copies == 1 && records == 0) || (copies == 2 && records == 1))
                << where << ": " << copies << " copies and " << records << " journal records\n"
                << listing();
            metUnansweredCommit = metUnansweredCommit || (copies == 2 && records == 1);
        }
        if (!killed) {
            EXPECT_EQ(exitCode, 0) << where << test::errorLogText();
            settleDeferred();
            expectSettled(hObj, contents, mayBeGone, where);
            if (hObj == 0) {
                EXPECT_FALSE(kernel::pathExists("C:\\OMS_DATA\\LOOSE.001")) << where;
            }
            break;
        }
        if (std::string_view{walk.site} != "server" && std::string_view{walk.site} != "lose") {
            ASSERT_EQ(exitCode, 128 + SIGKILL) << where;
            if (staging() && !kernel::listDirectory(kStagingDirectory).valueOr({}).empty())
                stagedWhenKilled = true;
        }
        // The object server keeps the library loaded, so what the operation left is settled at the
        // next start of the machine's services, not when the next program loads the library; a killed
        // server starts again here too.
        restartServer();
        ASSERT_EQ(test::Process::helper("replayJournal").wait(), 0) << where;
        settleDeferred();
        expectSettled(hObj, contents, mayBeGone, where);
        if (::testing::Test::HasFailure())
            break;
    }
    EXPECT_GT(point, walk.first) << "the walk killed the operation";
    if (lostMoveAnswers) {
        EXPECT_TRUE(metUnansweredCommit) << "some lost answer was the answer to the committed move";
    }
    if (staging() && std::string_view{walk.site} != "server" && std::string_view{walk.site} != "lose") {
        EXPECT_TRUE(stagedWhenKilled) << "some kill fell while the file was in the staging area";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Points, KilledOperation,
    ::testing::Values(Walk{"move", "send", 1}, Walk{"move", "send", 2}, Walk{"move", "receive", 1},
                      Walk{"move", "receive", 2}, Walk{"move", "write", 1}, Walk{"delete", "send", 1},
                      Walk{"delete", "receive", 2}, Walk{"delete", "write", 1}, Walk{"move", "lose", 1},
                      Walk{"move", "lose", 2}, Walk{"delete", "lose", 1}, Walk{"delete", "lose", 2},
                      Walk{"file", "send", 1}, Walk{"file", "receive", 1}, Walk{"file", "write", 1},
                      Walk{"unstage", "send", 1}, Walk{"unstage", "receive", 2}, Walk{"unstage", "write", 1},
                      Walk{"unstage", "lose", 1}, Walk{"unstage", "lose", 2}, Walk{"move", "server", 1},
                      Walk{"move", "server", 2}, Walk{"delete", "server", 1}, Walk{"unstage", "server", 1},
                      Walk{"file", "server", 1}, Walk{"replace", "write", 1}, Walk{"replace", "send", 1},
                      Walk{"stage", "send", 1}, Walk{"stage", "send", 2}, Walk{"stage", "receive", 1},
                      Walk{"stage", "receive", 2}, Walk{"stage", "write", 1}, Walk{"stage", "write", 2},
                      Walk{"stage", "lose", 1}, Walk{"stage", "lose", 2}, Walk{"stage", "server", 1},
                      Walk{"offline", "send", 1}, Walk{"offline", "send", 2}, Walk{"offline", "receive", 1},
                      Walk{"offline", "receive", 2}, Walk{"offline", "write", 1}, Walk{"offline", "lose", 1},
                      Walk{"offline", "lose", 2}, Walk{"offline", "server", 1}, Walk{"move", "write", 2},
                      Walk{"delete", "send", 2}, Walk{"delete", "receive", 1}, Walk{"file", "send", 2},
                      Walk{"file", "receive", 2}, Walk{"file", "lose", 1}, Walk{"file", "lose", 2},
                      Walk{"unstage", "send", 2}, Walk{"unstage", "receive", 1}, Walk{"unstage", "write", 2},
                      Walk{"replace", "send", 2}, Walk{"replace", "write", 2}, Walk{"offline", "write", 2},
                      Walk{"delete", "server", 2}, Walk{"unstage", "server", 2}, Walk{"file", "server", 2},
                      Walk{"stage", "server", 2}, Walk{"offline", "server", 2}));

} // namespace
} // namespace lumaris

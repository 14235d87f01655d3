// The file manager's operations on stored objects against the real object server and the mount manager's
// primary in this process, with a second fixed drive as the archive's volume.
#include "base/utility/log.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/file.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/path_marks.h"
#include "platform/kernel/testing.h"
#include "storage/filemgr/filemgr.h"
#include "storage/filemgr/journal.h"
#include "storage/filemgr/tests/operations_machine.h"
#include "storage/filemgr/volume.h"

#include <cstring>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace lumaris {
namespace {

using test::kArchiveVolume;
using test::kContents;
using ::testing::IsEmpty;

// Runs moves, deletions and unstages on one stored object and checks the traces they leave: the
// record, the files on both drives, the journal, the deferred functions and the locks. The object
// starts on C: in the default group, and the derived fixtures add scripted volumes that have no
// room, are never mounted or are ejected in mid-operation. Throughout, the returned code and
// status.usAux are checked apart, since an operation can return Ok and still have left its work
// undone. An empty journal at the end shows that no operation is still recorded as under way.
class Operations : public test::OperationsMachine {
protected:
    void SetUp() override
    {
        OperationsMachine::SetUp();
        object = test::storeObject(kContents);
        // The path in the record has no drive, so the tests put "C:" in front of it to reach the
        // file.
        oldPath = test::objectRecord(object).szPath;
    }

    /// The object's lock and the lock of the destination `volume` were given back: both can be taken.
    void expectLocksGivenBack(const mount::Identity& volume, u16 group, const char* what)
    {
        OmsObjectRecord record;
        LockToken token = 0;
        // Getting the record with a lock is the check itself: it would not return Ok if the
        // operation still held the object.
        ASSERT_EQ(OmsWsGetRecord(object, &record, &token, kRecordData | kRecordLock | kRecordQuiet, &status),
                  Code::Ok)
            << what;
        // Without data to write, the call gives back the lock alone and the record stays as it is.
        ASSERT_EQ(OmsWsPutRecord(object, kRecordLock, nullptr, token, &status), Code::Ok);
        std::array<u8, mount::kIdentitySize> bytes{};
        mount::writeIdentity(bytes, volume);
        ASSERT_EQ(filemgr::serverRequest(store::ServerFunction::LockVolume, &status, "RS",
                                         unsigned{bytes.size()}, bytes.data(), unsigned{group}),
                  Code::Ok)
            << what;
        // The server returned the lock's token in ulValue. Releasing it leaves the volume free, as
        // it was before the check.
        EXPECT_EQ(filemgr::releaseVolumeLock(volume, static_cast<u32>(status.ulValue), &status), Code::Ok);
    }

    HOBJ object = 0;
    std::string oldPath;
};

TEST_F(Operations, AMoveCopiesTheFileToTheChosenVolumeAndLeavesNothingElse)
{
    ASSERT_EQ(move(object), Code::Ok);
    EXPECT_EQ(status.usAux, 0);
    const OmsObjectRecord record = test::objectRecord(object);
    EXPECT_STREQ(record.szVolumeName, kArchiveVolume);
    EXPECT_EQ(record.usStgGroup, archiveGroup);
    EXPECT_EQ(record.bStgClass, archiveClass);
    EXPECT_EQ(record.usMgtClass, archiveMgtClass);
    char expected[32];
    // The object's number as eight hex digits, then a counter: object 0x1A gives
    // \OMS_DATA\0000001A.001. That is 22 characters and the final zero, which fit the 32 bytes.
    std::snprintf(expected, sizeof expected, "\\OMS_DATA\\%08X.001", object);
    EXPECT_STREQ(record.szPath, expected);
    // The file is read straight from the drive here, and below once more through the object
    // server, so both the copy and the record that leads to it are checked.
    EXPECT_EQ(kernel::readWholeFile(std::string{"D:"} + record.szPath).valueOr(""), kContents);
    EXPECT_FALSE(kernel::pathExists("C:" + oldPath)) << "the old copy is gone";
    EXPECT_EQ(test::objectContents(object), kContents);
    EXPECT_EQ(journalSize(), 0);
    EXPECT_THAT(deferred(), IsEmpty());
}

TEST_F(Operations, AMoveWithinTheVolumesOfTheTargetChangesOnlyTheRecord)
{
    // The new group already holds the volume on which the object lies, so there is nothing to copy
    // and the path must stay the same.
    const u16 sameGroup = defineGroupOn(test::defaultVolume());
    ASSERT_EQ(OmsFmMoveObj(object, sameGroup, test::defaultVolume().bStgClass, 0, block(), &status),
              Code::Ok);
    EXPECT_EQ(status.usAux, 0);
    const OmsObjectRecord record = test::objectRecord(object);
    EXPECT_EQ(record.usStgGroup, sameGroup);
    EXPECT_EQ(record.szPath, oldPath);
    EXPECT_EQ(test::objectContents(object), kContents);
    EXPECT_EQ(journalSize(), 0);
}

TEST_F(Operations, ABusyObjectIsLeftForLaterWithoutALogEntry)
{
    OmsObjectRecord record;
    LockToken token = 0;
    // The test itself holds the object's lock, which stands for another user at work on it.
    ASSERT_EQ(OmsWsGetRecord(object, &record, &token, kRecordData | kRecordLock, &status), Code::Ok);
    // The status is cleared so that usAux and ulLogEntry can come from the next call alone and not
    // from an earlier one.
    status = {};
    // A busy object is no failure: the code is Ok, and usAux 1 alone says that the move is still
    // to be done.
    EXPECT_EQ(move(object), Code::Ok);
    EXPECT_EQ(status.usAux, 1);
    EXPECT_EQ(status.ulLogEntry, 0U);
    status = {};
    EXPECT_EQ(OmsFmDeleteObj(object, 0, block(), &status), Code::Ok);
    EXPECT_EQ(status.usAux, 1);
    EXPECT_EQ(status.ulLogEntry, 0U);
    // The lock is given back without data, so the record read next shows what the two refused
    // operations left.
    ASSERT_EQ(OmsWsPutRecord(object, kRecordLock, nullptr, token, &status), Code::Ok);
    EXPECT_STREQ(test::objectRecord(object).szPath, oldPath.c_str());
}

TEST_F(Operations, OnlyAnObjectMarkedForDeletionIsDeletedWithItsFile)
{
    // An object without the deletion mark is refused with an error, not put off, and its file must
    // still be there.
    EXPECT_EQ(OmsFmDeleteObj(object, 0, block(), &status), Code::DatabaseFailure);
    EXPECT_TRUE(kernel::pathExists("C:" + oldPath));

    markForDeletion(object);
    status = {};
    ASSERT_EQ(OmsFmDeleteObj(object, 0, block(), &status), Code::Ok);
    EXPECT_EQ(status.usAux, 0);
    EXPECT_FALSE(kernel::pathExists("C:" + oldPath));
    EXPECT_FALSE(exists(object));
    EXPECT_EQ(journalSize(), 0);
    EXPECT_THAT(deferred(), IsEmpty());
}

TEST_F(Operations, AVolumeThatCannotBeMountedDefersTheDeletionUntilItIsBack)
{
    ASSERT_EQ(move(object), Code::Ok);
    // The path is noted now, because the deletion removes the record that holds it.
    const std::string archived = std::string{"D:"} + test::objectRecord(object).szPath;
    markForDeletion(object);
    takeArchiveOffline();
    status = {};
    // The mount's failure is returned although usAux is 0: the object is gone from the store, and
    // the file's deletion has passed to the deferred functions.
    EXPECT_EQ(OmsFmDeleteObj(object, 0, block(), &status), Code::MountFailed);
    EXPECT_EQ(status.usAux, 0) << "settled once deferred";
    EXPECT_FALSE(exists(object));
    EXPECT_EQ(journalSize(), 0);
    const std::vector<DeferredFunction> waiting = deferred();
    ASSERT_EQ(waiting.size(), 1U);
    EXPECT_EQ(waiting[0].usKind, DeferredKind::DeleteFile);
    // Looks at drive D: directly, without a mount, so it finds the file although the drive now
    // bears another label.
    EXPECT_TRUE(kernel::pathExists(archived));

    bringArchiveBack();
    status = {};
    // The object no longer exists, so the file is named by the path id from the deferred function.
    // The identity is a temporary, which lives until this whole call has returned.
    ASSERT_EQ(
        OmsFmDeleteUnmanagedFile(archiveIdentity().data(), nullptr, waiting[0].ulPathId, block(), &status),
        Code::Ok);
    EXPECT_EQ(status.usAux, 0);
    EXPECT_FALSE(kernel::pathExists(archived));
    // Once the file is deleted its deferred function must go too, or the same deletion would be
    // tried again.
    EXPECT_THAT(deferred(), IsEmpty());
    EXPECT_EQ(journalSize(), 0);
}

TEST_F(Operations, AnUnstageCopiesTheStagedFileOntoAVolumeOfTheObjectsGroup)
{
    ASSERT_EQ(kernel::writeWholeFile("C:\\STAGING\\LMSOMSFM.001", "newer bytes"), kernel::Error::None);
    // The value goes both ways: it asks for the current staged file to be deleted, and comes back
    // changed to say that this was done.
    u16 staging = kStagingDeleteCurrent;
    ASSERT_EQ(OmsFmUnstageObj(object, "C:\\STAGING\\LMSOMSFM.001", &staging, block(), &status), Code::Ok);
    EXPECT_EQ(status.usAux, 0);
    EXPECT_EQ(staging, kStagingCurrentDeleted);
    EXPECT_FALSE(kernel::pathExists("C:\\STAGING\\LMSOMSFM.001"));
    // The former copy went first; the new one does not take its name, which the record still gave.
    EXPECT_NE(test::objectRecord(object).szPath, oldPath);
    EXPECT_EQ(kernel::listDirectory("C:\\OMS_DATA").valueOr({}).size(), 1U) << "no placeholder is left";
    EXPECT_EQ(kernel::readWholeFile("C:" + std::string{test::objectRecord(object).szPath}).valueOr(""),
              "newer bytes");
    EXPECT_EQ(test::objectContents(object), "newer bytes");
    EXPECT_EQ(journalSize(), 0);

    markForDeletion(object);
    ASSERT_EQ(kernel::writeWholeFile("C:\\STAGING\\LMSOMSFM.002", "staged"), kernel::Error::None);
    staging = 0;
    EXPECT_EQ(OmsFmUnstageObj(object, "C:\\STAGING\\LMSOMSFM.002", &staging, block(), &status), Code::Ok);
    // An object marked for deletion takes no new contents. The code is again Ok, and usAux 2 sets
    // this case apart from the 1 of an object left for later.
    EXPECT_EQ(status.usAux, 2);
    EXPECT_TRUE(kernel::pathExists("C:\\STAGING\\LMSOMSFM.002")) << "left alone";
}

TEST_F(Operations, AGroupWithoutRoomTakesInAVolumeOfNoGroupAndALockedVolumeIsPassedOver)
{
    ASSERT_EQ(kernel::createDrive('E', "VOL2"), kernel::Error::None);
    const u32 serial = kernel::volumeLabel('E')->serial;
    ASSERT_EQ(
        OmsWsAddStgGroupVolume("VOL2", serial, archiveClass, 0, kNoStorageGroup, nullptr, "E:\\", &status),
        Code::Ok);
    const MgtClassEntry station{archiveClass, 0};
    ASSERT_EQ(callSync(LmsDefineObjectMgtClass, &status, "NEW", u32{0}, u32{0}, u16{1}, &station), Code::Ok);
    ASSERT_EQ(callSync(LmsDefineObjectStgGroup, &status, u16{status.usAux}, "NEW"), Code::Ok);
    const u16 group = status.usAux;

    mount::Identity chosen;
    u32 lock = 0;
    // Class 0 leaves the choice to the search, which takes the class of the group's first station.
    // On success it also returns the lock it now holds on the chosen volume.
    ASSERT_EQ(filemgr::OmsWsFindVolume(object, 5000, group, 0, {}, chosen, lock, &status), Code::Ok);
    EXPECT_EQ(chosen.name, "VOL2");
    EXPECT_EQ(chosen.stgClass, archiveClass) << "the group's first station";
    EXPECT_NE(lock, 0U);
    ASSERT_EQ(OmsWsQryStgGroupVolumes(group, archiveClass, &status), Code::Ok);
    const kernel::SegmentPtr<VolumeEntry> listed{status.valueAs<VolumeEntry>()};
    ASSERT_EQ(status.usAux, 1);
    EXPECT_STREQ(listed->szName, "VOL2") << "taken into the group";

    mount::Identity second;
    u32 secondLock = 0;
    // The first lock is still held, so the group's one volume is passed over. The failed search
    // must leave secondLock at 0, as there is nothing to release.
    EXPECT_EQ(filemgr::OmsWsFindVolume(object, 5000, group, archiveClass, {}, second, secondLock, &status),
              Code::NoSpace)
        << "its only volume is locked";
    EXPECT_EQ(secondLock, 0U);
    // With the lock released, the next NoSpace can come only from the list of excluded volumes;
    // the last search, with neither in its way, finds VOL2 again.
    ASSERT_EQ(filemgr::releaseVolumeLock(chosen, lock, &status), Code::Ok);
    const mount::Identity excluded[] = {chosen};
    EXPECT_EQ(
        filemgr::OmsWsFindVolume(object, 5000, group, archiveClass, excluded, second, secondLock, &status),
        Code::NoSpace);
    ASSERT_EQ(filemgr::OmsWsFindVolume(object, 5000, group, archiveClass, {}, second, secondLock, &status),
              Code::Ok);
    EXPECT_EQ(second.name, "VOL2");
}

// What stands in the way of the move: the first two concern the destination, the last the volume
// the object comes from.
enum class Hindrance : u8 { NoRoom, WriteProtected, SourceNeverMounted };

struct Hindered {
    const char* what;
    Hindrance hindrance;
    Code code;
};

class HinderedMove : public Operations, public ::testing::WithParamInterface<Hindered> {
protected:
    /// Serves the volume TIGHT, with no room once mounted, or the volume SLOW, whose mounts are never
    /// completed.
    std::string scriptedManager() override
    {
        // Read while SetUp() starts the mounter. The write-protected case also gets the script for
        // SLOW, but never names that volume.
        return GetParam().hindrance == Hindrance::NoRoom ? "holds=TIGHT capacity=1" : "holds=SLOW complete=4";
    }

    static std::string adminLog()
    {
        return kernel::readWholeFile(kernel::joinPath(kProductDirectory, kAdminLogName) + ".LOG").valueOr("");
    }

    /// The object's file stays where it is, but its record names the volume SLOW, which is mounted at C:.
    void nameSlowVolume()
    {
        // The volume must be known to the server before a record names it; both give it serial 0
        // and the scripted class, so that they match.
        ASSERT_EQ(
            OmsWsAddStgGroupVolume("SLOW", 0, scriptedClass, 0, kNoStorageGroup, nullptr, nullptr, &status),
            Code::Ok);
        nameVolume(object, "SLOW", scriptedClass);
    }
};

TEST_P(HinderedMove, LeavesTheObjectAndItsLocksAsTheyWereAndNothingElseBehind)
{
    const Hindered& test = GetParam();
    // These defaults aim at VOL1 and serve the write-protected case as they are; the other cases
    // replace what differs.
    u16 group = archiveGroup;
    u8 stgClass = archiveClass;
    mount::Identity target{kArchiveVolume, archiveSerial(), archiveClass};
    switch (test.hindrance) {
    case Hindrance::NoRoom:
        // Its room is not known until it is mounted.
        ASSERT_EQ(
            OmsWsAddStgGroupVolume("TIGHT", 0, scriptedClass, 0, archiveGroup, nullptr, nullptr, &status),
            Code::Ok);
        // TIGHT shares the group with VOL1, so it is the class that directs the move to it.
        stgClass = scriptedClass;
        target = {"TIGHT", 0, scriptedClass};
        break;
    case Hindrance::WriteProtected:
        ASSERT_EQ(kernel::setPathMarks("D:", {.writeProtected = true}), kernel::Error::None);
        // 16 tries, 15 seconds apart, in a quarter of a second; the mounts' twenty minutes still take more
        // than a second, which no mount under load comes near.
        kernel::testing::setClockSpeed(1'000);
        break;
    case Hindrance::SourceNeverMounted:
        nameSlowVolume();
        // Here the move runs the other way, from SLOW to the default volume, so the destination is
        // at hand and only the source keeps the operation waiting.
        group = kDefaultStorageGroup;
        stgClass = test::defaultVolume().bStgClass;
        target = {test::defaultVolume().szName, test::defaultVolume().ulSerial, stgClass};
        ASSERT_EQ(INITSKIP(), Code::Ok);
        // 1200 seconds at 10'000 times the speed pass in 0.12 seconds.
        kernel::testing::setClockSpeed(10'000); // twenty minutes for an operator
        break;
    }
    // Read after the switch, since the last case has by then changed the volume in the record on
    // purpose.
    const OmsObjectRecord before = test::objectRecord(object);

    status = {};
    EXPECT_EQ(OmsFmMoveObj(object, group, stgClass, 0, block(), &status), test.code) << test.what;
    // All three cases leave the work undone, including the one without room, whose code is Ok.
    EXPECT_EQ(status.usAux, 1) << test.what;
    EXPECT_EQ(status.ulLogEntry, 0U) << test.what << ": not logged";

    const OmsObjectRecord after = test::objectRecord(object);
    EXPECT_STREQ(after.szVolumeName, before.szVolumeName) << test.what;
    EXPECT_STREQ(after.szPath, before.szPath) << test.what;
    EXPECT_EQ(kernel::readWholeFile("C:" + oldPath).valueOr(""), kContents) << test.what;
    // A directory that was never made counts as empty, so the check also holds when the move did
    // not get as far as D:.
    EXPECT_THAT(kernel::listDirectory("D:\\OMS_DATA").valueOr({}), IsEmpty()) << test.what;
    // The one file is the object's own; a second would be a placeholder or a partial copy left
    // behind.
    EXPECT_EQ(kernel::listDirectory("C:\\OMS_DATA").valueOr({}).size(), 1U) << test.what;
    EXPECT_EQ(journalSize(), 0) << test.what;
    EXPECT_THAT(deferred(), IsEmpty()) << test.what;
    expectLocksGivenBack(target, group, test.what);

    const std::string log = adminLog();
    constexpr std::string_view kWriteProtected = "9CA OmsFmFileCreate";
    // Counts the message as none, one or several: if the first and the last place found are the
    // same, it stands there once. The write-protected case tries many times but must tell the
    // administrator once.
    const size_t told = log.find(kWriteProtected) == std::string::npos            ? 0
                        : log.find(kWriteProtected) == log.rfind(kWriteProtected) ? 1
                                                                                  : 2;
    EXPECT_EQ(told, test.hindrance == Hindrance::WriteProtected ? 1U : 0U) << test.what;
    if (test.hindrance == Hindrance::SourceNeverMounted) {
        // Asks for the scripted class together with the default group, the object's own group, and
        // not for the destination's class.
        EXPECT_EQ(ISSKIP(scriptedClass, kDefaultStorageGroup), 1)
            << "the source's class and group are skipped";
        EXPECT_EQ(mount::Client::answer(*block()), Code::Cancelled) << "the mount was withdrawn";
    }
}

INSTANTIATE_TEST_SUITE_P(Hindrances, HinderedMove,
                         ::testing::Values(Hindered{"a destination without room", Hindrance::NoRoom,
                                                    Code::Ok},
                                           Hindered{"a write-protected destination",
                                                    Hindrance::WriteProtected, Code::VolumeNotAvailable},
                                           Hindered{"a source that no operator mounts in twenty minutes",
                                                    Hindrance::SourceNeverMounted, Code::MountTimedOut}));

// One case of the ejection; the four combinations of the two flags are all run below.
struct Ejection {
    const char* what;
    bool unstage; ///< the copy comes from the staging area
    bool putBack; ///< the volume is in its drive again for the next check
};

/// The destination OPT1 is ejected by force after the copy, for the copy's second check: every earlier
/// check of a move or an unstage finds it in its drive.
class EjectedDestination : public Operations, public ::testing::WithParamInterface<Ejection> {
protected:
    // Counts the checks of the whole operation, not of the copy: the copy's second check is the
    // fourth in all. The script thus reads eject=4, with back=5 if the volume returns for the
    // check after it.
    static constexpr u32 kSecondCheckOfCopy = 4;

    std::string scriptedManager() override
    {
        std::string script = "holds=OPT1 eject=" + std::to_string(kSecondCheckOfCopy);
        if (GetParam().putBack)
            script += " back=" + std::to_string(kSecondCheckOfCopy + 1);
        return script;
    }

    void SetUp() override
    {
        Operations::SetUp();
        // Needs the scripted class and the archive's group, which exist only once the base SetUp()
        // has run.
        ASSERT_EQ(
            OmsWsAddStgGroupVolume("OPT1", 0, scriptedClass, 0, archiveGroup, nullptr, nullptr, &status),
            Code::Ok);
    }
};

TEST_P(EjectedDestination, EndsUnavailableWithTheObjectWholeAndTheCopyDeletedOrItsDeletionDeferred)
{
    const Ejection& test = GetParam();
    constexpr const char* kStaged = "C:\\STAGING\\LMSOMSFM.001";
    if (test.unstage) {
        ASSERT_EQ(kernel::writeWholeFile(kStaged, kContents), kernel::Error::None);
    }
    // OPT1 lies at C:, so the new copy would be the object's second file there.
    char copyName[32];
    // The object's first file has the counter 001, so a copy in the same directory takes 002.
    std::snprintf(copyName, sizeof copyName, "C:\\OMS_DATA\\%08X.002", object);
    // Taken before the object is filed anew, which changes its group and class but neither the
    // volume's name nor the path compared below.
    const OmsObjectRecord before = test::objectRecord(object);
    if (test.unstage) {
        // The object is filed on OPT1's class so that the staged copy goes there.
        OmsObjectRecord record;
        LockToken token = 0;
        ASSERT_EQ(OmsWsGetRecord(object, &record, &token, kRecordData | kRecordLock, &status), Code::Ok);
        record.usStgGroup = archiveGroup;
        record.bStgClass = scriptedClass;
        ASSERT_EQ(OmsWsPutRecord(object, kRecordData | kRecordLock, &record, token, &status), Code::Ok);
    }

    status = {};
    u16 staging = 0;
    // A move and an unstage must end alike here, so the checks that follow serve both; the staging
    // value starts at 0, which asks for no deletion.
    const Code code = test.unstage ? OmsFmUnstageObj(object, kStaged, &staging, block(), &status)
                                   : OmsFmMoveObj(object, archiveGroup, scriptedClass, 0, block(), &status);
    EXPECT_EQ(code, Code::VolumeNotAvailable) << test.what;
    EXPECT_EQ(status.usAux, 1) << test.what << ": not carried out";
    EXPECT_EQ(status.ulLogEntry, 0U) << test.what << ": not logged";

    const OmsObjectRecord after = test::objectRecord(object);
    EXPECT_STREQ(after.szVolumeName, before.szVolumeName) << test.what;
    EXPECT_STREQ(after.szPath, before.szPath) << test.what;
    // The object's old file must outlast the failure, because its record still points there.
    EXPECT_EQ(kernel::readWholeFile("C:" + oldPath).valueOr(""), kContents) << test.what;
    if (test.unstage) {
        EXPECT_EQ(kernel::readWholeFile(kStaged).valueOr(""), kContents)
            << test.what << ": the staged copy stays";
    }
    EXPECT_EQ(journalSize(), 0) << test.what;
    const std::vector<DeferredFunction> left = deferred();
    // With OPT1 back in its drive, the new copy can be deleted at once and nothing is deferred.
    if (test.putBack) {
        EXPECT_FALSE(kernel::pathExists(copyName)) << test.what;
        EXPECT_THAT(left, IsEmpty()) << test.what;
    } else {
        // The copy was made before the volume went: it waits on OPT1 for its deferred deletion.
        EXPECT_EQ(kernel::readWholeFile(copyName).valueOr(""), kContents) << test.what;
        // One deferred function stands for the one copy that could not be deleted.
        EXPECT_EQ(left.size(), 1U) << test.what;
    }
    // The lock on OPT1 is kept by the server, so it can be taken and given back here even while
    // the volume is out of its drive.
    expectLocksGivenBack({"OPT1", 0, scriptedClass}, archiveGroup, test.what);
}

INSTANTIATE_TEST_SUITE_P(AfterTheCopy, EjectedDestination,
                         ::testing::Values(Ejection{"a move, OPT1 gone", false, false},
                                           Ejection{"a move, OPT1 put back", false, true},
                                           Ejection{"an unstage, OPT1 gone", true, false},
                                           Ejection{"an unstage, OPT1 put back", true, true}));

} // namespace
} // namespace lumaris

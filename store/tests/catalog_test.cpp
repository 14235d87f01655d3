/*
 * Exercises the catalog: how objects get records and files, how existing files are taken in and
 * given back, and how locks, deletions and queued moves affect a record. The fixture keeps the
 * record and lock token of a get, and a put sends the same two members, so a test has to get a
 * record under its lock before it puts it. Several tests restart the server in the middle to show
 * that a result is stored and does not merely live in memory. Files on the test's drive are
 * checked directly wherever the catalog's word is not enough.
 */
#include "platform/kernel/drive.h"
#include "platform/kernel/testing.h"
#include "store/tests/store_test.h"

#include <filesystem>

namespace lumaris::test {
namespace {

class Catalog : public StoreTest {
protected:
    // Returns nothing because ASSERT_EQ can only be used in a function that returns void.
    static void makeFile(const std::string& path, std::string_view contents)
    {
        kernel::makeDirectories(kernel::directoryOf(path));
        ASSERT_EQ(kernel::writeWholeFile(path, contents), kernel::Error::None);
    }

    Code get(HOBJ hObj, u16 access) { return OmsWsGetRecord(hObj, &record, &token, access, &status); }
    Code put(HOBJ hObj, u16 access) { return OmsWsPutRecord(hObj, access, &record, token, &status); }
    // Names no volume, so the outcome depends on the storage class alone.
    Code migrate(HOBJ hObj, u8 stgClass)
    {
        return callSync(LmsMigrateObject, &status, hObj, nullptr, 0, stgClass);
    }

    // Overwritten by a get and sent back by a put, so a test can change a field in between.
    OmsObjectRecord record;
    LockToken token = kNoLockToken;
};

TEST_F(Catalog, ANewObjectGetsAFileOnAVolumeOfItsGroup)
{
    // Fixes the date that the record will carry. 1993 is year 13 from 1980, so the packed value is
    // 6656 + 160 + 14 = 6830.
    kernel::testing::setClock({1993, 5, 14});
    const VolumeEntry volume = defaultVolume();
    // Occupies the first file name, so the server has to move on to extension 002 without touching
    // the foreign file.
    makeFile("C:\\OMS_DATA\\00000001.001", "somebody else's");
    const HOBJ hObj = storeObject("text", 4);

    record = objectRecord(hObj);
    EXPECT_STREQ(record.szPath, "\\OMS_DATA\\00000001.002");
    EXPECT_EQ(record.usClassDate, 13 << 9 | 5 << 5 | 14);
    EXPECT_EQ(record.fsFlags, 0);
    ASSERT_EQ(callSync(LmsQueryObject, &status, hObj), Code::Ok);
    const auto query = result<ObjectQueryRecord>();
    EXPECT_EQ(std::tuple(query->bContentClass, query->bStgClass, query->usStgGroup, query->ulVolumeSerial),
              std::tuple(4, 1, 1, volume.ulSerial));
    EXPECT_STREQ(query->szVolumeName, volume.szName);
    EXPECT_EQ(OmsQueryContClsID(hObj, &status), Code::Ok);
    EXPECT_EQ(status.usAux, 4);

    // A creation that closes again returns no access handle, hence the 0, and the object can be
    // read as empty straight away.
    EXPECT_EQ(create(kCloseAgain, 1, volume.szName, volume.ulSerial), Code::Ok);
    EXPECT_EQ(status.usAux, 0);
    EXPECT_EQ(objectContents(handle()), "");
    EXPECT_EQ(create(kCloseAgain, 0), Code::BadStorageGroup);
    EXPECT_EQ(create(kCloseAgain, 9), Code::BadStorageGroup);
    EXPECT_EQ(create(kCloseAgain, 1, "NOWHERE"), Code::BadVolumeName);
    // The name is right but the serial is not, which is told apart from an unknown name.
    EXPECT_EQ(create(kCloseAgain, 1, volume.szName, volume.ulSerial + 1), Code::BadVolumeSerial);
    EXPECT_EQ(create(kCloseAgain, 1, nullptr, 0, 9), Code::BadStorageClass);
}

TEST_F(Catalog, ADeletionTakesRecordAndFileButNotOfAnOpenObject)
{
    const HOBJ hObj = storeObject("text");
    const HOBJACC reader = openObject(hObj, OpenMode::Read);
    // The flag is worked out from the present opens at each get. The exact comparison also shows
    // that no other flag is set.
    EXPECT_EQ(objectRecord(hObj).fsFlags, kObjectOpen);
    EXPECT_EQ(remove(hObj), Code::ObjectBusy);
    EXPECT_EQ(close(reader), Code::Ok);
    EXPECT_EQ(remove(hObj), Code::Ok);
    EXPECT_THAT(dataFiles(), IsEmpty());
    EXPECT_EQ(remove(hObj), Code::BadObjectHandle);

    // The highest handle has just been deleted, so a server that derived the next one from the
    // surviving records would hand it out again.
    restartServer();
    EXPECT_EQ(storeObject("next"), hObj + 1) << "a handle is never used again";
}

TEST_F(Catalog, AFileIsCataloguedWhereItLiesTaggedAndHandedBack)
{
    makeFile("C:\\Scans\\00000000.TMP", "page");
    // Neither the drive letter nor the case matches the file. The object is still found, and the
    // path handed back later has the file system's own spelling.
    ASSERT_EQ(catalog("Z:\\SCANS\\00000000.tmp"), Code::Ok);
    const HOBJ hObj = handle();
    restartServer();
    EXPECT_EQ(objectContents(hObj), "page");
    const auto tag = kernel::File::open("C:\\Scans\\00000000.TMP")->extendedAttribute(kObjectTagName);
    // Not all host file systems have extended attributes, so the tag is compared only where it
    // could be written.
    if (tag.error() != kernel::Error::AttributesUnsupported) {
        EXPECT_THAT(tag.valueOr({}), ElementsAre(0xDF, 0xFF, 0, 0, 3, 0, 0xFE, 0xFF, 4, 0, 1, 0, 0, 0, 0xFE,
                                                 0xFF, 2, 0, 3, 0, 0xFD, 0xFF, 4, 0, 's', 'c', 'a', 'n'));
    }

    char volume[kVolumeNameSize];
    u32 serial = 0;
    // Gives up the record but keeps the file: the path comes in ulValue, and the volume's name and
    // serial in the two arguments.
    ASSERT_EQ(callSync(LmsDeleteObjectReference, &status, hObj, volume, &serial), Code::Ok);
    EXPECT_STREQ(result<char>().get(), "\\Scans\\00000000.TMP");
    EXPECT_STREQ(volume, defaultVolume().szName);
    EXPECT_EQ(serial, defaultVolume().ulSerial);
    EXPECT_THAT(storedObjects(), IsEmpty());
    EXPECT_EQ(kernel::readWholeFile("C:\\Scans\\00000000.TMP").valueOr(""), "page");
}

TEST_F(Catalog, NoFileBelongsToTwoObjectsAndNoneOfTheServersToAny)
{
    makeFile("C:\\SCANS\\A.TIF", "page");
    // Provides a second path to the same directory, so that comparing path texts would not be
    // enough to recognise a file.
    std::filesystem::create_directory_symlink("SCANS", *kernel::hostPath("C:\\LINK"));
    // This volume's root lies inside the first volume, so one file can be named through either.
    ASSERT_EQ(OmsWsAddStgGroupVolume("INNER", 7, 1, 0, 1, nullptr, "C:\\SCANS", &status), Code::Ok);
    ASSERT_EQ(catalog("\\SCANS\\A.TIF"), Code::Ok);

    // The first two cases reach the file that already has an object, by another spelling and
    // through the link, and are answered as if it did not exist. A path with two dots is refused
    // for its form, although it would lead to that file, and so is the server's own database.
    const std::pair<const char*, Code> kCases[] = {
        {"\\scans\\.\\\\a.tif", Code::FileNotFound},
        {"\\LINK\\A.TIF", Code::FileNotFound},
        {"\\SCANS\\MISSING.TIF", Code::FileNotFound},
        {"\\SCANS", Code::FileNotFound},
        {"\\SCANS\\..\\SCANS\\A.TIF", Code::BadPath},
        {"\\LUMARIS\\DATABASE\\OBJECTS.DB", Code::BadPath},
        {"A.TIF", Code::BadPath},
        {nullptr, Code::NullPath},
    };
    for (const auto& [path, code] : kCases)
        EXPECT_EQ(catalog(path), code) << (path ? path : "null");
    // On this volume the short path means C:\SCANS\A.TIF again. The volume's name is matched
    // without regard to case.
    EXPECT_EQ(catalog("\\A.TIF", "inner"), Code::FileNotFound);
    EXPECT_EQ(catalog(('\\' + std::string(233, 'x')).c_str()), Code::BadPath);
    EXPECT_EQ(storedObjects().size(), 1U);
}

TEST_F(Catalog, AnObjectThatWasNeverCommittedIsHandedOverByTheStager)
{
    ASSERT_EQ(create(kKeepOpen), Code::Ok);
    const HOBJ hObj = handle();
    const HOBJACC file = status.usAux;
    // Filled with values that must be overwritten: without a volume the name comes back empty and
    // the serial 0.
    char volume[kVolumeNameSize] = "x";
    u32 serial = 9;
    EXPECT_EQ(callSync(LmsDeleteObjectReference, &status, hObj, volume, &serial), Code::ObjectBusy);
    EXPECT_EQ(close(file), Code::Ok);
    EXPECT_EQ(objectContents(hObj), "");

    ASSERT_EQ(callSync(LmsDeleteObjectReference, &status, hObj, volume, &serial), Code::Ok);
    const auto path = result<char>();
    restartServer();
    // With no volume the path is a full one. The file now belongs to the caller, so a restarted
    // server must not clear it away.
    EXPECT_TRUE(kernel::pathExists(path.get()));
    EXPECT_EQ(std::pair(std::string{volume}, serial), std::pair(std::string{}, 0U));
    EXPECT_EQ(get(hObj, kRecordData), Code::BadObjectHandle);
}

TEST_F(Catalog, ARecordIsWrittenOnlyUnderItsLock)
{
    kernel::testing::setClockSpeed(1000);
    const HOBJ hObj = storeObject("text");
    ASSERT_EQ(get(hObj, kRecordData | kRecordLock), Code::Ok);
    // A second lock is refused even to the process that holds the first, and with kRecordQuiet
    // nothing is logged. Reading without a lock still works.
    EXPECT_EQ(get(hObj, kRecordLock | kRecordRetry | kRecordQuiet), Code::ObjectBusy);
    EXPECT_EQ(status.ulLogEntry, 0U);
    EXPECT_EQ(get(hObj, kRecordData), Code::Ok);
    EXPECT_EQ(remove(hObj), Code::ObjectBusy);

    record.fsFlags = kDeletionPending | kObjectOpen;
    // A wrong token must leave the record as it was, which the next line confirms.
    EXPECT_NE(OmsWsPutRecord(hObj, kRecordData | kRecordLock, &record, token + 1, &status), Code::Ok);
    EXPECT_EQ(objectRecord(hObj).fsFlags, 0);
    EXPECT_EQ(put(hObj, kRecordData | kRecordLock), Code::Ok);
    EXPECT_EQ(put(hObj, kRecordLock), Code::Ok);
    // The open flag was in the record that was put but is not stored, so the deletion flag alone
    // remains.
    EXPECT_EQ(objectRecord(hObj).fsFlags, kDeletionPending);

    // An object marked for deletion still has its record, but opens, queries and moves are
    // refused.
    EXPECT_EQ(open(hObj, OpenMode::Read), Code::ObjectDeleted);
    EXPECT_EQ(callSync(LmsQueryObject, &status, hObj), Code::ObjectDeleted);
    EXPECT_EQ(migrate(hObj, 2), Code::ObjectDeleted);
}

TEST_F(Catalog, APutDoesNotUndoACommitThatOvertookIt)
{
    ASSERT_EQ(create(kKeepOpen), Code::Ok);
    const HOBJ hObj = handle();
    const HOBJACC writer = status.usAux;
    // Fetches the record before the commit, so the later put carries the state from when there was
    // no file.
    ASSERT_EQ(get(hObj, kRecordData | kRecordLock), Code::Ok);
    replaceContents(writer, "committed");
    ASSERT_EQ(close(writer, kCommitChanges), Code::Ok);
    EXPECT_EQ(put(hObj, kRecordData | kRecordLock), Code::Ok);
    // Had the put replaced the whole record, the object would have lost its committed file.
    EXPECT_EQ(objectContents(hObj), "committed");
}

TEST_F(Catalog, MovesAreJudgedByWhereTheObjectWillBeAndOnlyQueued)
{
    const HOBJ hObj = storeObject("text");
    const u16 archive = defineGroup("ARCHIVE", "OPTICAL", nullptr);
    ASSERT_EQ(callSync(LmsRemoveObjectStgGroupVol, &status, std::string{"archive"}.data(), 1, archive),
              Code::Ok);
    EXPECT_EQ(migrate(hObj, 1), Code::AlreadyInStorageClass);
    EXPECT_EQ(migrate(hObj, 2), Code::BadStorageClass);

    // Objects begin in class 2, stay there for 30 days and then remain in class 1.
    const MgtClassEntry stations[] = {{2, 30}, {1, 0}};
    ASSERT_EQ(callSync(LmsDefineObjectMgtClass, &status, "BOTH", 0, 0, 2, stations), Code::Ok);
    // The id of the management class just defined is copied out first, because this call puts its
    // own result into the same status.
    ASSERT_EQ(callSync(LmsDefineObjectStgGroup, &status, u16{status.usAux}, "BOTH"), Code::Ok);
    const u16 both = status.usAux;
    ASSERT_EQ(callSync(LmsChangeObjectStgGroup, &status, hObj, nullptr, 0, 0, both), Code::Ok);
    // The queued change will take the object to class 2, the first station of its new group. So
    // class 2 counts as reached and class 1 as a move, the reverse of where the file lies now.
    EXPECT_EQ(migrate(hObj, 2), Code::AlreadyInStorageClass);
    EXPECT_EQ(migrate(hObj, 1), Code::Ok);
    // The record still names the old group, because the change has only been queued.
    EXPECT_EQ(objectRecord(hObj).usStgGroup, kDefaultStorageGroup);

    EXPECT_EQ(OmsWsTestDeleteStgGroup(archive, &status), Code::Ok);
    EXPECT_EQ(status.usAux, 1);
    // No object is in this group yet, but the queued change refers to it, and that is enough to
    // keep it.
    EXPECT_EQ(OmsWsTestDeleteStgGroup(both, &status), Code::Ok);
    EXPECT_EQ(status.usAux, 0);
    EXPECT_EQ(callSync(LmsUndefineObjectStgGroup, &status, both), Code::ObjectBusy);
    // Removing the object takes its queued work along, which frees the group for deletion.
    EXPECT_EQ(remove(hObj), Code::Ok);
    EXPECT_EQ(callSync(LmsUndefineObjectStgGroup, &status, both), Code::Ok);
}

} // namespace
} // namespace lumaris::test

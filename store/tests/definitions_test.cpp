/*
 * Tests the administrative side of the store: storage classes, management classes, storage groups,
 * volumes, the staging area, migration periods, administrator messages and the name of the server
 * machine. Each test makes calls that fill the fixture's shared status, then checks the returned
 * code and whatever the status carries. Because the next call may overwrite that status, its
 * counts and results are read straight after the call they belong to. The expected ids, such as 1
 * for what a new catalog holds and 2 for the first addition, depend on the order in which a test
 * defines things.
 */
#include "base/utility/log.h"
#include "platform/kernel/drive.h"
#include "store/administration.h"
#include "store/client/startup.h"
#include "store/staging.h"
#include "store/tests/store_test.h"

namespace lumaris::test {
namespace {

using ::testing::HasSubstr;

class Definitions : public StoreTest {
protected:
    /// "1 DOCUMENTS" for each entry of the list that the last call gave.
    std::vector<std::string> names()
    {
        // The list of management class names is read through this same entry type, so both lists
        // must keep the id and the name in the same layout. The number of entries comes from
        // status.usAux, not from the list itself.
        const auto entries = result<StgGroupEntry[]>();
        std::vector<std::string> texts;
        for (size_t index = 0; index < status.usAux; ++index)
            texts.push_back(std::to_string(entries[index].usId) + ' ' + entries[index].szName);
        return texts;
    }

    // A template because the tests for groups, management classes and storage classes are separate
    // functions. A refusal is not an error here: the call must answer Ok either way, and usAux
    // holds 1 only when deletion is possible.
    template <typename Test, typename Id>
    bool mayBeDeleted(Test test, Id id)
    {
        EXPECT_EQ(test(id, &status), Code::Ok);
        return status.usAux == 1;
    }
};

TEST_F(Definitions, ANewCatalogKeepsDocumentsForEverOnDriveC)
{
    ASSERT_EQ(callSync(LmsQueryObjectStgGroupNames, &status), Code::Ok);
    EXPECT_THAT(names(), ElementsAre("1 DOCUMENTS", "0 UNASSIGNED"));
    ASSERT_EQ(callSync(LmsQueryObjectMgtClassNames, &status), Code::Ok);
    EXPECT_THAT(names(), ElementsAre("1 PERMANENT"));

    ASSERT_EQ(callSync(LmsQueryObjectMgtClass, &status, 1), Code::Ok);
    const auto mgtClass = result<MgtClassRecord>();
    ASSERT_EQ(mgtClass->usNumEntries, 1);
    EXPECT_EQ(std::pair(mgtClass->pEntries->bStgClass, mgtClass->pEntries->usRetentionDays),
              (std::pair<u8, u16>(1, 0)));
    // A group without volumes gives a null pointer, so callers can't take pVolumes for granted.
    ASSERT_EQ(callSync(LmsQueryObjectStgGroup, &status, kNoStorageGroup), Code::Ok);
    EXPECT_EQ(result<StgGroupRecord>()->pVolumes, nullptr);

    VolumeEntry volume = defaultVolume();
    const auto label = kernel::volumeLabel('C');
    EXPECT_EQ(std::pair(std::string{volume.szName}, volume.ulSerial), std::pair(label->label, label->serial));
    // The capacity stops one below kUnknownSpace, so a very large disk is never mistaken for one
    // of unknown size. The comparison is made in 64 bits, before anything could be cut off.
    EXPECT_EQ(volume.ulCapacityKb,
              std::min<u64>(kernel::diskSpace("C:\\")->totalBytes / 1024, kUnknownSpace - 1));
    // The serial is given as 0 although the volume was registered with its label's serial, and the
    // name alone is expected to find it.
    ASSERT_EQ(callSync(LmsQueryVolumeLocation, &status, volume.szName, 0), Code::Ok);
    EXPECT_STREQ(result<VolumeLocation>()->szPath, "C:");
}

TEST_F(Definitions, EntriesCheckTheirNames)
{
    // The two lengths lie on either side of the limit: 32 characters are accepted below and 33 are
    // refused.
    const std::string longest(32, 'n');
    const std::string tooLong(33, 'n');
    char twelve[] = "TWELVE_CHARS";
    const MgtClassEntry station{1};
    const VolumeLocation location;
    EXPECT_EQ(callSync(LmsDefineObjectStgClass, &status, nullptr, 0, "LIB"), Code::NullStorageClassName);
    EXPECT_EQ(callSync(LmsDefineObjectStgClass, &status, tooLong.c_str(), 0, "LIB"),
              Code::BadStorageClassName);
    EXPECT_EQ(callSync(LmsDefineObjectStgClass, &status, "NEW", 0, "NINECHARS"), Code::BadPath);
    EXPECT_EQ(callSync(LmsDefineObjectStgClass, &status, longest.c_str(), 0, "LIB"), Code::Ok);
    // The name was defined by the call just before, so a duplicate gets the same code as a name
    // that is too long.
    EXPECT_EQ(callSync(LmsDefineObjectStgClass, &status, longest.c_str(), 0, "LIB"),
              Code::BadStorageClassName);
    EXPECT_EQ(callSync(LmsDefineObjectMgtClass, &status, "", 0, 0, 1, &station),
              Code::BadManagementClassName);
    EXPECT_EQ(callSync(LmsDefineObjectMgtClass, &status, "NEW", 0, 0, 0, &station), Code::BadStorageClass);
    EXPECT_EQ(callSync(LmsDefineObjectStgGroup, &status, 0, nullptr), Code::NullGroupName);
    EXPECT_EQ(callSync(LmsDefineObjectStgGroup, &status, 9, "NEW"), Code::BadManagementClass);
    EXPECT_EQ(callSync(LmsAddObjectStgGroupVol, &status, twelve, 1, 1, 0, 1, &location), Code::BadVolumeName);
    // Skipping the first letter leaves eleven characters, which pass the name check that twelve
    // failed. Only then does the null location come to light.
    EXPECT_EQ(callSync(LmsAddObjectStgGroupVol, &status, twelve + 1, 1, 1, 0, 1, nullptr),
              Code::NullLocation);
    EXPECT_EQ(callSync(LmsChangeVolumeNameSerial, &status, twelve, 1, nullptr, 1), Code::NullVolumeName);
    EXPECT_EQ(callSync(LmsQueryVolumeObjects, &status, twelve, 1, 0, nullptr), Code::NullObjectCount);

    // Clears what the refused calls above left behind, so that the log chain read below belongs to
    // this query alone.
    status = {};
    EXPECT_EQ(callSync(LmsQueryObjectStgClass, &status, 9), Code::BadStorageClass);
    std::vector<std::string> functions;
    for (const LoggedEntry& entry : loggedChain(status.ulLogEntry))
        functions.push_back(entry.function);
    // The order matters: the chain runs from the innermost function that reported the error out to
    // the one the test called.
    EXPECT_THAT(functions,
                ElementsAre("OmsWsQueryStgClass", "QueryObjectStgClass", "LmsQueryObjectStgClass"));
}

// A group refers to a management class, which refers to a storage class. Each can go only after
// its user has gone, so the undefine calls run in that order, with an early attempt on each class
// to show ObjectBusy.
TEST_F(Definitions, AreChangedAndRemovedFromTheTopDown)
{
    const u16 stgGroup = defineGroup("OPTICAL", "QORNPRDM", nullptr);
    ASSERT_EQ(LmsSetStgClassMedAttr(2, 200, kAsynchronous, kNoNotify, 0, &status), Code::Ok);
    // The call above is asynchronous and its Ok is not the outcome, so the test waits for
    // completion before it relies on the new attributes.
    EXPECT_EQ(awaitCompletion(status), Code::Ok);
    EXPECT_EQ(callSync(LmsAddStgClassDLL, &status, 2, "SECOND"), Code::Ok);
    EXPECT_EQ(callSync(LmsAddStgClassDLL, &status, 2, "THIRD"), Code::Ok);
    EXPECT_EQ(callSync(LmsDeleteStgClassDLL, &status, 2, "SECOND"), Code::Ok);
    ASSERT_EQ(OmsWsQueryStgClassFromName("optical", &status), Code::Ok);
    const auto stgClass = result<StgClassRecord>();
    // One library came with the class, two were added and SECOND was deleted: 1 + 2 - 1 = 2, which
    // leaves THIRD at index 1.
    ASSERT_EQ(std::pair(stgClass->usAttributes, stgClass->usNumLibraries), (std::pair<u16, u16>(200, 2)));
    EXPECT_STREQ(stgClass->pLibraries[1].szName, "THIRD");
    ASSERT_EQ(OmsWsQueryWORMStgClasses(200, &status), Code::Ok);
    EXPECT_EQ(result<StgClassEntry>()->bStgClass, 2);

    u32 first = 0;
    u32 second = 0;
    EXPECT_EQ(LmsSetMgtClassRetention(2, 11, 12, &status), Code::Ok);
    EXPECT_EQ(OmsWsQueryRetentionTimes(2, &first, &second, &status), Code::Ok);
    EXPECT_EQ(std::pair(first, second), std::pair(11U, 12U));

    EXPECT_FALSE(mayBeDeleted(OmsWsTestDeleteStgGroup, stgGroup));
    EXPECT_EQ(callSync(LmsChangeVolStgClass, &status, stgGroup, 1, 2, 1), Code::Ok);
    ASSERT_EQ(callSync(LmsQueryStgGroupClasses, &status, stgGroup), Code::Ok);
    EXPECT_EQ(result<StgClassEntry>()->bStgClass, 1);
    // The call takes a writable name, hence data() on a temporary string, which lives until the
    // end of the full expression.
    EXPECT_EQ(callSync(LmsRemoveObjectStgGroupVol, &status, std::string{"OPTICAL"}.data(), 0, stgGroup),
              Code::Ok);
    EXPECT_FALSE(mayBeDeleted(OmsWsTestDeleteMgtClass, 2));
    EXPECT_EQ(callSync(LmsUndefineObjectMgtClass, &status, 2), Code::ObjectBusy);
    EXPECT_EQ(callSync(LmsUndefineObjectStgGroup, &status, stgGroup), Code::Ok);
    EXPECT_TRUE(mayBeDeleted(OmsWsTestDeleteMgtClass, 2));
    EXPECT_FALSE(mayBeDeleted(OmsWsTestDeleteStgClass, 2));
    EXPECT_EQ(callSync(LmsUndefineObjectStgClass, &status, 2), Code::ObjectBusy);
    EXPECT_EQ(callSync(LmsUndefineObjectMgtClass, &status, 2), Code::Ok);
    EXPECT_TRUE(mayBeDeleted(OmsWsTestDeleteStgClass, 2));
    EXPECT_EQ(callSync(LmsUndefineObjectStgClass, &status, 2), Code::Ok);
}

TEST_F(Definitions, TheRegistryKeepsAVolumesGroupsSpaceAndName)
{
    const u16 stgGroup = defineGroup("OPTICAL", "QORNPRDM", nullptr);
    char spare[] = "spare";
    const VolumeLocation shelf{"SHELF", "E:"};
    ASSERT_EQ(callSync(LmsAddObjectStgGroupVol, &status, spare, 5, 2, 0, kNoStorageGroup, &shelf), Code::Ok);
    // The name is put into upper case in the caller's own buffer, so a string literal must not be
    // passed.
    EXPECT_STREQ(spare, "SPARE");
    EXPECT_EQ(callSync(LmsUpdateVolumeData, &status, spare, 5, 900, 400), Code::Ok);
    ASSERT_EQ(OmsWsQryStgGroupVolumes(kNoStorageGroup, 2, &status), Code::Ok);
    EXPECT_EQ(result<VolumeEntry>()->ulFreeKb, 400U);

    ASSERT_EQ(OmsWsAddStgGroupVolume(spare, 5, 2, 0, stgGroup, nullptr, nullptr, &status), Code::Ok);
    // Adding the volume to a group took it out of the unassigned ones, so none are counted there
    // now.
    ASSERT_EQ(callSync(LmsQueryStgClassVolumes, &status, kNoStorageGroup, 0), Code::Ok);
    EXPECT_EQ(status.ulValue, 0U);
    ASSERT_EQ(OmsWsQueryStgGroupsHasVol(spare, 5, &status), Code::Ok);
    EXPECT_THAT(names(), ElementsAre("2 OPTICAL"));

    const ExpiredPercent percent{3, 40};
    ExpiredPercents table{13, 1, &percent};
    // A size of 13 is refused for this table of one entry, while 12 is accepted below.
    EXPECT_EQ(OmsWsVolRegUpdateExpPercents(&table, &status), Code::BadSize);
    table.usSize = 12;
    EXPECT_EQ(OmsWsVolRegUpdateExpPercents(&table, &status), Code::Ok);
    char renamed[] = "renamed";
    EXPECT_EQ(callSync(LmsChangeVolumeNameSerial, &status, spare, 5, renamed, 6), Code::Ok);
    // The serial became 6 together with the new name, so the old 5 no longer matches.
    EXPECT_EQ(OmsWsVolRegQueryVolumeName(renamed, 5, &status), Code::BadVolumeSerial);
    ASSERT_EQ(OmsWsVolRegQueryVolumeID(3, &status), Code::Ok);
    const auto volume = result<VolumeRecord>();
    // The free space set before the volume joined its group and the percentage set before the
    // renaming both survive, because they stay with volume ID 3.
    EXPECT_EQ(std::tuple(std::string{volume->szName}, volume->ulFreeKb, volume->ulExpiredPercent),
              std::tuple("RENAMED", 400U, 40U));
}

TEST_F(Definitions, AVolumeWithObjectsStaysInItsGroupAndCanMove)
{
    const HOBJ hObj = storeObject("text");
    VolumeEntry volume = defaultVolume();
    EXPECT_EQ(callSync(LmsRemoveObjectStgGroupVol, &status, volume.szName, 0, 1), Code::ObjectBusy);

    const VolumeLocation elsewhere{"", "C:\\MOVED\\"};
    // This changes only the recorded location and moves no files. The object can't be opened until
    // the data directory has been renamed into the new place.
    ASSERT_EQ(callSync(LmsChangeVolumeLocation, &status, volume.szName, 0, &elsewhere), Code::Ok);
    EXPECT_EQ(open(hObj, OpenMode::Read), Code::VolumeNotAvailable);
    kernel::makeDirectory("C:\\MOVED");
    ASSERT_EQ(kernel::renameFile("C:\\OMS_DATA", "C:\\MOVED\\OMS_DATA"), kernel::Error::None);
    EXPECT_EQ(objectContents(hObj), "text");
}

TEST_F(Definitions, TheStagingAreaMovesWhileNoCopyIsInIt)
{
    kernel::makeDirectories("C:\\Fast\\Stage");
    StagingArea area{70, "c:\\FAST\\stage\\"};
    EXPECT_EQ(OmsWsStgVerifyPath(area.szPath, &status), Code::Ok);
    EXPECT_EQ(status.usAux, 1);
    // The path is rewritten in place with the case used on disk, and the trailing backslash is
    // kept.
    EXPECT_STREQ(area.szPath, "C:\\Fast\\Stage\\");
    // The path is 8 + 250 + 6 = 264 characters long, and it must end in an ordinary PathNotFound.
    EXPECT_EQ(
        OmsWsStgVerifyPath(std::string{"C:\\FAST\\" + std::string(250, 'x') + "\\STAGE"}.data(), &status),
        Code::PathNotFound);
    EXPECT_EQ(LmsSetStagingAreas(2, &area, &status), Code::BadStagingAreaCount);

    const HOBJACC writer = openObject(storeObject("text"), OpenMode::Update);
    // The object open for update has a working copy in the staging area, so the area can't move
    // until that handle is closed.
    EXPECT_EQ(LmsSetStagingAreas(1, &area, &status), Code::ObjectBusy);
    EXPECT_EQ(close(writer), Code::Ok);
    EXPECT_EQ(LmsSetStagingAreas(1, &area, &status), Code::Ok);
    // A restart shows that the setting was stored and not just held in the server's memory. The
    // path then comes back without its trailing backslash.
    restartServer();
    ASSERT_EQ(LmsQueryStagingAreas(&status), Code::Ok);
    EXPECT_STREQ(result<StagingArea>()->szPath, "C:\\Fast\\Stage");
    EXPECT_EQ(objectContents(storeObject("more")), "more");
}

TEST_F(Definitions, MigrationPeriodsAreASetting)
{
    EXPECT_EQ(LmsGetMigrationPeriods(&status), Code::NoMigrationPeriods);
    EXPECT_EQ(status.ulValue, 0U);
    MigrationPeriods periods;
    periods[6] = {22, 30, kNoHour, 0};
    ASSERT_EQ(LmsSetMigrationPeriods(&periods, &status), Code::Ok);
    ASSERT_EQ(LmsGetMigrationPeriods(&status), Code::Ok);
    EXPECT_EQ(result<MigrationPeriods>()->at(6).bStartMinute, 30);
}

TEST_F(Definitions, AdministratorMessagesShowNumbersAndNames)
{
    constexpr u16 kWithInsert = toNumber(Code::InvalidValue);
    // Reads the file afresh at each call, since the log grows with every message.
    const auto log = [] {
        return *kernel::readWholeFile(kernel::joinPath(kProductDirectory, kAdminLogName) + ".LOG");
    };
    // The letter picks how the number is shown: x gives 0xFEED as "feed", d gives decimal digits,
    // and C turns 1 into the name "FIXED DISK".
    const std::pair<const char*, unsigned> kNumbers[] = {{"x", 0xFEED}, {"d", 54321}, {"C", 1}, {"G", 43210}};
    for (const auto& [type, number] : kNumbers)
        EXPECT_EQ(OmsFmSysAdminMsg(kWithInsert, "Test", 1, type, number), Code::Ok);
    // The second letter is refused with SystemFailure, yet the message is still logged with the
    // insert before it, as the search for "before" checks.
    EXPECT_EQ(OmsFmSysAdminMsg(kWithInsert, "Test", 2, "SQ", "before", 0), Code::SystemFailure);
    for (const char* insert : {"feed", "54321", "FIXED DISK", "43210", "before"})
        EXPECT_THAT(log(), HasSubstr(insert));
}

TEST_F(Definitions, AMachineThatStandsAloneIsItsOwnServer)
{
    std::string name;
    // The configured server counts only once the machine type is set to workstation. Until then
    // the machine answers with its own name, whatever this key holds.
    setProductValue(kGlobalServerKey, "OTHER");
    EXPECT_EQ(OmsWsGetMachineName(store::WhichMachine::Server, name, &status), Code::Ok);
    EXPECT_EQ(name, SZMACHINENAME);
    setProductValue(kMachineTypeKey, kWorkstationMachine);
    EXPECT_EQ(OmsWsGetMachineName(store::WhichMachine::Server, name, &status), Code::Ok);
    EXPECT_EQ(name, "OTHER");
}

} // namespace
} // namespace lumaris::test

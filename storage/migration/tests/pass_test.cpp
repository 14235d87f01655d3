// One pass of migration against the real object server and the mount manager's primary in this process:
// an object whose time on drive C: has run out goes to the next station of its management class, or is
// deleted when C: was its last, with the clock moved on.
#include "base/utility/log.h"
#include "platform/kernel/file.h"
#include "platform/kernel/testing.h"
#include "storage/filemgr/filemgr.h"
#include "storage/filemgr/tests/operations_machine.h"
#include "storage/migration/migration.h"
#include "store/protocol/record_codec.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace lumaris::migration {
namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// In milliseconds and 64 bits wide: 31 of them are 2,678,400,000, more than a signed 32-bit number
// holds.
constexpr i64 kDay = 86'400'000;

// One step of a management class. groupOf turns the stations into class entries in the order of
// the vector, so that order is the path of the object.
struct Station {
    bool archive; ///< the volume VOL1, else drive C:
    // The tests move the clock on by 31 days, so a station of 30 days has run out by one day.
    u16 days;
};

// One row of the table below: the stations, the state of the window, and what the pass has to
// print and leave behind.
struct Case {
    const char* what;
    std::vector<Station> stations;
    bool windowOpen;
    // Ends with a blank because the test appends the object's number directly. It is also set for
    // the closed window, where the test expects no such line.
    const char* entry;  ///< the operation's line, or none
    // An empty string stands for the default volume, so null and "" are different results: gone,
    // and still on drive C:.
    const char* volume; ///< where the object is after the pass, or null when it is gone
};

// Shared by the table of cases and by the single tests: groupOf prepares the policy, and lines
// collects what the progress callback of a pass reports.
class PassMachine : public test::OperationsMachine {
protected:
    /// A group with the stations, whose fixed-disk stations are drive C:, and the object in it.
    u16 groupOf(const std::vector<Station>& stations)
    {
        std::vector<MgtClassEntry> entries;
        for (const Station& station : stations)
            entries.push_back(
                {station.archive ? archiveClass : test::defaultVolume().bStgClass, station.days});
        // The number of the new management class comes back in status.usAux and is the input of
        // the next call, which puts the group's number into the same field. The two calls must
        // therefore stay in this order, with nothing between them that writes to status.
        EXPECT_EQ(callSync(LmsDefineObjectMgtClass, &status, "POLICY", u32{0}, u32{0},
                           static_cast<u16>(entries.size()), entries.data()),
                  Code::Ok);
        EXPECT_EQ(callSync(LmsDefineObjectStgGroup, &status, u16{status.usAux}, "POLICY"), Code::Ok);
        // Copied now, since the calls below get the same status block and may overwrite the
        // number.
        const u16 group = status.usAux;
        const VolumeEntry driveC = test::defaultVolume();
        // Both volumes go into the group whatever the stations are, so one helper serves a class
        // that ends on C: and one that goes on to the archive.
        EXPECT_EQ(OmsWsAddStgGroupVolume(driveC.szName, driveC.ulSerial, driveC.bStgClass, 0, group, nullptr,
                                         nullptr, &status),
                  Code::Ok);
        EXPECT_EQ(OmsWsAddStgGroupVolume(test::kArchiveVolume, archiveSerial(), archiveClass, 0, group,
                                         nullptr, "D:\\", &status),
                  Code::Ok);
        return group;
    }

    // Filled by the progress callbacks of the tests, in the order in which the pass reports.
    std::vector<std::string> lines;
};

class Pass : public PassMachine, public ::testing::WithParamInterface<Case> {};

// Runs one pass 31 days on and checks it from three sides: the lines it reports, the object's
// record and contents, and the file on drive C:. Journal and deferred work must be empty at the
// end.
TEST_P(Pass, TakesTheObjectToItsNextStationOrDeletesItAtTheLast)
{
    const Case& test = GetParam();
    const HOBJ object = test::storeObject(test::kContents);
    // Read before the pass, because afterwards the record is gone or may name another place. The
    // path has no drive letter; the checks below put "C:" before it.
    const std::string oldPath = test::objectRecord(object).szPath;
    // Into the group, onto the first station that C: serves already.
    const u16 group = groupOf(test.stations);
    ASSERT_EQ(OmsFmMoveObj(object, group, test::defaultVolume().bStgClass, 0, block(), &status), Code::Ok);

    const kernel::DateTime later = kernel::toLocalTime(kernel::epochMilliseconds() + 31 * kDay);
    kernel::testing::setClock(later);
    // Converted back from the clock's own value: DateTime holds hundredths of a second, so the
    // window is reckoned from exactly the moment the clock shows.
    const i64 now = kernel::toEpochMilliseconds(later);
    // The open window reaches a day to either side of now. The closed one ended 60,000 ms, one
    // minute, before now, so now lies outside it.
    const Window window{kernel::toLocalTime(now - kDay),
                        kernel::toLocalTime(now + (test.windowOpen ? kDay : -60'000))};
    // Adds a blank only where the message has none at its end, the rule progressLine follows too.
    // "Function Completed - Result:" with 0 becomes "Function Completed - Result: 0".
    const Progress progress = [&](std::string_view message, u32 number) {
        lines.push_back(std::string{message} + (message.ends_with(' ') ? "" : " ") + std::to_string(number));
    };
    // A closed window, or nothing to do, is no failure: each case expects Ok.
    ASSERT_EQ(DoMigPerProcessing(window, block(), progress, &status), Code::Ok) << test::errorLogText();

    // With the window closed the object's time is up all the same, but no operation may be
    // attempted, so the lines are those of a pass with no work.
    const bool done = test.entry != nullptr && test.windowOpen;
    std::vector<std::string> expected;
    if (done)
        expected = {std::string{test.entry} + std::to_string(object), "Function Completed - Result: 0"};
    // The three closing lines are expected of each pass, also of one that attempted nothing; the
    // lines of the operation come before them.
    for (const std::string line :
         {"Migration Complete: 0", done ? "Attempted Operations: 1" : "Attempted Operations: 0",
          done ? "Completed Operations: 1" : "Completed Operations: 0"})
        expected.push_back(line);
    EXPECT_THAT(lines, ElementsAreArray(expected)) << test.what;
    // A deletion has to remove both the object and its file; either one left alone is an error.
    if (!test.volume) {
        EXPECT_FALSE(exists(object)) << test.what;
        EXPECT_FALSE(kernel::pathExists("C:" + oldPath)) << test.what;
    } else {
        const OmsObjectRecord record = test::objectRecord(object);
        EXPECT_STREQ(record.szVolumeName, *test.volume ? test.volume : test::defaultVolume().szName)
            << test.what;
        EXPECT_EQ(test::objectContents(object), test::kContents) << test.what;
        // The file on C: must be there exactly when the record does not name the archive. A move
        // that left its source behind, or a pass that lost the file without moving the object,
        // fails here.
        EXPECT_EQ(kernel::pathExists("C:" + oldPath),
                  record.szVolumeName != std::string{test::kArchiveVolume});
    }
    // A finished pass leaves no journal entry and no deferred function for a later one.
    EXPECT_EQ(journalSize(), 0);
    EXPECT_THAT(deferred(), IsEmpty());
}

// In the first case 30 days are over after 31, and the archive is the next station, so the object
// moves to VOL1. In the second the same station is the last, so it is deleted. In the third 18,262
// days, about fifty years, are far from over: no operation, and the object stays on C:. The fourth
// repeats the first with the window closed, and the object stays too.
INSTANTIATE_TEST_SUITE_P(
    Stations, Pass,
    ::testing::Values(
        Case{"on to the archive", {{false, 30}, {true, 0}}, true, "OmsFmMoveObj - HOBJ: ", "VOL1"},
        Case{"a last station with a retention", {{false, 30}}, true, "OmsFmDeleteObj - HOBJ: ", nullptr},
        Case{"a retention from before 1980", {{false, 18'262}}, true, nullptr, ""},
        Case{"a window that has closed", {{false, 30}, {true, 0}}, false, "OmsFmMoveObj - HOBJ: ", ""}));

// Two objects are due, but the clock jumps past the end of the window when the first operation
// reports its result. The second must then not be started, and the pass still ends with Ok.
TEST_F(PassMachine, AWindowThatClosesDuringThePassEndsItAfterTheCurrentOperation)
{
    const u16 group = groupOf({{false, 30}, {true, 0}});
    const HOBJ objects[] = {test::storeObject("first"), test::storeObject("second")};
    for (const HOBJ object : objects)
        ASSERT_EQ(OmsFmMoveObj(object, group, test::defaultVolume().bStgClass, 0, block(), &status),
                  Code::Ok);
    const i64 now = kernel::epochMilliseconds() + 31 * kDay;
    kernel::testing::setClock(kernel::toLocalTime(now));
    // Ends one minute after now, so the pass starts inside the window and the jump to two minutes
    // after now lies beyond its end.
    const Window window{kernel::toLocalTime(now - kDay), kernel::toLocalTime(now + 60'000)};
    const Progress progress = [&](std::string_view message, u32 number) {
        // No blank is added here, unlike in the test above, which is why the result line is
        // expected as "Result:0".
        lines.push_back(std::string{message} + std::to_string(number));
        // The line with the result comes after the operation, so the jump cannot interrupt the
        // first move, and the next look at the clock finds the window closed.
        if (message.starts_with("Function"))
            kernel::testing::setClock(kernel::toLocalTime(now + 120'000));
    };
    ASSERT_EQ(DoMigPerProcessing(window, block(), progress, &status), Code::Ok);
    EXPECT_EQ(status.ulLogEntry, 0U) << "the closed window is not logged";
    // The operation, its result, the completion line and the two totals.
    ASSERT_EQ(lines.size(), 5U);
    EXPECT_EQ(lines[1], "Function Completed - Result:0");
    EXPECT_EQ(lines[3], "Attempted Operations: 1");
    EXPECT_EQ(lines[4], "Completed Operations: 1");
    // Counted over both objects, since the test does not fix which of the two the pass takes
    // first.
    int archived = 0;
    for (const HOBJ object : objects)
        archived += test::objectRecord(object).szVolumeName == std::string{test::kArchiveVolume} ? 1 : 0;
    EXPECT_EQ(archived, 1) << "the rest waits for the next window";
    EXPECT_EQ(journalSize(), 0);
}

// The object is due twice: by a deferred move to the archive group and by its 30 days on C:. The
// plan may hold it once, with the deferred move winning.
TEST_F(PassMachine, AnObjectWithADeferredMoveThatHasAlsoExpiredIsPlannedOnceAsTheDeferredMove)
{
    const u16 group = groupOf({{false, 30}, {true, 0}});
    const HOBJ object = test::storeObject(test::kContents);
    ASSERT_EQ(OmsFmMoveObj(object, group, test::defaultVolume().bStgClass, 0, block(), &status), Code::Ok);
    // Sent straight to the object server, which changes the group and leaves the move itself as
    // deferred work. The object is still on C: when its time there runs out.
    ASSERT_EQ(callSync(LmsChangeObjectStgGroup, &status, object, test::kArchiveVolume, archiveSerial(),
                       archiveClass, archiveGroup),
              Code::Ok);
    kernel::testing::setClock(kernel::toLocalTime(kernel::epochMilliseconds() + 31 * kDay));

    std::vector<MigrationOp> table;
    ASSERT_EQ(OmsMgPlan(table, &status), Code::Ok) << test::errorLogText();
    ASSERT_EQ(table.size(), 1U);
    EXPECT_EQ(table[0].hObj, object);
    EXPECT_EQ(table[0].fsFlags, kOpMove | kOpOnObject) << "not the expired object's move";
    EXPECT_EQ(table[0].usCount, 1);
    // The target group tells the two moves apart: the move of the expired object would stay within
    // `group`.
    EXPECT_EQ(table[0].usStgGroup, archiveGroup);
}

// Fills the object server with one deferred deletion more than a plan can hold and adds an expired
// object, then checks that the plan stops at its limit without an error.
TEST_F(PassMachine, APlanTakesAtMost1820OperationsAndLeavesTheRestWithTheObjectServer)
{
    const VolumeEntry driveC = test::defaultVolume();
    ASSERT_EQ(filemgr::serverRequest(store::ServerFunction::VolumeNameToId, &status, "ZL", driveC.szName,
                                     driveC.ulSerial),
              Code::Ok);
    // Copied out of status before the loop, where each AddPath returns the number of its path in
    // the same field.
    const auto volume = static_cast<u32>(status.ulValue);
    // One above the limit, 1821 for a table of 1820, so the table is full before an expired object
    // could get a place.
    constexpr size_t kDeferred = kMostOperations + 1;
    for (size_t n = 0; n < kDeferred; ++n) {
        const std::string path = "\\OMS_DATA\\LEFT" + std::to_string(n) + ".001";
        ASSERT_EQ(filemgr::serverRequest(store::ServerFunction::AddPath, &status, "Z", path.c_str()),
                  Code::Ok);
        // These deletions name a volume and a path but no object, so their operations carry object
        // 0. The check below relies on that to find out whether the expired object got in.
        const auto work = store::encoded(DeferredFunction{0, DeferredKind::DeleteFile, driveC.bStgClass, 0,
                                                          volume, static_cast<u32>(status.ulValue)});
        ASSERT_EQ(filemgr::serverRequest(store::ServerFunction::AddDeferred, &status, "R",
                                         unsigned(work.size()), work.data()),
                  Code::Ok);
    }
    // And an object whose time is up, which the full table has no room for either.
    const u16 group = groupOf({{false, 30}});
    const HOBJ object = test::storeObject(test::kContents);
    ASSERT_EQ(OmsFmMoveObj(object, group, driveC.bStgClass, 0, block(), &status), Code::Ok);
    kernel::testing::setClock(kernel::toLocalTime(kernel::epochMilliseconds() + 31 * kDay));

    std::vector<MigrationOp> table;
    ASSERT_EQ(OmsMgPlan(table, &status), Code::Ok) << "a full table does not fail the plan";
    EXPECT_EQ(table.size(), kMostOperations);
    for (const MigrationOp& operation : table)
        EXPECT_EQ(operation.hObj, 0U) << "no room for the expired object";
    // All 1821 are still there, the 1820 planned ones included: making a plan takes nothing away
    // from the object server.
    EXPECT_EQ(deferred().size(), kDeferred) << "the rest waits for a later pass";
    EXPECT_EQ(test::objectRecord(object).fsFlags & kDeletionPending, 0) << "not marked, not planned";
}

// Weekdays run from 0 to 6, so 7 is the first value that names no day. knowsWeekday must refuse it
// and also leave an entry in the administrator's log.
TEST_F(PassMachine, AClockThatGivesNoDayOfTheWeekIsReportedToTheAdministrator)
{
    kernel::DateTime now = kernel::localTime();
    EXPECT_TRUE(knowsWeekday(now));
    now.weekday = 7;
    EXPECT_FALSE(knowsWeekday(now));
    // A log that cannot be read becomes an empty string, so the test fails at the expectation
    // below with a readable message. The number looked for, hexadecimal 9D2, is 2514.
    const std::string log =
        kernel::readWholeFile(kernel::joinPath(kProductDirectory, kAdminLogName) + ".LOG").valueOr("");
    // The log shows message numbers in hexadecimal.
    EXPECT_THAT(log, ::testing::HasSubstr("9D2 OmsMgWaitForNext"));
}

} // namespace
} // namespace lumaris::migration

// The staging area's space count, the generated names, and what the administrator is told of failed
// calls on files, on a machine's drives with the kernel layer's clock and medium marks.
#include "base/utility/log.h"
#include "platform/kernel/directory.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/file.h"
#include "platform/kernel/path_marks.h"
#include "platform/kernel/testing.h"
#include "storage/filemgr/filemgr.h"
#include "storage/mount/records.h"
#include "tests/support/base_machine.h"

#include <cstring>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace lumaris {
namespace {

using kernel::Error;
using ::testing::HasSubstr;
using ::testing::Not;

// One test reads the free count before define() has run and expects this same number, so it must
// stay equal to the count the record starts with.
constexpr u32 kCapacity = 2'097'152;
constexpr u32 kInterval = 600;

// Gives each test a stage directory and a pointer into the live staging record. The area is left
// undefined on purpose: a test that needs it calls define() itself, and one test checks what
// happens before that.
class Staging : public test::BaseMachine {
protected:
    void SetUp() override
    {
        BaseMachine::SetUp();
        ASSERT_EQ(kernel::makeDirectories("C:\\STAGE"), Error::None);
        record = _LOCALSTAGINGAREAS();
        // The helpers below copy straight into and out of this pointer without a check, so setup
        // has to stop here if it is null.
        ASSERT_NE(record, nullptr);
        unit = kernel::diskSpace("C:\\")->unitBytes;
        // With a unit of one byte, rounding up would change nothing and the space tests could not
        // tell a rounded count from an exact one.
        ASSERT_GT(unit, 1U);
    }

    void TearDown() override { kernel::testing::clearFault(); }

    /// Defines the area as its owner does.
    void define(u32 capacity = kCapacity)
    {
        set<u32>(StagingField::Capacity, capacity);
        // The count is signed because a forced reservation may take it below zero.
        set<i32>(StagingField::FreeSpace, static_cast<i32>(capacity));
        set<u16>(StagingField::Defined, 1);
        // One call clears both fields, which relies on the name lying directly behind the
        // directory in the record. The two copies that follow leave out the terminating zero (9
        // and 7 characters), so they need these zeros to end their strings.
        std::memset(record + toNumber(StagingField::Directory), 0, kStagingDirectorySize + kStagingNameSize);
        std::memcpy(record + toNumber(StagingField::Directory), "C:\\STAGE\\", 9);
        std::memcpy(record + toNumber(StagingField::Name), "STAGING", 7);
    }

    // Writes as many bytes as T has at the field's offset. Callers therefore name T explicitly: a
    // wider type would spill into whatever follows the field.
    template <typename T>
    void set(StagingField field, T value)
    {
        std::memcpy(record + toNumber(field), &value, sizeof value);
    }

    i32 freeSpace() const
    {
        i32 value = 0;
        std::memcpy(&value, record + toNumber(StagingField::FreeSpace), sizeof value);
        return value;
    }

    static std::string adminLog()
    {
        // A log that cannot be read counts as empty, so a test may take its size or count messages
        // before anything has been logged.
        return kernel::readWholeFile(kernel::joinPath(kProductDirectory, kAdminLogName) + ".LOG").valueOr("");
    }

    /// How often the log shows a message, by the hexadecimal number and the sender's name it starts with.
    static size_t told(std::string_view logged)
    {
        const std::string log = adminLog();
        size_t count = 0;
        for (size_t at = log.find(logged); at != std::string::npos; at = log.find(logged, at + 1))
            ++count;
        return count;
    }

    u8* record = nullptr;
    u32 unit = 0;
    LmsStatus status;
};

TEST_F(Staging, SpaceIsTakenAndGivenBackInWholeAllocationUnits)
{
    define();
    // Even a size of 0 takes a full unit. With units of 4,096 bytes, 4,096 takes 4,096 and 4,097
    // takes 8,192.
    const std::pair<u32, u32> kCases[] = {{0, unit}, {1, unit}, {unit, unit}, {unit + 1, 2 * unit}};
    for (const auto& [size, taken] : kCases) {
        ASSERT_EQ(StagerGetSpace(size, 0, &status), Code::Ok) << size;
        EXPECT_EQ(freeSpace(), static_cast<i32>(kCapacity - taken)) << size;
        // The release rounds the size just as the reservation did, so passing the same size brings
        // the count back exactly.
        ASSERT_EQ(StagerFreeSpace(size, &status), Code::Ok) << size;
        EXPECT_EQ(freeSpace(), static_cast<i32>(kCapacity)) << size;
    }
    // 0x80000000 is 2,147,483,648, one more than an i32 can hold. Force overrides a lack of room
    // but not this limit, and the count must stay untouched.
    EXPECT_EQ(StagerGetSpace(0x80000000U, 1, &status), Code::NoSpace) << "too large to count even by force";
    EXPECT_EQ(freeSpace(), static_cast<i32>(kCapacity));
}

TEST_F(Staging, AnAreaRunningLowOrFullIsToldOfAtMostOnceAnInterval)
{
    define();
    // Capacity / 33 is 63,550 bytes: a reservation leaving less than that is low.
    const u32 toLow = (kCapacity - 63'000) / unit * unit;
    // Rounding down to whole units leaves at least 63,000 bytes. With 4,096-byte units 65,536
    // remain, which is not yet low, and the one-byte reservation that follows brings that to
    // 61,440. With 512-byte units 63,488 remain, already low. Either way both calls together may
    // log one message.
    ASSERT_EQ(StagerGetSpace(toLow, 0, &status), Code::Ok);
    ASSERT_EQ(StagerGetSpace(1, 0, &status), Code::Ok);
    EXPECT_EQ(told("8C StagerGetSpace"), 1U) << "low once";

    // More than is left, by force: the count goes below zero; without force it is refused.
    ASSERT_EQ(StagerGetSpace(kCapacity, 1, &status), Code::Ok);
    EXPECT_LT(freeSpace(), 0);
    // The count is already negative, so a single byte is refused. The second refusal falls in the
    // same interval and must add no message.
    EXPECT_EQ(StagerGetSpace(1, 0, &status), Code::NoSpace);
    EXPECT_EQ(StagerGetSpace(1, 0, &status), Code::NoSpace);
    EXPECT_EQ(told("8B StagerGetSpace"), 1U) << "full once";

    // Moves the clock to 601 times 1000, just past the interval, so that both messages may be
    // logged again.
    kernel::testing::advanceClock((kInterval + 1) * 1000LL);
    EXPECT_EQ(StagerGetSpace(1, 0, &status), Code::NoSpace);
    ASSERT_EQ(StagerGetSpace(1, 1, &status), Code::Ok);
    // The clock stands still between the two calls, yet each count has risen by one: the low and
    // the full message are held back separately.
    EXPECT_EQ(told("8B StagerGetSpace"), 2U);
    EXPECT_EQ(told("8C StagerGetSpace"), 2U);
}

TEST_F(Staging, AReservationMakesAnEmptyStagedFileThatItsReleaseDeletes)
{
    std::array<char, kStagedPathSize> path{};
    std::array<char, kStagingNameSize> name{};
    EXPECT_EQ(OmsWsStgReserveSpace(10, path.data(), name.data(), &status), Code::ObjectBusy)
        << "not defined yet";
    EXPECT_EQ(freeSpace(), static_cast<i32>(kCapacity)) << "the initial count stays";

    define();
    ASSERT_EQ(OmsWsStgReserveSpace(10, path.data(), name.data(), &status), Code::Ok);
    EXPECT_STREQ(path.data(), "C:\\STAGE\\LMSOMSFM.001");
    EXPECT_STREQ(name.data(), "STAGING");
    // The fallback text tells a missing file from an empty one, since both would otherwise read as
    // "".
    EXPECT_EQ(kernel::readWholeFile(path.data()).valueOr("gone"), "");
    std::array<char, kStagedPathSize> second{};
    ASSERT_EQ(OmsWsStgReserveSpace(10, second.data(), name.data(), &status), Code::Ok);
    EXPECT_STREQ(second.data(), "C:\\STAGE\\LMSOMSFM.002");
    EXPECT_EQ(freeSpace(), static_cast<i32>(kCapacity - 2 * unit));

    ASSERT_EQ(OmsWsStgReleaseSpace(10, path.data(), name.data(), &status), Code::Ok);
    EXPECT_FALSE(kernel::pathExists(path.data()));
    // A staged file that is gone already is given back all the same.
    ASSERT_EQ(kernel::deleteFile(second.data()), Error::None);
    ASSERT_EQ(OmsWsStgReleaseSpace(10, second.data(), name.data(), &status), Code::Ok);
    EXPECT_EQ(freeSpace(), static_cast<i32>(kCapacity));

    // No room: refused before any file is made. A file that cannot be made gives its space back.
    EXPECT_EQ(OmsWsStgReserveSpace(kCapacity + 1, path.data(), name.data(), &status), Code::NoSpace);
    // The area's own count still has room here, so the refusal comes from creating the file. The
    // code is the same as for a full count, which is why the free space is checked afterwards as
    // well.
    ASSERT_EQ(kernel::setPathMarks("C:\\STAGE", {.full = true}), Error::None);
    EXPECT_EQ(OmsWsStgReserveSpace(10, path.data(), name.data(), &status), Code::NoSpace);
    ASSERT_EQ(kernel::setPathMarks("C:\\STAGE", {}), Error::None);
    EXPECT_EQ(freeSpace(), static_cast<i32>(kCapacity));
    EXPECT_FALSE(kernel::pathExists("C:\\STAGE\\LMSOMSFM.001"));
}

TEST_F(Staging, GeneratedNamesTakeTheFirstFreeNumberOfTheirSeedOrPrefix)
{
    struct Case {
        u32 seed;
        const char* prefix;
        const char* first;
        const char* second;
    };
    // A seed other than 0 becomes eight hexadecimal digits and the prefix is ignored. With seed 0
    // the prefix is cut to eight characters, so the final X is lost.
    const Case kCases[] = {
        {0x1A2B, "IGNORED", "00001A2B.001", "00001A2B.002"},
        {0, "LMSOMSFMX", "LMSOMSFM.001", "LMSOMSFM.002"},
    };
    for (const Case& each : kCases) {
        std::array<char, kGeneratedNameSize> name{};
        // Each call really creates its file, which is what makes the next call move on to .002.
        // The directory is given with and without its closing backslash to show that both lead to
        // the same place.
        ASSERT_EQ(OmsWsGenerateName(each.seed, each.prefix, "C:\\STAGE", name.data(), nullptr, &status),
                  Code::Ok);
        EXPECT_STREQ(name.data(), each.first);
        ASSERT_EQ(OmsWsGenerateName(each.seed, each.prefix, "C:\\STAGE\\", name.data(), nullptr, &status),
                  Code::Ok);
        EXPECT_STREQ(name.data(), each.second);
        // Only .001 is removed while .002 stays, so getting .001 back shows that the search starts
        // from 1 each time instead of continuing from the last number.
        ASSERT_EQ(kernel::deleteFile(std::string{"C:\\STAGE\\"} + each.first), Error::None);
        ASSERT_EQ(OmsWsGenerateName(each.seed, each.prefix, "C:\\STAGE", name.data(), nullptr, &status),
                  Code::Ok);
        EXPECT_STREQ(name.data(), each.first) << "a freed number is taken again";
    }
}

TEST_F(Staging, ANameThatCannotBeMadeGivesItsCodeAndTellsTheAdministratorOfTheVolumeOrTheFile)
{
    std::array<u8, mount::kIdentitySize> volume{};
    mount::writeIdentity(volume, {"VOL1", 7, 2});
    struct Case {
        kernel::PathMarks marks;
        const u8* volume;
        Code code;
        std::string_view message; ///< or none
    };
    // The volume never changes the code, only the message: with an identity the volume is named,
    // without one the file. A volume that is not ready is the exception and is not logged at all.
    const Case kCases[] = {
        {{.full = true}, nullptr, Code::NoSpace, "9CC OmsFmMapSAOpen"},
        {{.full = true}, volume.data(), Code::NoSpace, "9CB OmsFmMapSAOpen"},
        {{.notReady = true}, volume.data(), Code::VolumeNotAvailable, {}},
        {{.notReady = true}, nullptr, Code::VolumeNotAvailable, "9CC OmsFmMapSAOpen"},
        {{.writeProtected = true}, volume.data(), Code::InternalFailure, "9CB OmsFmMapSAOpen"},
    };
    constexpr std::array<std::string_view, 2> kMessages = {"9CB OmsFmMapSAOpen", "9CC OmsFmMapSAOpen"};
    for (const Case& each : kCases) {
        // The log keeps growing from case to case, so counts are compared with those taken just
        // before the call.
        std::array<size_t, 2> before{};
        for (size_t index = 0; index < kMessages.size(); ++index)
            before[index] = told(kMessages[index]);
        ASSERT_EQ(kernel::setPathMarks("C:\\STAGE", each.marks), Error::None);
        std::array<char, kGeneratedNameSize> name{};
        EXPECT_EQ(OmsWsGenerateName(5, "", "C:\\STAGE", name.data(), each.volume, &status), each.code);
        // The marks are removed before the log is checked, so the next case starts with a usable
        // directory.
        ASSERT_EQ(kernel::setPathMarks("C:\\STAGE", {}), Error::None);
        // Both messages are checked in each case, so one of the wrong kind fails too. An empty
        // expected message equals neither, and both counts must then stay as they were.
        for (size_t index = 0; index < kMessages.size(); ++index)
            EXPECT_EQ(told(kMessages[index]), before[index] + (each.message == kMessages[index] ? 1 : 0))
                << kMessages[index] << " " << toNumber(each.code);
    }
    EXPECT_THAT(adminLog(), HasSubstr("VOL1"));
    EXPECT_THAT(adminLog(), HasSubstr("C:\\STAGE\\00000005.001"));
}

TEST_F(Staging, EachMappingTellsOfAFailureOnAVolumeByTheVolumeAndElsewhereByTheFile)
{
    using Mapping = Code (*)(u16, const char*, const char*);
    struct Case {
        Mapping mapping;
        u16 code;
        const char* volume;
        std::string_view message; ///< the number in hexadecimal and the text it names, or none
    };
    // The same code can be logged or passed over depending on the mapping and the volume: 21 on
    // opening is silent with a volume and logged without one, while 5 is silent for a directory or
    // a close but logged for a delete.
    const Case kCases[] = {
        {OmsFmMapSAOpen, 5, "", "9CC OmsFmMapSAOpen"},
        {OmsFmMapSAOpen, 5, "VOL1", "9CB OmsFmMapSAOpen"},
        {OmsFmMapSAOpen, 21, "VOL1", {}},
        {OmsFmMapSAOpen, 21, "", "9CC OmsFmMapSAOpen"},
        {OmsFmMapSAOpen, 8, "", {}},
        {OmsFmMapSASetFileMode, 5, "VOL1", "9CB OmsFmMapSASetFileMode"},
        {OmsFmMapSAQPathInfo, 2, "", "9CC OmsFmMapSAQPathInfo"},
        {OmsFmMapSAMkDir, 5, "VOL1", {}},
        {OmsFmMapSAMkDir, 112, "", {}},
        {OmsFmMapSAMkDir, 3, "VOL1", "9CB OmsFmMapSAMkDir"},
        {OmsFmMapSADelete, 2, "VOL1", {}},
        {OmsFmMapSADelete, 19, "VOL1", "9CA OmsFmMapSADelete"},
        {OmsFmMapSADelete, 19, "", "9CC OmsFmMapSADelete"},
        {OmsFmMapSADelete, 5, "VOL1", "9CB OmsFmMapSADelete"},
        {OmsFmMapSAClose, 5, "", {}},
    };
    for (const Case& each : kCases) {
        // The old size marks where this case's text begins, as the log is only appended to.
        const size_t before = adminLog().size();
        EXPECT_EQ(each.mapping(each.code, "C:\\STAGE\\F.001", each.volume), Code::Ok);
        const std::string added = adminLog().substr(before);
        if (each.message.empty())
            EXPECT_EQ(added, "") << each.code;
        else
            EXPECT_THAT(added, HasSubstr(std::string{each.message})) << each.code;
    }

    const std::pair<u16, std::string_view> kMounts[] = {
        {toNumber(Code::VolumeNotAvailable), "9C9 OmsFmMapSAMountVolume"},
        {toNumber(Code::Cancelled), {}},
        {toNumber(Code::AllMountSlotsInUse), {}},
        {toNumber(Code::SystemFailure), {}},
    };
    for (const auto& [code, message] : kMounts) {
        const size_t before = adminLog().size();
        EXPECT_EQ(OmsFmMapSAMountVolume(code, "VOL1"), Code::Ok);
        const std::string added = adminLog().substr(before);
        // Searching for an empty text succeeds at position 0, so the second condition is needed:
        // for a case without a message the left side is then true exactly when something was
        // logged, which fails the test.
        EXPECT_EQ(added.find(message) != std::string::npos && !added.empty(), !message.empty()) << code;
    }
    size_t before = adminLog().size();
    OmsFmMapSALoadModule(2, "QORNXYZ");
    EXPECT_THAT(adminLog().substr(before), HasSubstr("QORNXYZ"));
    before = adminLog().size();
    // No volume is given, so the message has to name the drive: number 3 stands for C:.
    OmsFmMapSAQFSInfo(21, 3, "");
    EXPECT_THAT(adminLog().substr(before), HasSubstr("C:"));
}

TEST_F(Staging, AFailedCopyBlamesTheSideThatCannotBeReadAgain)
{
    // Only this source is created. GONE.001 never exists, which makes the source the side at fault
    // in its cases.
    ASSERT_EQ(kernel::writeWholeFile("C:\\STAGE\\SRC.001", "bytes"), Error::None);
    struct Case {
        const char* source;
        const char* sourceVolume;
        const char* targetVolume;
        u16 code;
        std::string_view message;
        std::string_view names;
    };
    // Two choices meet here. Whether the source can be read picks the side, then that side's
    // volume name, if it has one, is told instead of its path. A missing source without a volume
    // is thus named as GONE.001 although the target is on VOL2.
    const Case kCases[] = {
        // The source reads, so the target is at fault, not ready or not.
        {"C:\\STAGE\\SRC.001", "VOL1", "VOL2", 21, "9CB OmsFmMapSACopy", "VOL2"},
        {"C:\\STAGE\\SRC.001", "VOL1", "", 5, "9CC OmsFmMapSACopy", "C:\\T\\DST.001"},
        {"C:\\STAGE\\GONE.001", "VOL1", "VOL2", 2, "9CB OmsFmMapSACopy", "VOL1"},
        {"C:\\STAGE\\GONE.001", "", "VOL2", 2, "9CC OmsFmMapSACopy", "GONE.001"},
        // A full staging area is told of as such; a full volume is not.
        {"C:\\STAGE\\SRC.001", "VOL1", "", 112, "8B OmsFmMapSACopy", ""},
        {"C:\\STAGE\\SRC.001", "VOL1", "VOL2", 112, {}, {}},
    };
    for (const Case& each : kCases) {
        const size_t before = adminLog().size();
        EXPECT_EQ(
            OmsFmMapSACopy(each.code, each.source, each.sourceVolume, "C:\\T\\DST.001", each.targetVolume),
            Code::Ok);
        const std::string added = adminLog().substr(before);
        // Has to leave the loop body early, because a search for an empty text would match
        // whatever was logged.
        if (each.message.empty()) {
            EXPECT_EQ(added, "") << each.source;
            continue;
        }
        EXPECT_THAT(added, HasSubstr(std::string{each.message})) << each.source << " " << each.code;
        EXPECT_THAT(added, HasSubstr(std::string{each.names})) << each.source << " " << each.code;
    }
}

} // namespace
} // namespace lumaris

// The file manager's primitives on real files of a machine's drives, with the disk faults and the
// medium marks of the kernel layer.
#include "base/utility/log.h"
#include "outside/base-setup/base_setup.h"
#include "platform/kernel/directory.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/file.h"
#include "platform/kernel/path_marks.h"
#include "platform/kernel/testing.h"
#include "storage/filemgr/filemgr.h"
#include "storage/filemgr/files.h"
#include "storage/mount/device_list.h"
#include "storage/mount/mount.h"
#include "storage/mount/tests/client.h"
#include "tests/support/store_machine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace lumaris {
namespace {

using kernel::Error;
using kernel::PathMarks;
using ::testing::HasSubstr;

// Calls the file primitives on real paths and checks both the code they answer and what is left on
// disk. The fixture lays out a source file and an empty target directory; tests then disturb the
// target with directory marks or with a fault planned for the n-th matching call. The fault walks
// raise n until a run ends without the fault, so that each matching call has failed once. The last
// test passes real volume identities, from a client process, after starting the mount manager.
constexpr std::string_view kContents = "object bytes that must arrive whole";

class FilePrimitives : public test::StoreMachine {
protected:
    void SetUp() override
    {
        StoreMachine::SetUp();
        ASSERT_EQ(kernel::makeDirectories("C:\\SRC"), Error::None);
        ASSERT_EQ(kernel::makeDirectories("C:\\DST"), Error::None);
        ASSERT_EQ(kernel::writeWholeFile("C:\\SRC\\A.001", kContents), Error::None);
    }

    // The creation walk ends with its last fault still planned, and a fatal assertion can leave
    // one behind in the copy walk; clearing it here keeps it from striking later work.
    void TearDown() override { kernel::testing::clearFault(); }

    static std::string adminLog()
    {
        return kernel::readWholeFile(kernel::joinPath(kProductDirectory, kAdminLogName) + ".LOG").valueOr("");
    }

    Code copy(const char* target, u16 mode = 0)
    {
        return OmsFmFileCopy(nullptr, "C:", "\\SRC\\A.001", nullptr, "C:", target, mode, &status);
    }

    LmsStatus status;
};

TEST_F(FilePrimitives, EachSystemCodeMapsByItsClassActionAndLocus)
{
    // WriteProtected and AccessDenied both refuse a write, yet the first maps to
    // VolumeNotAvailable and the second to a code of its own. The last row casts a bare number to
    // show that an error not listed above falls back to SystemFailure.
    const std::pair<Error, Code> kCases[] = {
        {Error::NoMemory, Code::SystemFailure}, // out of resources, but not on a disk
        {Error::TooManyHandles, Code::NoSpace},          {Error::DiskFull, Code::NoSpace},
        {Error::AccessDenied, Code::AccessDenied},       {Error::WriteProtected, Code::VolumeNotAvailable},
        {Error::NotReady, Code::VolumeNotAvailable},     {Error::DeviceFailure, Code::SystemFailure},
        {Error::NotFound, Code::FileNotFound},           {Error::PathNotFound, Code::FileNotFound},
        {Error::SharingViolation, Code::NotCatalogued},  {Error::FileExists, Code::SystemFailure},
        {static_cast<Error>(9999), Code::SystemFailure},
    };
    for (const auto& [error, code] : kCases) {
        EXPECT_EQ(OmsFmMapDiskErr(toNumber(error), &status), code) << toNumber(error);
        EXPECT_EQ(status.usReturnCode, code);
    }
}

TEST_F(FilePrimitives, ACopyIntoAMarkedDirectoryAnswersTheMappedCodeOfTheMediumAndKeepsTheSource)
{
    struct Case {
        PathMarks marks;
        Code code;
    };
    const Case kCases[] = {
        {{.writeProtected = true}, Code::VolumeNotAvailable},
        {{.notReady = true}, Code::VolumeNotAvailable},
        {{.full = true}, Code::NoSpace},
    };
    for (const Case& each : kCases) {
        ASSERT_EQ(kernel::setPathMarks("C:\\DST", each.marks), Error::None);
        EXPECT_EQ(copy("\\DST\\B.001"), each.code);
        // The marks come off before the checks, because a directory marked as not ready may hide a
        // file from pathExists and let a left-over target go unnoticed.
        ASSERT_EQ(kernel::setPathMarks("C:\\DST", {}), Error::None);
        EXPECT_FALSE(kernel::pathExists("C:\\DST\\B.001"));
        EXPECT_EQ(kernel::readWholeFile("C:\\SRC\\A.001").valueOr(""), kContents);
    }
}

TEST_F(FilePrimitives, ACopyThatFailsAtAnyWriteLeavesNoTargetAndTheSourceWhole)
{
    using kernel::testing::FaultAction;
    for (const FaultAction action : {FaultAction::Fail, FaultAction::DiskFull}) {
        u32 atCall = 1;
        for (;; ++atCall) {
            // Matching on DST counts the calls on the target and leaves out those on the source.
            // With atCall 1 the first such call fails; with 2 the first passes and the second
            // fails.
            kernel::testing::injectFault({.action = action, .atCall = atCall, .pathPart = "DST"});
            const Code code = copy("\\DST\\B.001", kCopyArchiveSource);
            // No fault means that the copy made fewer than atCall matching calls and ran
            // undisturbed, so it must succeed and the walk is over.
            if (!kernel::testing::faultHappened()) {
                EXPECT_EQ(code, Code::Ok);
                break;
            }
            EXPECT_EQ(code, action == FaultAction::Fail ? Code::SystemFailure : Code::NoSpace) << atCall;
            EXPECT_EQ(kernel::readWholeFile("C:\\SRC\\A.001").valueOr(""), kContents);
            // A missing target and an empty one both read as an empty text here, so either is
            // accepted; what must not remain is a target with some of the bytes.
            EXPECT_EQ(kernel::readWholeFile("C:\\DST\\B.001").valueOr(""), "") << "no half copy " << atCall;
        }
        kernel::testing::clearFault();
        EXPECT_GT(atCall, 1U);
        EXPECT_EQ(kernel::readWholeFile("C:\\DST\\B.001").valueOr(""), kContents);
        EXPECT_EQ(kernel::fileStatus("C:\\SRC\\A.001")->attributes, kernel::kAttributeArchive);
        ASSERT_EQ(OmsFmFileDelete(nullptr, "C:", "\\DST\\B.001", &status), Code::Ok);
    }
}

TEST_F(FilePrimitives, ADeletionWithoutAVolumeTakesTheFullPathAndAMissingFileIsNotFoundUnlogged)
{
    EXPECT_EQ(OmsFmFileDelete(nullptr, "", "C:\\SRC\\A.001", &status), Code::Ok);
    EXPECT_FALSE(kernel::pathExists("C:\\SRC\\A.001"));
    EXPECT_EQ(OmsFmFileDelete(nullptr, "", "C:\\SRC\\A.001", &status), Code::FileNotFound);
    EXPECT_EQ(status.ulLogEntry, 0U) << "a file that is gone is what the caller wanted";
}

TEST_F(FilePrimitives, PathInformationHoldsTheSizeTheAttributesAndTheAttributeListSize)
{
    ASSERT_EQ(
        kernel::setFileAttributes("C:\\SRC\\A.001", kernel::kAttributeArchive | kernel::kAttributeReadOnly),
        Error::None);
    ASSERT_EQ(
        kernel::setFileTimes("C:\\SRC\\A.001", {.modified = kernel::DateTime{2026, 12, 29, 10, 30, 20}}),
        Error::None);
    std::array<u8, kPathInfoSize> info{};
    ASSERT_EQ(OmsFmQueryPathInfo(nullptr, "C:", "\\SRC\\A.001", info.data(), &status), Code::Ok);
    ByteReader reader{info};
    reader.skip(8);
    EXPECT_EQ(reader.readU16(), packDate(2026, 12, 29));
    // The packed time holds the hour from bit 11, the minute from bit 5 and the seconds in steps
    // of two: 10:30:20 gives 20480 + 960 + 10 = 21450.
    EXPECT_EQ(reader.readU16(), 10 << 11 | 30 << 5 | 10);
    EXPECT_EQ(reader.readU32(), kContents.size());
    EXPECT_GE(reader.readU32(), kContents.size());
    EXPECT_EQ(reader.readU16(), kernel::kAttributeArchive | kernel::kAttributeReadOnly);
    EXPECT_EQ(reader.readU32(), kernel::fileStatus("C:\\SRC\\A.001")->attributeListSize);

    EXPECT_EQ(OmsFmQueryPathInfo(nullptr, "C:", "\\SRC\\NONE.001", info.data(), &status), Code::FileNotFound);
}

TEST_F(FilePrimitives, NewObjectFilesAreNamedAfterTheSeedInTurnAndTheDirectoryMayExist)
{
    ASSERT_EQ(kernel::makeDirectories("C:\\V1\\OMS_DATA"), Error::None);
    std::string first, second;
    ASSERT_EQ(filemgr::OmsFmFileCreate(0x1A2B, nullptr, "C:\\V1", first, &status), Code::Ok);
    ASSERT_EQ(filemgr::OmsFmFileCreate(0x1A2B, nullptr, "C:\\V1", second, &status), Code::Ok);
    // The seed fills eight hexadecimal digits and the extension counts the files made for it. The
    // path comes back without the root that was passed in.
    EXPECT_EQ(first, "\\OMS_DATA\\00001A2B.001");
    EXPECT_EQ(second, "\\OMS_DATA\\00001A2B.002");
    // The fallback text tells a missing file from an empty one: a file that cannot be read gives x
    // and fails the check.
    EXPECT_EQ(kernel::readWholeFile("C:\\V1\\OMS_DATA\\00001A2B.002").valueOr("x"), "");
}

TEST_F(FilePrimitives, ACreationThatFailsAtAnyWriteAnswersAFailureAndThenSucceeds)
{
    ASSERT_EQ(kernel::makeDirectories("C:\\V2"), Error::None);
    u32 atCall = 1;
    for (;; ++atCall) {
        // The first round fails the making of OMS_DATA, the second lets that pass and fails the
        // file, and the third finds nothing left to fail.
        kernel::testing::injectFault({.atCall = atCall, .pathPart = "V2"});
        std::string path;
        const Code code = filemgr::OmsFmFileCreate(7, nullptr, "C:\\V2", path, &status);
        if (!kernel::testing::faultHappened()) {
            EXPECT_EQ(code, Code::Ok);
            EXPECT_EQ(path, "\\OMS_DATA\\00000007.001");
            break;
        }
        EXPECT_THAT(code, ::testing::AnyOf(Code::SystemFailure, Code::NoObjectFileName)) << atCall;
    }
    EXPECT_EQ(atCall, 3U) << "the directory and the file";
}

TEST_F(FilePrimitives, AWriteProtectedVolumeIsTriedAgainWithOneMessageAndThenUnavailable)
{
    kernel::testing::setClockSpeed(100'000);
    ASSERT_EQ(kernel::makeDirectories("C:\\V3"), Error::None);
    ASSERT_EQ(kernel::setPathMarks("C:\\V3", {.writeProtected = true}), Error::None);
    std::string path;
    EXPECT_EQ(filemgr::OmsFmFileCreate(7, nullptr, "C:\\V3", path, &status), Code::VolumeNotAvailable);
    const std::string log = adminLog();
    // The log shows message numbers in hexadecimal.
    constexpr std::string_view kMessage = "9CA OmsFmFileCreate";
    EXPECT_THAT(log, HasSubstr(kMessage));
    // Both searches agree when the text occurs once, but also when it is absent, as each then
    // gives npos; the check before this one rules that out.
    EXPECT_EQ(log.find(kMessage), log.rfind(kMessage)) << "one message";
}

std::string number(Code code)
{
    return std::to_string(toNumber(code));
}

/// A client of the mount manager that names drive C: as a volume, found at C: or, wrongly, at D:.
HELPER_PROCESS(copyOnDriveC)
{
    mount::Client client;
    const kernel::VolumeLabel label = *kernel::volumeLabel('C');
    std::array<u8, mount::kIdentitySize> driveC{};
    mount::writeIdentity(driveC, {label.label, label.serial, test::defaultVolume().bStgClass});
    LmsStatus status;
    std::array<u8, kPathInfoSize> info{};
    const u8* volume = driveC.data();
    // The same identity is given for both drives, so D: contradicts it: the copy has a right
    // source and a wrong target, and the deletion names the wrong drive for a file that exists on
    // C:.
    const Code elsewhere =
        OmsFmFileCopy(volume, "C:", "\\SRC\\A.001", volume, "D:", "\\DST\\B.001", 0, &status);
    const Code notDeleted = OmsFmFileDelete(volume, "D:", "\\SRC\\A.001", &status);
    test::tellParent(number(elsewhere) + " " + number(notDeleted) + " " + std::to_string(status.ulLogEntry));
    const Code copied = OmsFmFileCopy(volume, "C:", "\\SRC\\A.001", volume, "C:", "\\DST\\B.001", 0, &status);
    const Code queried = OmsFmQueryPathInfo(volume, "C:", "\\DST\\B.001", info.data(), &status);
    const Code deleted = OmsFmFileDelete(volume, "C:", "\\DST\\B.001", &status);
    test::tellParent(number(copied) + " " + number(queried) + " " + number(deleted));
    return 0;
}

TEST_F(FilePrimitives, AVolumeThatIsNotWhereTheCallerFoundItIsLeftAloneWithoutALogEntry)
{
    std::array<u8, mount::kCfgRecordSize> record{};
    mount::writeCfgRecord(record, mount::fixedDiskRecord());
    ASSERT_EQ(MntCfgAddDeviceMgr(record.data(), &status), Code::Ok);
    ASSERT_EQ(MntInitPrimary(0, &status), Code::Ok);

    test::Process client = test::Process::helper("copyOnDriveC");
    EXPECT_EQ(client.readLine(), "2171 2171 0");
    // The client may already be in its second round, but that round uses A.001 just as a source,
    // so this check does not depend on timing. B.001 is looked at after the client has ended, when
    // its deletion has run.
    EXPECT_TRUE(kernel::pathExists("C:\\SRC\\A.001"));
    EXPECT_EQ(client.readLine(), "0 0 0");
    EXPECT_EQ(client.wait(), 0);
    EXPECT_FALSE(kernel::pathExists("C:\\DST\\B.001"));
}

} // namespace
} // namespace lumaris

/*
 * Checks huge file transfers and temporary file names. One handle goes through a write, a rewind,
 * a read and then failing transfers; the name test keeps its order because the counter depends on
 * the names given before.
 */
#include "base/utility/files.h"
#include "platform/kernel/file.h"
#include "platform/kernel/testing.h"
#include "platform/kernel/text.h"
#include "tests/support/base_machine.h"

#include <numeric>

namespace lumaris {
namespace {

using FilesTest = test::BaseMachine;

TEST_F(FilesTest, ATransferIsWholeOrAFailure)
{
    const auto file =
        kernel::File::open("C:\\DATA", {kernel::Access::ReadWrite, kernel::Disposition::CreateNew});
    // 25,000 numbers of four bytes make 100,000 bytes, more than a 16-bit count can hold.
    std::vector<u32> written(25'000);
    std::iota(written.begin(), written.end(), 1);
    std::vector<u32> read(written.size());
    LmsStatus status;

    ASSERT_EQ(LmcDosWriteHuge(file->handle(), written.data(), 100'000, &status), Code::Ok);
    ASSERT_TRUE(file->seek(0));
    ASSERT_EQ(LmcDosReadHuge(file->handle(), read.data(), 100'000, &status), Code::Ok);
    EXPECT_EQ(read, written);
    EXPECT_EQ(status.valueAs<u32>(), read.data() + read.size());

    // The position is now at the end of the file, so one missing byte is a failure and not a short
    // read.
    EXPECT_EQ(LmcDosReadHuge(file->handle(), read.data(), 1, &status), Code::SystemFailure);
    EXPECT_EQ(LmcDosReadHuge(999, read.data(), 1, &status), Code::FileBadHandle);
    kernel::testing::injectFault({.action = kernel::testing::FaultAction::DiskFull});
    EXPECT_EQ(LmcDosWriteHuge(file->handle(), written.data(), 10, &status), Code::NoSpace);
}

TEST_F(FilesTest, ATemporaryNameIsReservedAndTheNextOneCountsOn)
{
    LmsStatus status;
    const auto tempName = [&](std::string directory, const char* prefix) {
        // The name is built in place, so the buffer needs room behind the directory; c_str() then
        // cuts the string at its terminator.
        directory.resize(directory.size() + kTempNameRoom);
        return GetTmpName(directory.data(), prefix, &status) == Code::Ok ? std::string{directory.c_str()}
                                                                         : "";
    };
    const std::string process = formatText("%04x", kernel::currentProcessId());
    // A short prefix is filled up with X on the left to four characters, while MODCA below is cut
    // to MODC.
    EXPECT_EQ(tempName("C:\\LUMARIS", "AB"), "C:\\LUMARIS\\XXAB" + process + ".000");
    EXPECT_EQ(tempName("C:\\LUMARIS\\", "AB"), "C:\\LUMARIS\\XXAB" + process + ".001");
    EXPECT_EQ(tempName("C:\\", "MODCA"), "C:\\MODC" + process + ".000");
    EXPECT_EQ(tempName("C:\\NOWHERE", "AB"), "");
    EXPECT_EQ(status.usReturnCode, Code::TempPathNotFound);
}

} // namespace
} // namespace lumaris

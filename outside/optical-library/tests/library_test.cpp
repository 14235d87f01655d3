// The simulated optical library as a person and a device manager see it: the named values that it
// writes, and how loading, giving back and its faults behave.
#include "outside/optical-library/library.h"
#include "platform/kernel/file.h"
#include "platform/kernel/machine.h"

#include <filesystem>

#include <gtest/gtest.h>

namespace lumaris::optical {
namespace {

using kernel::Error;

// Within this unnamed namespace the fixture hides the struct of the same name. A test starts with
// the drives X: and Y: and with both volumes on the shelf; VOL1 keeps the default limit of 1. As
// createVolume refuses a name that is taken, SetUp needs a library without these two.
class Library : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(setDrives({"X:", "y"}), "");
        ASSERT_EQ(createVolume({.name = "VOL1", .number = 0x123ABC, .capacityMb = 2}), "");
        ASSERT_EQ(createVolume({.name = "VOL2", .number = 7, .capacityMb = 1, .driveLimit = 2}), "");
    }

    static std::vector<u8> named(const std::string& path, const char* name)
    {
        // A missing value reads as no bytes, so that a comparison with the expected ones fails.
        return kernel::extendedAttributeAt(path, name).valueOr({});
    }
};

TEST_F(Library, AVolumeInADriveCarriesItsNamedValuesByteForByte)
{
    ASSERT_EQ(insertVolume("vol1", "x:"), "");
    ASSERT_EQ(kernel::writeWholeFile("X:\\VOL1\\DATA", std::string(1024, 'd')), Error::None);
    // The named values were written before DATA existed and still give the whole 2 MB as free.
    // Only another load counts again: 0x200000 - 0x400 = 0x1FFC00, stored with the low byte first.
    ASSERT_EQ(ejectVolume("VOL1", false), "");
    ASSERT_EQ(insertVolume("VOL1", "X:"), "") << "the free space is counted again";

    const std::vector<u8> volumeInfo{0x00, 0x00, 0x20, 0x00, // 2 MB in all
                                     0x00, 0x00, 0x00, 0x00, //
                                     0x00, 0xFC, 0x1F, 0x00, // less the kilobyte that the directory holds
                                     0xBC, 0x3A, 0x12, 0x00, // the number
                                     0x00, 0x00, 0x01, 0x00, // usable, as a mounted volume must be
                                     0x00, 0x00, 0x00, 0x00, //
                                     'V',  'O',  'L',  '1',  0x00}; // the label
    EXPECT_EQ(named("X:\\VOL1", kVolumeInfoName), volumeInfo);
    const std::vector<u8> libraryInfo{0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0, 0x01, 0x00};
    EXPECT_EQ(named("X:\\VOL1", kLibraryInfoName), libraryInfo);
    EXPECT_TRUE(kernel::fileStatus("X:\\VOL1\\$LMS$$JK.$$$")->attributes & kernel::kAttributeHidden);
    EXPECT_EQ(readLibrary().volumes[0].drive, "X:");
}

TEST_F(Library, TheStateOfAVolumeIsToldByTwoWords)
{
    ASSERT_EQ(insertVolume("VOL1", "X:"), "");
    // The volume stays in its drive throughout, so setState has to rewrite the values in place.
    // The words start at byte 16, after four 32-bit fields, and at byte 18; their low bytes tell
    // the states apart.
    for (const auto& [state, first, second] : {std::tuple{u16{2}, 1, 0}, {u16{4}, 0, 0}, {u16{6}, 0, 1}}) {
        ASSERT_EQ(setState("VOL1", state), "");
        const std::vector<u8> bytes = named("X:\\VOL1", kVolumeInfoName);
        EXPECT_EQ(bytes[16], first) << state;
        EXPECT_EQ(bytes[18], second) << state;
    }
    EXPECT_NE(setState("VOL1", 5), "");
}

TEST_F(Library, LoadingAndGivingBackAreRefusedWhereAPersonWouldBeStopped)
{
    ASSERT_EQ(insertVolume("VOL1", "X:"), "");
    EXPECT_NE(insertVolume("VOL1", "Y:"), "") << "it is in a drive";
    EXPECT_NE(insertVolume("VOL2", "Q:"), "") << "no drive of the library";
    EXPECT_NE(insertVolume("VOL3", "Y:"), "") << "no such volume";
    // The drive holds one volume, which is below VOL2's limit of 2.
    ASSERT_EQ(insertVolume("VOL2", "X:"), "") << "VOL2 may share a drive with one other";

    // A device manager holds a volume by its open probe file.
    auto probe = kernel::File::open("X:\\VOL1\\$LMS$$JK.$$$", {.deny = kernel::Deny::Write});
    ASSERT_TRUE(probe);
    // The open handle clashes with the wish of ejectVolume to deny all sharing. Forcing skips that
    // test, so the next call moves the directory although the handle is still open.
    EXPECT_NE(ejectVolume("VOL1", false), "");
    EXPECT_EQ(ejectVolume("VOL1", true), "") << "unless forced";
    probe->close();
    EXPECT_NE(ejectVolume("VOL1", false), "") << "it is on the shelf";
    EXPECT_FALSE(kernel::pathExists("X:\\VOL1"));
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path{kernel::machineDirectory()} / "optical" /
                                        "shelf" / "VOL1"));

    EXPECT_NE(createVolume({.name = "VOL1", .number = 1, .capacityMb = 1}), "") << "the name is taken";
    // Twelve characters, one more than a name may have.
    EXPECT_NE(createVolume({.name = "TWELVECHARSX", .number = 1, .capacityMb = 1}), "");
    EXPECT_NE(createVolume({.name = "BIG", .number = 1, .capacityMb = 4096}), "") << "sizes stay under 4 GB";
    EXPECT_NE(setDrives({"C:"}), "") << "the machine's own drive";
}

TEST_F(Library, AWriteProtectedOrFullVolumeRefusesWritesWhileItIsInADrive)
{
    // Both flags are set on the shelf, where they are only recorded. The refusals below show that
    // loading turns them into marks.
    ASSERT_EQ(setWriteProtected("VOL1", true), "");
    ASSERT_EQ(setFull("VOL2", true), "");
    ASSERT_EQ(insertVolume("VOL1", "X:"), "");
    ASSERT_EQ(insertVolume("VOL2", "Y:"), "");
    // Loading had to write the named values of this same volume, which works because it does so
    // before the marks are set.
    EXPECT_EQ(kernel::writeWholeFile("X:\\VOL1\\A", "a"), Error::WriteProtected);
    EXPECT_TRUE(kernel::File::open("X:\\VOL1\\$LMS$$JK.$$$", {.deny = kernel::Deny::Write}))
        << "its probe file opens for reading";
    EXPECT_EQ(kernel::writeWholeFile("Y:\\VOL2\\A", "a"), Error::DiskFull);
    const std::vector<u8> full = named("Y:\\VOL2", kVolumeInfoName);
    // Bytes 8 to 11 are the free space: 0 for a volume marked full, though its 1 MB is hardly
    // used.
    EXPECT_EQ(std::vector<u8>(full.begin() + 8, full.begin() + 12), std::vector<u8>(4, 0));

    // The probe file opened above was a temporary that closed with its statement; had it stayed
    // open, this unforced ejection would be refused.
    ASSERT_EQ(ejectVolume("VOL1", false), "");
    ASSERT_EQ(setWriteProtected("VOL1", false), "");
    ASSERT_EQ(insertVolume("VOL1", "X:"), "");
    EXPECT_EQ(kernel::writeWholeFile("X:\\VOL1\\A", "a"), Error::None);
}

} // namespace
} // namespace lumaris::optical

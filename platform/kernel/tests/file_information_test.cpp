/*
 * Checks what the layer reports about files and directories: times, attributes, extended
 * attributes, and links. Many facts are read by two ways, fileStatus() for a path and a FileSearch
 * for the entry, which must agree. The helpers found() and searched() wrap the search, one for the
 * names that a pattern and mask give, the other for one entry's status. Files are made at the
 * start of each test, and links directly in the host's directory behind drive C:.
 */
#include "platform/kernel/directory.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/testing.h"
#include "platform/kernel/tests/support.h"

#include <filesystem>

namespace lumaris::kernel {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

constexpr u16 kHiddenSystem = kAttributeHidden | kAttributeSystem;

// Returns the names in the order in which the search gives them; the tests compare that order too.
std::vector<std::string> found(std::string_view pattern, u16 attributes)
{
    std::vector<std::string> names;
    FileSearch search = *FileSearch::begin(pattern, attributes);
    while (const auto entry = search.next())
        names.push_back(entry->name);
    return names;
}

// Uses a plain path as the pattern. The mask asks for directories, hidden and system entries,
// because without it such an entry would not be found and there would be no status to return.
FileStatus searched(std::string_view path)
{
    FileSearch search = *FileSearch::begin(path, kAttributeDirectory | kHiddenSystem);
    return search.next()->status;
}

TEST(FileInformation, TimesAttributesAndListsReadBackOnFilesAndDirectories)
{
    ASSERT_EQ(makeDirectory("C:\\D"), Error::None);
    ASSERT_EQ(writeWholeFile("C:\\F", "twelve bytes"), Error::None);
    // Read back with its day of the week.
    const auto time = [](const DateTime& local) { return toLocalTime(toEpochMilliseconds(local)); };
    // The three years differ and are not in the order of the fields, so times that were mixed up
    // would show.
    const DateTime created = time({1991, 3, 4, 5, 6, 8});
    const DateTime accessed = time({1993, 7, 8, 9, 10, 12});
    const DateTime modified = time({1992, 11, 12, 13, 14, 16});

    // Setting replaces the whole set of attributes, so the second case loses what the first one
    // set. The directory bit cannot be changed this way: it is ignored for a file, and a directory
    // keeps it without being asked.
    const struct {
        const char* path;
        u16 attributes;
        u16 expected;
    } cases[] = {
        {"C:\\F", kAttributeReadOnly | kAttributeHidden | kAttributeArchive,
         kAttributeReadOnly | kAttributeHidden | kAttributeArchive},
        {"C:\\F", kAttributeSystem | kAttributeDirectory, kAttributeSystem},
        {"C:\\F", 0, 0},
        {"C:\\D", kAttributeReadOnly | kHiddenSystem | kAttributeArchive,
         kAttributeDirectory | kAttributeReadOnly | kHiddenSystem | kAttributeArchive},
        {"C:\\D", kAttributeArchive, kAttributeDirectory | kAttributeArchive},
    };
    for (const auto& [path, attributes, expected] : cases) {
        SCOPED_TRACE(path);
        ASSERT_EQ(setFileAttributes(path, attributes), Error::None);
        EXPECT_EQ(fileStatus(path)->attributes, expected);
        EXPECT_EQ(searched(path).attributes, expected);
    }

    for (const char* path : {"C:\\F", "C:\\D"}) {
        SCOPED_TRACE(path);
        ASSERT_EQ(setFileTimes(path, {created, accessed, modified}), Error::None);
        ASSERT_EQ(setExtendedAttributeAt(path, ".ONE", asBytes("1")), Error::None);
        // The length is given because the value contains a zero byte, at which a plain literal
        // would end.
        ASSERT_EQ(setExtendedAttributeAt(path, ".TWO", asBytes(std::string_view{"2\0\xFF", 3})), Error::None);
        // Setting the attributes again keeps the creation time that was set.
        ASSERT_EQ(setFileAttributes(path, kAttributeArchive), Error::None);
        for (const FileStatus& status : {*fileStatus(path), searched(path)}) {
            EXPECT_EQ(status.created, created);
            EXPECT_EQ(status.accessed, accessed);
            EXPECT_EQ(status.modified, modified);
            // The names count 4 characters each and the values 1 and 3 bytes, together 12, to
            // which a fixed amount for each of the two entries is added.
            EXPECT_EQ(status.attributeListSize, 4 + 1 + 4 + 3 + 2 * kAttributeEntryBytes);
        }
        EXPECT_EQ(*attributeListSize(path), 4 + 1 + 4 + 3 + 2 * kAttributeEntryBytes);
        // Only the modification time is given; those left out must stay as they are.
        ASSERT_EQ(setFileTimes(path, {.modified = accessed}), Error::None);
        EXPECT_EQ(fileStatus(path)->modified, accessed);
        EXPECT_EQ(fileStatus(path)->created, created);
    }
    EXPECT_EQ(fileStatus("C:\\F")->size, 12U);
    EXPECT_GE(fileStatus("C:\\F")->allocated, 12U);
}

TEST(FileInformation, NamedValuesByPathAreRawBytesOnDirectoriesToo)
{
    ASSERT_EQ(makeDirectories("C:\\LIB\\VOL1"), Error::None);
    const std::string value{"\x00\x01\x02\xFE\xFF", 5};
    // Written in small letters with forward slashes and read in capitals with a backslash at the
    // end: both must reach the same directory.
    ASSERT_EQ(setExtendedAttributeAt("c:/lib/vol1", ".VOL_INFO", asBytes(value)), Error::None);
    EXPECT_EQ(*extendedAttributeAt("C:\\LIB\\VOL1\\", ".VOL_INFO"),
              std::vector<u8>(value.begin(), value.end()));
    // The value belongs to VOL1 alone and does not appear on its parent.
    EXPECT_EQ(*attributeListSize("C:\\LIB"), 0U);

    // A missing path gives PathNotFound even if only its last part is missing; NotFound means that
    // the path exists but has no value of that name. Names such as "lumaris.kept" are refused
    // outright, for reading as for writing.
    const struct {
        const char* path;
        const char* name;
        Error expected;
    } failures[] = {
        {"C:\\LIB\\VOL2", ".VOL_INFO", Error::PathNotFound},
        {"C:\\NONE\\VOL1", ".VOL_INFO", Error::PathNotFound},
        {"C:\\LIB\\VOL1", ".LIB_INFO", Error::NotFound},
        {"C:\\LIB\\VOL1", "lumaris.kept", Error::BadName},
    };
    for (const auto& [path, name, expected] : failures) {
        EXPECT_EQ(extendedAttributeAt(path, name).error(), expected) << path << ' ' << name;
        // The size depends on the path alone, so it succeeds where only the name was at fault.
        EXPECT_EQ(attributeListSize(path).error(), expected == Error::PathNotFound ? expected : Error::None);
    }
    EXPECT_EQ(setExtendedAttributeAt("C:\\LIB\\VOL1", "lumaris.kept", asBytes("x")), Error::BadName);
    EXPECT_EQ(setExtendedAttributeAt("C:\\LIB\\VOL2", ".X", asBytes("x")), Error::PathNotFound);
}

TEST(FileInformation, SearchesFindHiddenAndSystemEntriesOnlyWhenAsked)
{
    makeDirectories("C:\\S\\HIDDEN.DIR");
    for (const char* name : {"C:\\S\\PLAIN", "C:\\S\\HIDDEN", "C:\\S\\SYSTEM", "C:\\S\\BOTH"})
        writeWholeFile(name, "");
    setFileAttributes("C:\\S\\HIDDEN", kAttributeHidden);
    setFileAttributes("C:\\S\\SYSTEM", kAttributeSystem | kAttributeReadOnly);
    setFileAttributes("C:\\S\\BOTH", kHiddenSystem);
    setFileAttributes("C:\\S\\HIDDEN.DIR", kAttributeHidden);

    // The mask adds entries and does not filter them: PLAIN is found in every case. An entry needs
    // each of its hidden, system and directory bits in the mask, so BOTH is missing when only one
    // of its two is asked for. Read-only keeps nothing out, and asking for it brings nothing in.
    const struct {
        u16 mask;
        std::vector<std::string> names;
    } cases[] = {
        {0, {"PLAIN"}},
        {kAttributeReadOnly | kAttributeArchive, {"PLAIN"}},
        {kAttributeHidden, {"HIDDEN", "PLAIN"}},
        {kAttributeSystem, {"PLAIN", "SYSTEM"}},
        {kHiddenSystem, {"BOTH", "HIDDEN", "PLAIN", "SYSTEM"}},
        {kAttributeDirectory, {".", "..", "PLAIN"}},
        {kAttributeDirectory | kAttributeHidden, {".", "..", "HIDDEN", "HIDDEN.DIR", "PLAIN"}},
    };
    for (const auto& [mask, names] : cases)
        EXPECT_EQ(found("C:\\S\\*", mask), names) << mask;
}

// The attribute protects neither the list of members nor the members: creating, renaming and
// deleting inside go on, and the directory stays marked throughout.
TEST(FileInformation, AReadOnlyDirectoryStillTakesAndLosesMembers)
{
    ASSERT_EQ(makeDirectory("C:\\RO"), Error::None);
    ASSERT_EQ(setReadOnly("C:\\RO", true), Error::None);
    EXPECT_TRUE(fileStatus("C:\\RO")->isReadOnly());
    EXPECT_TRUE(File::open("C:\\RO\\NEW", {Access::Write, Disposition::CreateNew}));
    EXPECT_EQ(makeDirectory("C:\\RO\\SUB"), Error::None);
    EXPECT_EQ(renameFile("C:\\RO\\NEW", "C:\\RO\\OLD"), Error::None);
    EXPECT_EQ(deleteFile("C:\\RO\\OLD"), Error::None);
    EXPECT_EQ(removeDirectory("C:\\RO\\SUB"), Error::None);
    EXPECT_TRUE(fileStatus("C:\\RO")->isReadOnly());
    ASSERT_EQ(setReadOnly("C:\\RO", false), Error::None);
    EXPECT_FALSE(fileStatus("C:\\RO")->isReadOnly());
}

TEST(FileInformation, ANewFileGetsTheOpensAttributesAndStaysWritableThroughIt)
{
    constexpr u16 kGiven = kAttributeReadOnly | kAttributeHidden | kAttributeArchive;
    // The last two values are the initial size and the attributes for a file that the open
    // creates.
    const OpenOptions options{Access::Write, Disposition::OpenOrCreate, Deny::None, 0, kGiven};
    {
        const File file = *File::open("C:\\PROBE", options);
        EXPECT_TRUE(file.created());
        // The file is already to be read-only, but the handle that created it must still be able
        // to write.
        EXPECT_TRUE(file.write(asBytes("kept")));
    }
    EXPECT_EQ(*readWholeFile("C:\\PROBE"), "kept");
    EXPECT_EQ(fileStatus("C:\\PROBE")->attributes, kGiven);
    // The same options now meet an existing read-only file, so the request to write is refused.
    EXPECT_EQ(File::open("C:\\PROBE", options).error(), Error::AccessDenied);

    writeWholeFile("C:\\OLD", "");
    EXPECT_FALSE(File::open("C:\\OLD", options)->created());
    // The open found the file there, so the attributes in its options are not applied.
    EXPECT_EQ(fileStatus("C:\\OLD")->attributes, 0);

    // A probe that is only ever read is made hidden all the same.
    const OpenOptions probe{Access::Read, Disposition::OpenOrCreate, Deny::Write, 0, kAttributeHidden};
    EXPECT_TRUE(File::open("C:\\READ.$$$", probe)->created());
    EXPECT_EQ(fileStatus("C:\\READ.$$$")->attributes, kAttributeHidden);
    EXPECT_FALSE(File::open("C:\\READ.$$$", probe)->created());
}

TEST(FileInformation, LinksAreFlaggedAndNeverWalked)
{
    makeDirectories("C:\\REAL\\INNER");
    writeWholeFile("C:\\REAL\\FILE", "x");
    // The links are made with the host's own calls, for which the drive's root has to be turned
    // into a host path. Their targets are relative to that root.
    const std::string root = *hostPath("C:\\");
    fs::create_directory_symlink("REAL", root + "/TOREAL");
    fs::create_symlink("REAL/FILE", root + "/TOFILE");

    // Directories are asked for, so that a link to one would be found whichever way it is classed.
    FileSearch search = *FileSearch::begin("C:\\TO*", kAttributeDirectory);
    for (auto entry = search.next(); entry; entry = search.next()) {
        EXPECT_TRUE(entry->status.isLink) << entry->name;
        // Even the link to a directory is not reported as one, so code that descends into
        // directories passes it by.
        EXPECT_FALSE(entry->status.isDirectory()) << entry->name;
    }
    EXPECT_TRUE(fileStatus("C:\\TOREAL")->isLink);
    EXPECT_TRUE(fileStatus("C:\\TOFILE")->isLink);
    // The size is that of the target, one byte, and not the length of the link's text "REAL/FILE",
    // which is nine.
    EXPECT_EQ(fileStatus("C:\\TOFILE")->size, 1U);
    EXPECT_FALSE(fileStatus("C:\\REAL")->isLink);
    // Makes sure that both links are listed; the loop above would also pass if the search had
    // found nothing.
    EXPECT_THAT(found("C:\\*", kAttributeDirectory), ElementsAre(".", "..", "REAL", "TOFILE", "TOREAL"));
}

} // namespace
} // namespace lumaris::kernel

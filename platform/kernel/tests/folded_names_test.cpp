#include "platform/kernel/directory.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/tests/support.h"
#include "platform/kernel/text.h"

#include <filesystem>

namespace lumaris::kernel {
namespace {

constexpr OpenOptions kCreate{Access::Write, Disposition::CreateNew};

/// Makes, renames or deletes names as the arguments say, in their order: "file" or "dir" and a path,
/// "delete" and a path, "rename" and two.
HELPER_PROCESS(changeNames)
{
    for (size_t at = 0; at < arguments.size(); at += 2) {
        const std::string& verb = arguments[at];
        const std::string& path = arguments[at + 1];
        Error error = Error::None;
        if (verb == "file")
            error = File::open(path, kCreate).error();
        else if (verb == "dir")
            error = makeDirectory(path);
        else if (verb == "delete")
            error = deleteFile(path);
        else
            error = renameFile(path, arguments[++at + 1]);
        if (failed(error))
            return toNumber(error);
    }
    return 0;
}

void change(const Arguments& arguments)
{
    ASSERT_EQ(test::Process::helper("changeNames", arguments).wait(), 0);
}

TEST(FoldedNames, AThousandNewNamesMakeAThousandFiles)
{
    ASSERT_EQ(makeDirectory("C:\\NEW"), Error::None);
    for (int number = 0; number < 1000; ++number)
        ASSERT_TRUE(File::open(formatText("C:\\NEW\\F%03X.TMP", number), kCreate)) << number;
    EXPECT_EQ(listDirectory("C:\\NEW")->size(), 1000U);
    for (int number = 0; number < 1000; number += 111)
        EXPECT_EQ(File::open(formatText("c:\\new\\f%03x.tmp", number), kCreate).error(), Error::FileExists);
}

TEST(FoldedNames, WhatAnotherProcessDoesMeanwhileInAnotherCaseIsSeen)
{
    ASSERT_EQ(makeDirectories("C:\\A\\B"), Error::None);
    ASSERT_EQ(writeWholeFile("C:\\A\\B\\Old", ""), Error::None);
    // Each directory is looked into once for a missing name, so that its names are known.
    for (const char* path : {"C:\\A\\B\\MIXED.NAME", "C:\\A\\B\\OTHER", "C:\\A\\B\\MOVED"})
        EXPECT_FALSE(pathExists(path));

    change({"file", "C:\\A\\B\\Mixed.Name", "rename", "C:\\A\\B\\Old", "C:\\A\\B\\MoVeD"});
    EXPECT_EQ(File::open("C:\\A\\B\\mIxEd.nAmE", kCreate).error(), Error::FileExists);
    EXPECT_EQ(fileNameOf(*hostPath("c:\\a\\b\\mixed.name")), "Mixed.Name");
    EXPECT_TRUE(pathExists("C:\\A\\B\\MOVED"));
    EXPECT_FALSE(pathExists("C:\\A\\B\\OLD"));

    change({"delete", "C:\\A\\B\\Mixed.Name"});
    EXPECT_FALSE(pathExists("C:\\A\\B\\MIXED.NAME"));

    // Another directory comes to the same path.
    change({"rename", "C:\\A", "C:\\Z", "dir", "C:\\A", "dir", "C:\\A\\B", "file", "C:\\A\\B\\Other"});
    EXPECT_TRUE(pathExists("C:\\A\\B\\OTHER"));
    EXPECT_FALSE(pathExists("C:\\A\\B\\MOVED"));
    EXPECT_TRUE(pathExists("C:\\Z\\B\\MOVED"));
}

// The host gives one watch of a directory for all of its paths, so what it tells of one reaches them all.
TEST(FoldedNames, ADirectoryReachedByTwoPathsIsSeenAlikeThroughBoth)
{
    ASSERT_EQ(makeDirectory("C:\\REAL"), Error::None);
    const std::string root = *hostPath("C:\\");
    std::filesystem::create_directory_symlink("REAL", root + "/ALIAS");
    for (const char* path : {"C:\\REAL\\ONE", "C:\\ALIAS\\ONE"})
        EXPECT_FALSE(pathExists(path));

    change({"file", "C:\\REAL\\One", "file", "C:\\REAL\\Two"});
    for (const char* path : {"C:\\REAL\\ONE", "C:\\ALIAS\\ONE", "C:\\real\\two", "C:\\alias\\two"})
        EXPECT_TRUE(pathExists(path)) << path;

    // A link that goes takes nothing of the directory with it.
    change({"rename", "C:\\ALIAS", "C:\\GONE", "file", "C:\\REAL\\Three"});
    EXPECT_TRUE(pathExists("C:\\REAL\\THREE"));
}

} // namespace
} // namespace lumaris::kernel

/*
 * Checks the marks that make a directory or drive behave as write-protected, not ready or full,
 * and the table that sorts error codes into classes. A helper process sets the marks and exits,
 * after which this process runs a table of operations against each marked directory and compares
 * the errors. Files opened before the marks are tried as well, and clearing must bring everything
 * back without reopening. Other tests put a mark on a drive root and on a directory that does not
 * exist yet.
 */
#include "platform/kernel/directory.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/error_class.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/path_marks.h"
#include "platform/kernel/tests/support.h"

#include <filesystem>
#include <functional>

namespace lumaris::kernel {
namespace {

namespace fs = std::filesystem;

HELPER_PROCESS(markPaths)
{
    const bool marks = arguments[0] == "set";
    // The spellings differ in case, slashes and a trailing slash from those the test uses later,
    // so a mark has to be found by the place it names and not by its text. Each call states the
    // whole set of marks, so passing false clears it.
    const Error errors[] = {setPathMarks("C:\\WP", {.writeProtected = marks}),
                            setPathMarks("c:/nr/", {.notReady = marks}),
                            setPathMarks("C:\\FULL", {.full = marks})};
    for (const Error error : errors)
        if (failed(error))
            return toNumber(error);
    return 0;
}

// One row of the table: an action and the errors it must give under two of the marks. The third
// needs no column, since a path that is not ready fails every operation with NotReady.
struct Operation {
    const char* name;
    std::function<Error(const std::string& path)> run; ///< on a file of its own, made beforehand
    Error writeProtected;
    Error full;
};

// Reduces results of different types to their error, so that the table can hold all operations as
// one function type.
Error errorOf(const auto& result)
{
    return result.error();
}

// Write protection stops whatever would change something, and a full disk only what needs new
// space. Opening to write therefore passes on a full disk, as do deleting, renaming and setting
// attributes, while replacing contents or adding a named value does not.
const Operation kOperations[] = {
    {"status", [](auto& path) { return errorOf(fileStatus(path)); }, Error::None, Error::None},
    {"search", [](auto& path) { return errorOf(FileSearch::begin(path)); }, Error::None, Error::None},
    {"read", [](auto& path) { return errorOf(readWholeFile(path)); }, Error::None, Error::None},
    {"open to write", [](auto& path) { return errorOf(File::open(path, {Access::Write})); },
     Error::WriteProtected, Error::None},
    {"create",
     [](auto& path) {
         // The suffix makes a new name next to the operation's own file, so that no other row's
         // file is touched.
         return errorOf(File::open(path + ".NEW", {Access::Write, Disposition::CreateNew}));
     },
     Error::WriteProtected, Error::DiskFull},
    {"open or create",
     [](auto& path) {
         // The file exists, so nothing is created and the hidden attribute is not applied. Asked
         // for reading alone, this must pass under both marks although its options could create a
         // file.
         return errorOf(
             File::open(path, {Access::Read, Disposition::OpenOrCreate, Deny::Write, 0, kAttributeHidden}));
     },
     Error::None, Error::None},
    {"replace", [](auto& path) { return writeWholeFile(path, "new"); }, Error::WriteProtected,
     Error::DiskFull},
    {"make directory", [](auto& path) { return makeDirectory(path + ".DIR"); }, Error::WriteProtected,
     Error::DiskFull},
    {"delete", [](auto& path) { return deleteFile(path); }, Error::WriteProtected, Error::None},
    {"rename", [](auto& path) { return renameFile(path, path + ".MOVED"); }, Error::WriteProtected,
     Error::None},
    {"attributes", [](auto& path) { return setFileAttributes(path, kAttributeArchive); },
     Error::WriteProtected, Error::None},
    {"named value", [](auto& path) { return setExtendedAttributeAt(path, "V", asBytes("v")); },
     Error::WriteProtected, Error::DiskFull},
    {"copy into", [](auto& path) { return copyFile("C:\\SOURCE", path + ".COPY"); }, Error::WriteProtected,
     Error::DiskFull},
};

TEST(PathMarks, MarksOfAnotherProcessHoldUntilItClearsThem)
{
    ASSERT_EQ(attachToMachine(), Error::None);
    writeWholeFile("C:\\SOURCE", "source");
    // Files opened before any mark is set, one for each directory, to show that marks reach
    // handles already held and not only new openings.
    std::map<std::string, File> openedBefore;
    for (const char* directory : {"C:\\WP", "C:\\NR", "C:\\FULL"}) {
        makeDirectory(directory);
        // Each operation gets a file named after it, since delete and rename would otherwise take
        // away what a later row needs.
        for (const Operation& operation : kOperations)
            ASSERT_EQ(writeWholeFile(joinPath(directory, operation.name), "old"), Error::None);
        openedBefore.emplace(directory, *File::open(joinPath(directory, "status"), {Access::ReadWrite}));
    }
    // Space is free at first, so the zero expected later can only come from the mark.
    EXPECT_NE(diskSpace("C:\\FULL")->freeBytes, 0U);

    // The helper has exited before anything is checked, so the marks must outlive the process that
    // set them.
    ASSERT_EQ(test::Process::helper("markPaths", {"set"}).wait(), 0);
    for (const Operation& operation : kOperations) {
        SCOPED_TRACE(operation.name);
        // Under write protection the operations that pass are those that only look or read, plus
        // an open that finds its file. The lower-case wp shows again that case does not matter.
        EXPECT_EQ(operation.run(joinPath("C:\\wp", operation.name)), operation.writeProtected);
        EXPECT_EQ(operation.run(joinPath("C:\\NR", operation.name)), Error::NotReady);
        EXPECT_EQ(operation.run(joinPath("C:\\FULL", operation.name)), operation.full);
    }
    u8 byte = 0;
    EXPECT_EQ(openedBefore.at("C:\\WP").write(asBytes("x")).error, Error::WriteProtected);
    EXPECT_EQ(openedBefore.at("C:\\NR").read({&byte, 1}).error, Error::NotReady);
    const Transfer full = openedBefore.at("C:\\FULL").write(asBytes("x"));
    EXPECT_EQ(full.error, Error::DiskFull);
    // Not even a single byte goes through, unlike a disk that fills up in the middle of a write.
    EXPECT_EQ(full.count, 0U);
    EXPECT_EQ(diskSpace("C:\\FULL\\")->freeBytes, 0U);
    EXPECT_EQ(diskSpace("C:\\NR").error(), Error::NotReady);
    // The mark covers the directory itself as well as its contents, and a path that cannot be
    // reached counts as not existing.
    EXPECT_FALSE(pathExists("C:\\NR"));
    // NR is a prefix of NRX as text, so paths have to be compared part by part.
    EXPECT_EQ(makeDirectory("C:\\NRX"), Error::None) << "a mark covers only what lies below it";

    ASSERT_EQ(test::Process::helper("markPaths", {"clear"}).wait(), 0);
    for (const char* directory : {"C:\\WP", "C:\\NR", "C:\\FULL"}) {
        SCOPED_TRACE(directory);
        // The same handles work again, so the mark is looked up at each use and not kept with the
        // opening.
        EXPECT_TRUE(openedBefore.at(directory).write(asBytes("x")));
        EXPECT_TRUE(File::open(joinPath(directory, "AFTER"), {Access::Write, Disposition::CreateNew}));
        EXPECT_EQ(makeDirectory(joinPath(directory, "AFTER.DIR")), Error::None);
        EXPECT_NE(diskSpace(directory)->freeBytes, 0U);
    }
}

TEST(PathMarks, AMarkedDriveRootCoversTheDrive)
{
    ASSERT_EQ(createDrive('D', "OPTICAL"), Error::None);
    ASSERT_EQ(makeDirectory("D:\\VOL"), Error::None);
    // Set here without a backslash and cleared below with one: both forms must reach the same
    // mark, or the drive would stay not ready.
    ASSERT_EQ(setPathMarks("D:", {.notReady = true}), Error::None);
    EXPECT_EQ(fileStatus("D:\\VOL").error(), Error::NotReady);
    EXPECT_EQ(FileSearch::begin("D:\\*").error(), Error::NotReady);
    // The label is asked for by drive letter rather than by path, and the mark on the root has to
    // cover that too.
    EXPECT_EQ(volumeLabel('D').error(), Error::NotReady);
    EXPECT_TRUE(fileStatus("C:\\"));
    ASSERT_EQ(setPathMarks("D:\\", {}), Error::None);
    EXPECT_TRUE(fileStatus("D:\\VOL"));
}

// A mark may come before its directory, which is then made in any case, by the layer or beside it.
TEST(PathMarks, AMarkMadeAheadCoversItsDirectoryInWhateverCaseItComes)
{
    const struct {
        PathMarks marks;
        Error expected;
    } cases[] = {
        {{.writeProtected = true}, Error::WriteProtected},
        {{.notReady = true}, Error::NotReady},
        {{.full = true}, Error::DiskFull},
    };
    // The host's path of the drive root, needed to make a directory without going through the
    // layer.
    const std::string root = *hostPath("C:\\");
    for (const auto& [marks, expected] : cases) {
        SCOPED_TRACE(toNumber(expected));
        ASSERT_EQ(setPathMarks("C:\\LATER", marks), Error::None);
        // The marked directory is not there yet, and its own creation is already held back, with
        // the error of whichever mark the row sets.
        EXPECT_EQ(makeDirectory("C:\\Later"), expected);
        // Made directly on the host, past the mark and in a third spelling. The mark was set for
        // LATER and must still cover what is opened below laTer.
        ASSERT_TRUE(fs::create_directory(root + "/laTer"));
        EXPECT_EQ(File::open("C:\\later\\NEW", {Access::Write, Disposition::CreateNew}).error(), expected);
        // An empty set clears the mark. Without it the removal would fail, and the directory would
        // be in the way of the next row.
        ASSERT_EQ(setPathMarks("C:\\LATER", {}), Error::None);
        EXPECT_EQ(removeDirectory("C:\\LATER"), Error::None);
    }
}

TEST(ErrorClass, CodesFallIntoTheirClasses)
{
    using C = ErrorClass;
    using A = ErrorAction;
    using L = ErrorLocus;
    // Class, action and locus are told apart: 110 and 206 have an unknown class but a known locus,
    // while 4 and 8 share class and action and differ only in the locus. 9999 gets the answer for
    // codes that fit nowhere, which 87 gets as well.
    const struct {
        u16 code;
        ErrorClassification expected;
    } cases[] = {
        {2, {C::NotFound, A::AskUser, L::Disk}},
        {3, {C::NotFound, A::AskUser, L::Disk}},
        {4, {C::OutOfResources, A::RetryLater, L::Unknown}},
        {5, {C::Authorization, A::AskUser, L::Disk}},
        {8, {C::OutOfResources, A::RetryLater, L::Memory}},
        {15, {C::NotFound, A::AskUser, L::Disk}},
        {18, {C::NotFound, A::AskUser, L::Disk}},
        {19, {C::Hardware, A::RetryAfterIntervention, L::Disk}},
        {21, {C::Hardware, A::RetryAfterIntervention, L::Disk}},
        {31, {C::Hardware, A::Abort, L::Disk}},
        {32, {C::Locked, A::RetryLater, L::Disk}},
        {89, {C::OutOfResources, A::RetryLater, L::Unknown}},
        {110, {C::Unknown, A::Abort, L::Disk}},
        {112, {C::OutOfResources, A::RetryLater, L::Disk}},
        {127, {C::NotFound, A::AskUser, L::Unknown}},
        {164, {C::OutOfResources, A::RetryLater, L::Unknown}},
        {206, {C::Unknown, A::Abort, L::Disk}},
        {334, {C::OutOfResources, A::RetryLater, L::Unknown}},
        {87, {C::Unknown, A::Abort, L::Unknown}},
        {9999, {C::Unknown, A::Abort, L::Unknown}},
    };
    for (const auto& [code, expected] : cases)
        EXPECT_EQ(classifyError(static_cast<Error>(code)), expected) << code;
}

} // namespace
} // namespace lumaris::kernel

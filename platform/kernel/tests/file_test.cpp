/*
 * Runs the file layer through open, search, share, copy, write and path resolution, with drive
 * paths whose letter case and slashes vary on purpose. Where a second process matters, a test
 * starts a HELPER_PROCESS body by name, reads the line it sends once it is in position, and then
 * kills it or waits for its exit code. Injected faults play a full disk or a death at a chosen
 * call. The tests look at what is left on the drive as well as at the returned error.
 */
#include "platform/kernel/directory.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/environment.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/testing.h"
#include "platform/kernel/tests/support.h"

#include <array>
#include <csignal>
#include <filesystem>

namespace lumaris::kernel {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

// CreateNew refuses a name that exists, so a successful open with these options also shows that
// the name was free.
constexpr OpenOptions kCreate{Access::ReadWrite, Disposition::CreateNew};

// Directories get a trailing slash, so one list of strings shows name, kind and order together.
// The result of begin is dereferenced unchecked, so the pattern must lie in a directory that
// exists.
std::vector<std::string> found(std::string_view pattern, u16 attributes = 0)
{
    std::vector<std::string> names;
    FileSearch search = *FileSearch::begin(pattern, attributes);
    while (const auto entry = search.next())
        names.push_back(entry->name + (entry->status.isDirectory() ? "/" : ""));
    return names;
}

TEST(File, OpensGiveTheirCodes)
{
    makeDirectory("C:\\Data");
    // The directory was made as Data and is reached here as DATA. The file keeps the spelling
    // Mixed.Txt and starts with the 10 bytes asked for in the last option, both of which are
    // checked further down.
    EXPECT_TRUE(File::open("c:/DATA/Mixed.Txt", {Access::Write, Disposition::OpenOrCreate, Deny::None, 10})
                    ->created());
    writeWholeFile("C:\\data\\locked", "x");
    setReadOnly("C:\\data\\locked", true);

    const struct {
        // A std::string because one path holds a zero byte: the explicit length 6 counts C, the
        // colon, the backslash, a, the zero and b, where a plain literal would end at the zero.
        std::string path;
        OpenOptions options;
        Error expected;
    } cases[] = {
        {"C:\\data\\mIXED.tXT", {}, Error::None},
        {"C:\\DATA\\MIXED.TXT", kCreate, Error::FileExists},
        {"C:\\DATA\\none", {}, Error::NotFound},
        {"C:\\none\\x", kCreate, Error::PathNotFound},
        {"C:\\DATA\\MIXED.TXT\\x", {}, Error::PathNotFound},
        {"Q:\\x", kCreate, Error::PathNotFound},
        {"C:\\DATA", {}, Error::AccessDenied},
        {"C:\\DATA\\locked", {Access::Write, Disposition::Replace}, Error::AccessDenied},
        {"C:\\" + std::string(300, 'n'), kCreate, Error::NameTooLong},
        {std::string{"C:\\a\0b", 6}, kCreate, Error::BadName},
    };
    // A missing last part gives NotFound, while a missing drive, a missing parent or a file used
    // as a parent gives PathNotFound. The one row that succeeds opens what is there already, so
    // the directory still holds just its two files afterwards.
    for (const auto& [path, options, expected] : cases)
        EXPECT_EQ(File::open(path, options).error(), expected) << path;

    // The expected order puts M before l, as byte values do; an order that ignored case would list
    // locked first.
    EXPECT_THAT(found("C:\\DATA\\*"), ElementsAre("Mixed.Txt", "locked"));
    EXPECT_EQ(fileStatus("C:\\DATA\\MIXED.TXT")->size, 10U);
    // Opening without options gives read access, which does not extend to changing the size.
    EXPECT_EQ(File::open("C:\\DATA\\MIXED.TXT")->resize(0), Error::AccessDenied);
    EXPECT_EQ(makeDirectory("C:\\DATA"), Error::AccessDenied);
    EXPECT_EQ(deleteFile("C:\\DATA\\LOCKED"), Error::AccessDenied);
    // Deleting works as soon as the attribute is cleared, so the attribute alone was behind the
    // refusal above.
    setReadOnly("C:\\data\\locked", false);
    EXPECT_EQ(deleteFile("C:\\DATA\\LOCKED"), Error::None);
}

TEST(File, NoPathLeavesItsDrive)
{
    const std::string root = *hostPath("C:\\");
    // Steps above the root are dropped: in the third path the first .. undoes a and the other two
    // have nowhere to go, which leaves settings.ini directly under the root.
    for (const char* hostile :
         {"C:\\..\\settings.ini", "C:../../settings.ini", "C:\\a\\..\\..\\..\\settings.ini"})
        EXPECT_EQ(*hostPath(hostile), root + "/settings.ini");
    EXPECT_EQ(hostPath(".:\\settings.ini").error(), Error::BadDrive);
    setMachineName("SELF");
    // The part after the machine's own name must name something it shares, so .. there is refused
    // instead of being resolved.
    EXPECT_EQ(hostPath("\\\\SELF\\..\\settings.ini").error(), Error::PathNotFound);

    makeDirectory("C:\\REAL");
    fs::create_symlink(machineDirectory(), root + "/OUT");
    // The target does not exist, so an open that followed this link and was allowed to create
    // would make a file outside the drive.
    fs::create_symlink(machineDirectory() + "/new", root + "/DANGLING");
    fs::create_symlink("REAL", root + "/IN");
    EXPECT_EQ(File::open("C:\\OUT\\settings.ini").error(), Error::AccessDenied);
    EXPECT_EQ(File::open("C:\\DANGLING", {Access::Write, Disposition::Replace}).error(), Error::AccessDenied);
    // A link whose target stays within the drive is followed, so x comes to lie in REAL.
    EXPECT_TRUE(File::open("C:\\IN\\x", kCreate));
    // Links are listed without the slash, even IN, which leads to a directory.
    EXPECT_THAT(found("C:\\*.*", kAttributeDirectory),
                ElementsAre("./", "../", "DANGLING", "IN", "OUT", "REAL/"));
    // Deleting takes the link itself; the machine's directory behind it must still be there.
    EXPECT_EQ(deleteFile("C:\\OUT"), Error::None);
    EXPECT_TRUE(machineExists());
}

TEST(File, Wildcards)
{
    // The row with aab needs a second try: if * takes nothing, a matches but b meets the second a,
    // so * has to take one letter more. The last two rows show that ? needs a character and that a
    // pattern must cover the whole name.
    const struct {
        const char* pattern;
        const char* name;
        bool matches;
    } cases[] = {{"*.*", "plain", true}, {"a*.t?f", "ABC.TIF", true}, {"*.tif", "a.tiff", false},
                 {"*ab", "aab", true},   {"a?", "a", false},          {"a", "ab", false}};
    for (const auto& [pattern, name, matches] : cases)
        EXPECT_EQ(matchesWildcard(pattern, name), matches) << pattern << ' ' << name;
}

TEST(File, ASearchPassesOverWhatIsDeletedMeanwhileAndEndsWith18)
{
    ASSERT_EQ(makeDirectory("C:\\S"), Error::None);
    for (const char* name : {"C:\\S\\A", "C:\\S\\B", "C:\\S\\C"})
        ASSERT_TRUE(File::open(name, kCreate));
    // All three names exist when the search begins, and B goes after A has been returned. The
    // search must therefore not hand out a name it saw earlier without regard to whether the file
    // still exists.
    FileSearch search = *FileSearch::begin("C:\\S\\*");
    EXPECT_EQ(search.next()->name, "A");
    ASSERT_EQ(deleteFile("C:\\S\\B"), Error::None);
    EXPECT_EQ(search.next()->name, "C");
    EXPECT_EQ(search.next().error(), Error::NoMoreFiles);
    // A pattern without matches still begins a search, and the first next reports the end; only a
    // missing directory makes begin itself fail.
    EXPECT_EQ(FileSearch::begin("C:\\S\\*.TIF")->next().error(), Error::NoMoreFiles);
    EXPECT_EQ(FileSearch::begin("C:\\NONE\\*").error(), Error::PathNotFound);
}

HELPER_PROCESS(denyWriters)
{
    // The file stays open while the helper waits, and the message goes out after the open, so a
    // parent that has read the line knows that the denial is in force.
    const auto file = File::open("C:\\F", {Access::Read, Disposition::OpenExisting, Deny::Write});
    test::tellParent("open");
    test::awaitParent();
    return 0;
}

TEST(File, DenialHoldsBothWaysAndEndsWithItsHolder)
{
    writeWholeFile("C:\\F", "kept");
    const auto open = [](Access access, Deny deny) {
        return File::open("C:\\F", {access, Disposition::OpenExisting, deny});
    };
    // Tells whether a denial leaves room for an access. ReadWrite passes only Deny::None, since
    // either single denial hits one half of it.
    const auto allows = [](Deny deny, Access access) {
        return deny == Deny::None || (deny == Deny::Write && access == Access::Read) ||
               (deny == Deny::Read && access == Access::Write);
    };
    constexpr Access kAccesses[] = {Access::Read, Access::Write, Access::ReadWrite};
    constexpr Deny kDenials[] = {Deny::None, Deny::Read, Deny::Write, Deny::All};
    for (const Access firstAccess : kAccesses)
        for (const Deny firstDeny : kDenials)
            for (const Access access : kAccesses)
                for (const Deny deny : kDenials) {
                    // Closed at the end of each round, so that the next of the 144 combinations
                    // starts with nobody holding the file.
                    const File first = *open(firstAccess, firstDeny);
                    // Both openings must tolerate each other. If the first reads and denies
                    // writing, a second that reads and denies writing gets in, but one that writes
                    // and denies nothing is refused.
                    EXPECT_EQ(open(access, deny).error(),
                              allows(firstDeny, access) && allows(deny, firstAccess)
                                  ? Error::None
                                  : Error::SharingViolation);
                }

    auto holder = test::Process::helper("denyWriters");
    ASSERT_EQ(holder.readLine(), "open");
    // Replace would discard the contents, so the sharing check has to come first; the next line
    // shows that nothing was lost.
    EXPECT_EQ(File::open("C:\\F", {Access::Write, Disposition::Replace}).error(), Error::SharingViolation);
    EXPECT_EQ(*readWholeFile("C:\\F"), "kept");
    holder.kill();
    // Deny::All succeeds only if no trace of the killed holder's opening remains.
    EXPECT_TRUE(open(Access::Write, Deny::All));
}

HELPER_PROCESS(writeTrace)
{
    const auto trace = File::open("C:\\TRACE", {Access::Write, Disposition::Replace, Deny::Read, 10'000});
    test::tellParent(trace ? "open" : "refused");
    test::awaitParent();
    return 0;
}

TEST(File, WritersThatDenyReadingShareTheFileAndKeepReadersOut)
{
    auto first = test::Process::helper("writeTrace");
    ASSERT_EQ(first.readLine(), "open");
    // Both sides write and deny only reading, so neither is in the other's way, even though the
    // second opens with Replace.
    EXPECT_EQ(test::Process::helper("writeTrace").readLine(), "open");
    EXPECT_EQ(File::open("C:\\TRACE").error(), Error::SharingViolation);
    EXPECT_EQ(File::open("C:\\TRACE", {Access::ReadWrite}).error(), Error::SharingViolation);
    first.kill();
    EXPECT_TRUE(File::open("C:\\TRACE"));
}

TEST(File, ACopyReplacesItsTargetAndCarriesAttributes)
{
    writeWholeFile("C:\\FROM", "new");
    writeWholeFile("C:\\TO", "older and longer");
    // Keeps the outcome because the host's file system may not support such attributes. The copy
    // must then give the same error, and None if setting it worked.
    const Error marked = File::open("C:\\FROM")->setExtendedAttribute("MARK", asBytes("m"));
    setReadOnly("C:\\FROM", true);

    ASSERT_EQ(copyFile("C:\\FROM", "C:\\to"), Error::None);
    // The old target was longer, so a copy that overwrote it without cutting it would leave a tail
    // here.
    EXPECT_EQ(*readWholeFile("C:\\TO"), "new");
    EXPECT_FALSE(fileStatus("C:\\TO")->isReadOnly());
    EXPECT_EQ(File::open("C:\\TO")->extendedAttribute("MARK").error(), marked);
    // Both spellings name one file; it has to be noticed before the target is emptied, or the
    // source would be lost with it.
    EXPECT_EQ(copyFile("C:\\TO", "c:/to"), Error::SharingViolation);
    EXPECT_EQ(*readWholeFile("C:\\TO"), "new");
    EXPECT_EQ(renameFile("C:\\TO", "C:\\from"), Error::FileExists);
}

TEST(File, AFullDiskGivesAShortWrite)
{
    const File file = *File::open("C:\\F", kCreate);
    // The first write passes, and the lasting fault then meets the second write and the copy
    // alike.
    testing::injectFault({.action = testing::FaultAction::DiskFull, .atCall = 2, .lasting = true});
    EXPECT_TRUE(file.write(asBytes("1234")));
    const Transfer second = file.write(asBytes("5678"));
    EXPECT_EQ(second.error, Error::DiskFull);
    // A short write may have stored some bytes. Had it taken 2 of the 4, count would be 2 and the
    // size 6.
    EXPECT_EQ(*file.size(), 4 + second.count);
    EXPECT_EQ(copyFile("C:\\F", "C:\\G"), Error::DiskFull);
    // A copy that fails leaves no partial target behind.
    EXPECT_FALSE(pathExists("C:\\G"));
    EXPECT_EQ(deleteFile("C:\\F"), Error::None);
}

HELPER_PROCESS(rewrite)
{
    // The argument is the number of the call at which this process dies; if the write makes fewer
    // calls, it finishes and its result becomes the exit code.
    testing::injectFault(
        {.action = testing::FaultAction::Die, .atCall = static_cast<u32>(std::stoul(arguments[0]))});
    return toNumber(writeWholeFile("C:\\F", "the new contents"));
}

TEST(File, AReplacementIsWholeWhereverItsWriterDies)
{
    int deaths = 0;
    // Each round starts from the old contents and moves the death one call further, until the
    // helper outlives its write and exits with 0. That last run is counted too: if the write made
    // 5 calls, deaths would end at 6.
    for (int exitCode = -1; exitCode != 0; ++deaths) {
        writeWholeFile("C:\\F", "old");
        exitCode = test::Process::helper("rewrite", {std::to_string(deaths + 1)}).wait();
        // A process ended by SIGKILL shows as 128 plus the signal's number. Any other code stops
        // the test, which would otherwise go on looping.
        ASSERT_THAT(exitCode, ::testing::AnyOf(0, 128 + SIGKILL));
        EXPECT_THAT(*readWholeFile("C:\\F"), ::testing::AnyOf("old", "the new contents"));
    }
    EXPECT_GT(deaths, 3);
}

TEST(File, ThousandsCanBeOpen)
{
    writeWholeFile("C:\\F", "");
    std::vector<File> files;
    // At 2100 files the error takes the place of an open result and ends the loop. An open that
    // fails earlier ends it too, and the count below then shows how far it got.
    while (auto file = files.size() < 2100 ? File::open("C:\\F") : Error::NoMoreFiles)
        files.push_back(std::move(*file));
    EXPECT_EQ(files.size(), 2100U);
}

TEST(Drive, EachHasItsCurrentDirectory)
{
    EXPECT_EQ(driveLetters(), "CH");
    EXPECT_NE(volumeLabel('c')->serial, 0U);
    EXPECT_EQ(*hostPath("scan.tif"), fs::current_path() / "scan.tif");

    makeDirectories("C:\\A\\B");
    // Changes the directory of C only; H stays the current drive, as the next line checks.
    setCurrentDirectory("C:\\A");
    EXPECT_EQ(currentDrive(), 'H');
    // The path starts from C's own current directory. The drive letter is raised, slashes are
    // turned and the dot is dropped, but b keeps the case it was given in.
    EXPECT_EQ(*fullPath("c:b/./x"), "C:\\A\\b\\x");
    setCurrentDrive('C');
    EXPECT_EQ(*fullPath("/x"), "C:\\x");
    EXPECT_EQ(pathFromHost(*hostPath("B")), "C:\\A\\B");

    writeWholeFile("B\\rules.pro", "");
    // The list holds a missing directory, an empty entry and one with a trailing backslash. The
    // search must pass over the first two and not double the backslash of the third.
    setMachineVariable("DPATH", "C:\\NONE;;C:\\A\\B\\");
    EXPECT_EQ(*searchPath("DPATH", "RULES.PRO"), "C:\\A\\B\\RULES.PRO");
}

} // namespace
} // namespace lumaris::kernel

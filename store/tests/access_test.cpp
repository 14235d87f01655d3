/*
 * Exercises open objects from the caller's side: reading and writing, sharing, reopening, copying,
 * the limit on opens, and what happens when a process ends with objects open. Nearly all tests go
 * through the StoreTest fixture, whose single status is refilled by the calls, so a test must take
 * usAux or ulValue before it makes the next one. Contents are checked both through the open handle
 * and through a fresh open, because the two may rightly differ until a commit. The last test needs
 * no store and checks how SPLITPATH divides a path.
 */
#include "platform/kernel/machine.h"
#include "platform/kernel/semaphore.h"
#include "platform/kernel/testing.h"
#include "store/tests/store_test.h"
#include "tests/support/helper_process.h"

#include <climits>

namespace lumaris::test {
namespace {

using Access = StoreTest;

// The steps build on one file position. Writing at 8 makes "01234567abcd" and leaves the position
// at 12; the resize cuts the last letter off but does not move the position, so going back 5 lands
// on 7 and the read returns "7abc".
TEST_F(Access, ReadsWritesSeeksAndResizes)
{
    const HOBJACC file = openObject(storeObject("0123456789"), OpenMode::Update);
    // Starts at a value that no call here returns, so a count left unset would show.
    u32 count = 99;
    EXPECT_EQ(callSync(LmsSeekObject, &status, file, SeekOrigin::End, -2), Code::Ok);
    EXPECT_EQ(status.ulValue, 8U);
    EXPECT_EQ(callSync(LmsWriteObject, &status, file, "abcd", 4, &count), Code::Ok);
    EXPECT_EQ(count, 4U);
    EXPECT_EQ(callSync(LmsResizeObject, &status, file, 11), Code::Ok);

    char buffer[8] = {};
    EXPECT_EQ(callSync(LmsSeekObject, &status, file, SeekOrigin::Current, -5), Code::Ok);
    EXPECT_EQ(callSync(LmsReadObject, &status, file, buffer, 7, &count), Code::Ok);
    EXPECT_EQ(std::string(buffer, count), "7abc");
    // At the end a read gives its own code and a count of 0, and it leaves no entry in the error
    // log.
    EXPECT_EQ(callSync(LmsReadObject, &status, file, buffer, 7, &count), Code::EndOfObject);
    EXPECT_EQ(count, 0U);
    EXPECT_EQ(status.ulLogEntry, 0U);
}

TEST_F(Access, RefusesBadArguments)
{
    const HOBJ hObj = storeObject("text");
    const HOBJACC reader = openObject(hObj, OpenMode::Read);
    char buffer[4];
    u32 count = 0;
    // ExclusiveRead is refused here as a mode for opening, while a reopen knows it and judges it
    // by the other opens.
    EXPECT_EQ(open(hObj, OpenMode::ExclusiveRead), Code::BadOpenMode);
    // Handles are given out in ascending order, so the next number belongs to no object yet.
    EXPECT_EQ(open(hObj + 1, OpenMode::Read), Code::BadObjectHandle);
    EXPECT_EQ(callSync(LmsOpenObject, &status, hObj, OpenMode::Read, AccessMode{0}, 0, 0, kNoCancel),
              Code::BadAccessMode);
    EXPECT_EQ(reopen(reader, OpenMode{3}, kDiscardChanges), Code::BadOpenMode);
    EXPECT_EQ(callSync(LmsReadObject, &status, reader, nullptr, 4, nullptr), Code::NullBuffer);
    // Buffer and count are both null: a write complains of the count first, a read of the buffer.
    // Both checks come before the one that the object is open for update.
    EXPECT_EQ(callSync(LmsWriteObject, &status, reader, nullptr, 4, nullptr), Code::NullCountResult);
    EXPECT_EQ(callSync(LmsWriteObject, &status, reader, "x", 1, &count), Code::NotOpenForUpdate);
    EXPECT_EQ(callSync(LmsResizeObject, &status, reader, 0), Code::ObjectBusy);
    EXPECT_EQ(callSync(LmsSeekObject, &status, reader, SeekOrigin{3}, 0), Code::BadSeekOrigin);
    EXPECT_EQ(callSync(LmsSeekObject, &status, reader, SeekOrigin::Start, -1), Code::SeekFailed);

    // Committing an object that was open for reading is accepted and changes nothing.
    EXPECT_EQ(close(reader, kCommitChanges), Code::Ok);
    EXPECT_EQ(objectContents(hObj), "text");
    EXPECT_EQ(callSync(LmsReadObject, &status, reader, buffer, 4, &count), Code::HandleNotOpen);
    EXPECT_EQ(close(reader), Code::HandleNotOpen);
}

TEST_F(Access, AnObjectCannotOutgrowThirtyTwoBits)
{
    const HOBJACC file = openObject(storeObject(""), OpenMode::Update);
    u32 count = 0;
    // An offset is a signed 32-bit number, so it takes two steps to reach 4,294,967,294. Two more
    // would be 2^32, which no longer fits.
    EXPECT_EQ(callSync(LmsSeekObject, &status, file, SeekOrigin::Start, INT_MAX), Code::Ok);
    EXPECT_EQ(callSync(LmsSeekObject, &status, file, SeekOrigin::Current, INT_MAX), Code::Ok);
    EXPECT_EQ(callSync(LmsSeekObject, &status, file, SeekOrigin::Current, 2), Code::SeekFailed);
    // The failed seek left the position alone, so these two bytes would end at exactly 2^32. The
    // write is refused as a whole and the object stays empty.
    EXPECT_EQ(callSync(LmsWriteObject, &status, file, "ab", 2, &count), Code::NoSpace);
    EXPECT_EQ(contentsOfOpen(file), "");
}

TEST_F(Access, ChangesAreSeenOnlyAfterACommitAndOnlyByLaterOpens)
{
    const HOBJ hObj = storeObject("old");
    HOBJACC writer = openObject(hObj, OpenMode::Update);
    // The writer works on a copy in the staging area, which is why a fresh open still finds the
    // old text until a commit.
    replaceContents(writer, "dropped");
    EXPECT_EQ(objectContents(hObj), "old");
    EXPECT_EQ(close(writer, kDiscardChanges), Code::Ok);

    const HOBJACC reader = openObject(hObj, OpenMode::Read);
    // A commit does not disturb a reader that came earlier: it keeps the contents it opened, while
    // the record and later opens already have the new ones.
    overwriteObject(hObj, "newer");
    EXPECT_EQ(contentsOfOpen(reader), "old");
    EXPECT_EQ(objectContents(hObj), "newer");
    EXPECT_EQ(objectRecord(hObj).ulFileSize, 5U);
    EXPECT_EQ(reopen(reader, OpenMode::Update, kDiscardChanges), Code::ReopenRefused)
        << "it would not find what it read";
    EXPECT_EQ(contentsOfOpen(reader), "old");
    // Neither the commit nor the refused reopen may leave a copy behind in the staging area.
    EXPECT_THAT(workingCopies(), IsEmpty());
}

// Tries each pair of modes, with the first open held while the second is attempted. Rows and
// columns follow kModes, so "yyy--" says that beside a plain reader there may be a plain reader, a
// stable reader or a writer, but no exclusive open. The table reads the same by rows and by
// columns: the order of the two opens does not matter.
TEST_F(Access, OnlyReadersShareAndOneWriterWithPlainReaders)
{
    const HOBJ hObj = storeObject("text");
    const std::pair<OpenMode, u16> kModes[] = {{OpenMode::Read, kOpenShared},
                                               {OpenMode::ReadStable, kOpenExclusive},
                                               {OpenMode::Update, kOpenShared},
                                               {OpenMode::Read, kOpenExclusive},
                                               {OpenMode::Update, kOpenExclusive}};
    std::string shared;
    for (const auto& [firstMode, firstOption] : kModes) {
        const HOBJACC first = openObject(hObj, firstMode, firstOption);
        for (const auto& [mode, option] : kModes) {
            const Code code = open(hObj, mode, option);
            // A second open that succeeds is closed at once, so that the next column meets the
            // first open alone. Any result other than success or a conflict shows as a question
            // mark.
            shared += code == Code::OpenConflict                            ? '-'
                      : code == Code::Ok && close(status.usAux) == Code::Ok ? 'y'
                                                                            : '?';
        }
        shared += ' ';
        EXPECT_EQ(close(first), Code::Ok);
    }
    EXPECT_EQ(shared, "yyy-- yy--- y---- ----- ----- ");
}

TEST_F(Access, AReopenCommitsOrDiscardsAndKeepsItsHandle)
{
    const HOBJ hObj = storeObject("first");
    const HOBJACC file = openObject(hObj, OpenMode::Read);
    // A reader may become a writer here because nobody has committed anything since it opened.
    ASSERT_EQ(reopen(file, OpenMode::Update, kDiscardChanges), Code::Ok);
    replaceContents(file, "second");
    // The commit publishes "second" and the same handle goes on with a new working copy, so
    // discarding "third" falls back to "second" and not to "first".
    ASSERT_EQ(reopen(file, OpenMode::Update, kCommitChanges), Code::Ok);
    EXPECT_EQ(objectContents(hObj), "second");
    replaceContents(file, "third");
    ASSERT_EQ(reopen(file, OpenMode::Read, kDiscardChanges), Code::Ok);
    EXPECT_EQ(contentsOfOpen(file), "second");

    const HOBJACC other = openObject(hObj, OpenMode::Read);
    // With another reader present the two requests fail with different codes, and neither failure
    // costs the caller its old open.
    EXPECT_EQ(reopen(file, OpenMode::ExclusiveRead, kDiscardChanges), Code::ReopenRefused);
    EXPECT_EQ(reopen(file, OpenMode::Update, kDiscardChanges, kOpenExclusive), Code::OpenConflict);
    EXPECT_EQ(contentsOfOpen(file), "second") << "it is open in its old mode";
    EXPECT_EQ(close(other), Code::Ok);
    EXPECT_EQ(close(file), Code::Ok);
    // A removal succeeds only when no open is left, so this also shows that the reopens did not
    // add up.
    EXPECT_EQ(remove(hObj), Code::Ok);
}

TEST_F(Access, AReopenThatCanOpenNothingLeavesAHandleThatOnlyCloses)
{
    const HOBJ hObj = storeObject("text");
    const HOBJACC file = openObject(hObj, OpenMode::Read);
    // Removes the file behind the server's back, so that the reopen has given up the old open and
    // finds nothing for the new one.
    ASSERT_EQ(kernel::deleteFile(std::string{"C:"} + objectRecord(hObj).szPath), kernel::Error::None);
    EXPECT_EQ(reopen(file, OpenMode::Update, kDiscardChanges), Code::FileNotFound);
    // The handle stays valid but answers with the error of the failed reopen. A commit is refused
    // in the same way, and discarding is what finally frees it.
    EXPECT_EQ(callSync(LmsSeekObject, &status, file, SeekOrigin::Start, 0), Code::FileNotFound);
    EXPECT_EQ(close(file, kCommitChanges), Code::FileNotFound);
    EXPECT_EQ(close(file, kDiscardChanges), Code::Ok);
    EXPECT_EQ(remove(hObj), Code::Ok);
}

TEST_F(Access, ACopyCarriesContentsAndContentClass)
{
    const HOBJ source = storeObject("source", 7);
    const HOBJ target = storeObject("a longer target", 2);
    const HOBJACC reader = openObject(source, OpenMode::Read);
    // An open source blocks the copy, even when it is open for reading only.
    EXPECT_EQ(copy(target, source), Code::ObjectBusy);
    EXPECT_EQ(close(reader), Code::Ok);
    // The object would have to be open as source and as target at once, which conflicts; the
    // contents must survive the attempt.
    EXPECT_EQ(copy(target, target), Code::OpenConflict);
    EXPECT_EQ(objectContents(target), "a longer target");

    EXPECT_EQ(copy(target, source, kDeleteSource), Code::Ok);
    // The target was longer than the source, so its old tail has to go, not just its first six
    // bytes.
    EXPECT_EQ(objectContents(target), "source");
    EXPECT_EQ(objectRecord(target).bContentClass, 7);
    EXPECT_THAT(storedObjects(), ElementsAre(target));
    EXPECT_THAT(workingCopies(), IsEmpty());
}

TEST_F(Access, AnAsynchronousOpenLendsItsFileAndNeedsNoCancelling)
{
    const HOBJ hObj = storeObject("text");
    kernel::RamSemaphore done;
    kernel::RamSemaphore clearAllAlong;
    // Set beforehand on purpose: unless the call clears it, the wait returns at once and the
    // result may be read too early.
    done.set();
    ASSERT_EQ(LmsOpenObject2(hObj, OpenMode::Read, AccessMode::High, 0, 0,
                             kernel::SemaphoreHandle{clearAllAlong}.value(), kAsynchronous | kNotifySemaphore,
                             kernel::SemaphoreHandle{done}.value(), 0, &status),
              Code::Ok);
    done.wait();
    ASSERT_EQ(status.usReturnCode, Code::Ok);
    // The handle in ulValue belongs to the open object, so the test borrows it and does not close
    // it.
    EXPECT_EQ(kernel::File::borrow(static_cast<kernel::Handle>(status.ulValue)).size().valueOr(0), 4U);
}

TEST_F(Access, AProcessHasRoomFor2048Opens)
{
    // One object takes all the opens, and a second one without any shows afterwards whether a
    // refused open left something behind.
    const HOBJ filler = storeObject("filler");
    const HOBJ last = storeObject("last");
    HOBJACC file = 0;
    for (size_t count = 0; count < kMaxOpenObjects; ++count)
        file = openObject(filler, OpenMode::Read);
    EXPECT_EQ(open(last, OpenMode::Read), Code::TooManyOpenObjects);
    EXPECT_EQ(create(kKeepOpen), Code::TooManyOpenObjects);
    EXPECT_EQ(status.ulValue, 0U);
    // The refused creation would have received the handle after the last one.
    EXPECT_EQ(callSync(LmsQueryObject, &status, last + 1), Code::BadObjectHandle)
        << "the creation was undone";
    // A reopen uses the place that the handle already has, so it works even when the table is
    // full.
    EXPECT_EQ(reopen(file, OpenMode::Update, kDiscardChanges), Code::Ok);
    EXPECT_EQ(remove(last), Code::Ok) << "neither a lock nor an open was left";
}

/// Opens each object that it is given for update and changes it, and then ends without closing any.
HELPER_PROCESS(endWithObjectsOpen)
{
    kernel::attachToMachine();
    for (const std::string& handle : arguments)
        replaceContents(openObject(static_cast<HOBJ>(std::stoul(handle)), OpenMode::Update), "changed");
    // Reports the working copies while the objects are still open. Without this proof that there
    // were two, finding none later would mean nothing.
    tellParent(std::to_string(workingCopies().size()));
    awaitParent();
    return 0;
}

// What a process leaves open when it ends is closed as it goes, without its changes.
TEST_F(Access, AProcessThatEndsWithObjectsOpenLeavesThemUnchangedAndFree)
{
    const HOBJ first = storeObject("first");
    const HOBJ second = storeObject("second");
    Process user = Process::helper("endWithObjectsOpen", {std::to_string(first), std::to_string(second)});
    ASSERT_EQ(user.readLine(), "2");
    ASSERT_EQ(user.wait(), 0);

    EXPECT_THAT(workingCopies(), IsEmpty());
    EXPECT_EQ(objectContents(first), "first");
    EXPECT_EQ(objectContents(second), "second");
    for (const HOBJ hObj : {first, second}) {
        ASSERT_EQ(open(hObj, OpenMode::Update, kOpenExclusive), Code::Ok) << "still open elsewhere";
        EXPECT_EQ(close(status.usAux), Code::Ok);
    }
}

TEST(SplitPath, TakesAPathApart)
{
    const std::tuple<const char*, u16, const char*> kCases[] = {
        {"C:\\DIR\\FILE.TIFF", 0, "C:|\\DIR\\|FILE|.TIF"},
        {"\\A.B\\LONGERNAME.TAR.GZIP", 1, "|\\A.B\\|LONGERNAME.TAR|.GZIP"},
        {"D:LONGERNAME", 0, "D:||LONGERNA|"},
        {"NAME.", 0, "||NAME|"},
        {"", 0, "|||"},
    };
    for (const auto& [path, longNames, expected] : kCases) {
        char parts[4][40];
        // The function returns the buffer for the directory, not that for the drive.
        EXPECT_EQ(SPLITPATH(path, parts[0], parts[1], parts[2], parts[3], longNames), parts[1]);
        EXPECT_EQ(std::string{parts[0]} + '|' + parts[1] + '|' + parts[2] + '|' + parts[3], expected);
    }
}

} // namespace
} // namespace lumaris::test

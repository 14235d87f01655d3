// What was committed outlives whoever dies, and what was not leaves the old contents whole.

#include "platform/kernel/machine.h"
#include "platform/kernel/process.h"
#include "platform/kernel/testing.h"
#include "store/tests/store_test.h"
#include "tests/support/eventually.h"

namespace lumaris::test {
namespace {

namespace faults = kernel::testing;
using ::testing::AnyOf;

constexpr std::string_view kOld = "the old contents";
constexpr std::string_view kNew = "the new contents, which are longer";

/// How a change comes about: to an object that has contents, or to a new one.
enum class Change { Update, Creation };

/// Opens the object for its change, or creates it, and writes the new contents. Gives the open.
HOBJACC beginChange(Change change, HOBJ& hObj)
{
    if (change == Change::Update) {
        hObj = storeObject(kOld);
        const HOBJACC hObjAcc = openObject(hObj, OpenMode::Update);
        replaceContents(hObjAcc, kNew);
        return hObjAcc;
    }
    LmsStatus status;
    if (callSync(LmsCreateObject, &status, 0, nullptr, 0, 0, kDefaultStorageGroup, nullptr,
                 AccessMode::Normal, kNoCancel, kKeepOpen) != Code::Ok)
        throw std::runtime_error{"no object was created"};
    hObj = static_cast<HOBJ>(status.ulValue);
    replaceContents(status.usAux, kNew);
    return status.usAux;
}

/// How the new contents become the object's: through the open that wrote them, closed or reopened, or
/// copied from another object that holds them.
enum class Commit { Close, Reopen, Copy };

/// One change, from its beginning to what is left to let go of once it has been committed.
class PendingChange {
public:
    PendingChange(Change change, Commit way) : way_(way)
    {
        if (way != Commit::Copy) {
            hObjAcc_ = beginChange(change, hObj_);
            return;
        }
        source_ = storeObject(kNew);
        if (change == Change::Update) {
            hObj_ = storeObject(kOld);
            return;
        }
        LmsStatus status;
        if (callSync(LmsCreateObject, &status, 0, nullptr, 0, 0, kDefaultStorageGroup, nullptr,
                     AccessMode::Normal, kNoCancel, kCloseAgain) != Code::Ok)
            throw std::runtime_error{"no object was created"};
        hObj_ = static_cast<HOBJ>(status.ulValue);
    }

    HOBJ object() const { return hObj_; }
    /// The object copied from, 0 for none.
    HOBJ source() const { return source_; }

    Code commit()
    {
        LmsStatus status;
        switch (way_) {
        case Commit::Close:
            return callSync(LmsCloseObject, &status, hObjAcc_, kCommitChanges);
        case Commit::Reopen:
            return callSync(LmsReopenObject, &status, hObjAcc_, OpenMode::Update, kOpenShared,
                            kCommitChanges);
        case Commit::Copy:
            break;
        }
        return callSync(LmsCopyObject, &status, hObj_, source_, AccessMode::Normal, kNoCancel, kKeepSource);
    }

    /// Closes what the commit left open, which only a reopen does: Ok, or HandleNotOpen for nothing.
    Code letGo() const
    {
        LmsStatus status;
        return callSync(LmsCloseObject, &status, hObjAcc_, kDiscardChanges);
    }

    /// A reopen that answered Ok, or failed before its commit, leaves its handle open.
    Code letGoAfter(Code committed, std::string_view contents) const
    {
        const bool open = way_ == Commit::Reopen && (committed == Code::Ok || contents != kNew);
        return open ? Code::Ok : Code::HandleNotOpen;
    }

private:
    Commit way_;
    HOBJ hObj_ = 0;
    HOBJACC hObjAcc_ = 0;
    HOBJ source_ = 0;
};

/// Checks that nothing of a change is left half-done.
class Settling : public StoreTest {
protected:
    /// No working copy and no lock, the record tells the file, and every file of the data directory
    /// belongs to an object.
    void expectSettled(HOBJ hObj, std::string_view contents)
    {
        EXPECT_TRUE(eventually([] { return workingCopies().empty(); })) << workingCopies().front();
        EXPECT_EQ(objectContents(hObj), contents);
        EXPECT_EQ(objectRecord(hObj).ulFileSize, contents.size());
        ASSERT_EQ(open(hObj, OpenMode::Update), Code::Ok);
        EXPECT_EQ(close(status.usAux), Code::Ok);
        EXPECT_EQ(dataFiles().size(), storedObjects().size());
    }

    /// The same for both objects of a change.
    void expectSettled(const PendingChange& pending, std::string_view contents)
    {
        expectSettled(pending.object(), contents);
        if (pending.source() != 0)
            expectSettled(pending.source(), kNew);
    }
};

class Durability : public Settling, public ::testing::WithParamInterface<std::tuple<Change, Commit>> {
protected:
    Change change() const { return std::get<0>(GetParam()); }
    Commit way() const { return std::get<1>(GetParam()); }
    std::string_view before() const { return change() == Change::Update ? kOld : ""; }
};

std::string nameOf(const ::testing::TestParamInfo<std::tuple<Change, Commit>>& info)
{
    constexpr const char* kWays[]{"ByClose", "ByReopen", "ByCopy"};
    const auto [change, way] = info.param;
    return std::string{change == Change::Update ? "Update" : "Creation"} + kWays[static_cast<int>(way)];
}

INSTANTIATE_TEST_SUITE_P(, Durability,
                         ::testing::Combine(::testing::Values(Change::Update, Change::Creation),
                                            ::testing::Values(Commit::Close, Commit::Reopen, Commit::Copy)),
                         nameOf);

TEST_P(Durability, TheServerKilledAtAnyWriteOrSyncKeepsOneWholeVersion)
{
    for (u32 write = 1;; ++write) {
        SCOPED_TRACE(write);
        PendingChange pending{change(), way()};
        faults::injectFault(
            {.action = faults::FaultAction::Die, .atCall = write, .process = objectServerProcess()});
        const Code committed = pending.commit();
        if (!faults::faultHappened()) {
            faults::clearFault();
            EXPECT_EQ(committed, Code::Ok);
            EXPECT_GT(write, 3U);
            EXPECT_EQ(pending.letGo(), pending.letGoAfter(committed, kNew));
            expectSettled(pending, kNew);
            return;
        }
        faults::clearFault();
        restartServer();
        const std::string contents = objectContents(pending.object());
        if (committed == Code::Ok)
            EXPECT_EQ(contents, kNew);
        else
            EXPECT_THAT(contents, AnyOf(before(), kNew));
        pending.letGo();
        expectSettled(pending, contents);
    }
}

class Deletion : public StoreTest {};

TEST_F(Deletion, TheServerKilledAtAnyWriteLeavesTheObjectWholeOrGone)
{
    for (u32 write = 1;; ++write) {
        SCOPED_TRACE(write);
        const HOBJ hObj = storeObject(kOld);
        faults::injectFault(
            {.action = faults::FaultAction::Die, .atCall = write, .process = objectServerProcess()});
        const Code removed = remove(hObj);
        const bool died = faults::faultHappened();
        faults::clearFault();
        if (died)
            restartServer();

        const Code queried = callSync(LmsQueryObject, &status, hObj);
        kernel::freeSegment(status.valueAs<void>());
        if (removed == Code::Ok) {
            EXPECT_EQ(queried, Code::BadObjectHandle);
        }
        if (queried == Code::Ok) {
            EXPECT_EQ(objectContents(hObj), kOld);
        }
        EXPECT_EQ(dataFiles().size(), storedObjects().size());
        if (!died) {
            EXPECT_EQ(removed, Code::Ok);
            EXPECT_GT(write, 1U);
            return;
        }
    }
}

/// A new object is written piece by piece at its offsets, as a packer writes it, and committed by its close.
class FailedWrite : public StoreTest {
protected:
    static constexpr size_t kPiece = 1000;

    /// The first code that is not Ok, from the creation to the commit.
    Code createAndCommit(std::string_view contents, HOBJ& hObj)
    {
        if (const Code code = create(kKeepOpen); code != Code::Ok)
            return code;
        hObj = handle();
        const HOBJACC hObjAcc = status.usAux;
        for (size_t offset = 0; offset < contents.size(); offset += kPiece) {
            const std::string_view piece = contents.substr(offset, kPiece);
            u32 written = 0;
            Code code =
                callSync(LmsSeekObject, &status, hObjAcc, SeekOrigin::Start, static_cast<i32>(offset));
            if (code == Code::Ok)
                code = callSync(LmsWriteObject, &status, hObjAcc, piece.data(),
                                static_cast<u32>(piece.size()), &written);
            if (code != Code::Ok) {
                close(hObjAcc);
                return code;
            }
            EXPECT_EQ(written, piece.size());
        }
        return close(hObjAcc, kCommitChanges);
    }
};

TEST_F(FailedWrite, AWriteFailingAnywhereGivesACodeOrLeavesTheObjectWhole)
{
    std::string contents(5500, '\0');
    for (size_t i = 0; i < contents.size(); ++i)
        contents[i] = static_cast<char>('a' + i % 26);
    for (u32 write = 1;; ++write) {
        SCOPED_TRACE(write);
        faults::injectFault({.action = faults::FaultAction::Fail, .atCall = write});
        HOBJ hObj = 0;
        const Code made = createAndCommit(contents, hObj);
        const bool happened = faults::faultHappened();
        faults::clearFault();
        if (made == Code::Ok) {
            EXPECT_EQ(objectContents(hObj), contents);
        }
        if (!happened) {
            EXPECT_EQ(made, Code::Ok);
            // Each piece was a write of its own for the fault to meet.
            EXPECT_GT(write, contents.size() / kPiece);
            return;
        }
    }
}

/// Arguments: the way of the commit, the write of this process at which it dies, the object (0 to create
/// one) and, for a copy, its source.
HELPER_PROCESS(commitUntilKilled)
{
    kernel::attachToMachine();
    const auto way = static_cast<Commit>(std::stoi(arguments.at(0)));
    auto hObj = static_cast<HOBJ>(std::stoul(arguments.at(2)));
    HOBJACC hObjAcc = 0;
    if (way != Commit::Copy)
        hObjAcc = hObj != 0 ? openObject(hObj, OpenMode::Update) : beginChange(Change::Creation, hObj);
    tellParent(std::to_string(hObj));
    faults::injectFault({.action = faults::FaultAction::Die,
                         .atCall = static_cast<u32>(std::stoul(arguments.at(1))),
                         .process = kernel::currentProcessId()});
    LmsStatus status;
    Code committed = Code::Ok;
    if (way == Commit::Copy) {
        committed = callSync(LmsCopyObject, &status, hObj, static_cast<HOBJ>(std::stoul(arguments.at(3))),
                             AccessMode::Normal, kNoCancel, kKeepSource);
    } else {
        replaceContents(hObjAcc, kNew);
        committed = way == Commit::Close ? callSync(LmsCloseObject, &status, hObjAcc, kCommitChanges)
                                         : callSync(LmsReopenObject, &status, hObjAcc, OpenMode::Update,
                                                    kOpenShared, kCommitChanges);
    }
    if (committed == Code::Ok)
        tellParent("committed");
    return 0;
}

/// The writer of the change is killed instead of the server.
class WriterDeath : public Durability {};

INSTANTIATE_TEST_SUITE_P(, WriterDeath,
                         ::testing::Combine(::testing::Values(Change::Update, Change::Creation),
                                            ::testing::Values(Commit::Close, Commit::Reopen, Commit::Copy)),
                         nameOf);

TEST_P(WriterDeath, TheWriterKilledAtAnyWriteLeavesNoLockOrCopyBehind)
{
    for (u32 write = 1;; ++write) {
        SCOPED_TRACE(write);
        HOBJ existing = change() == Change::Update ? storeObject(kOld) : 0;
        HOBJ source = 0;
        if (way() == Commit::Copy) {
            const PendingChange copying{change(), Commit::Copy};
            existing = copying.object();
            source = copying.source();
        }
        auto writer = Process::helper("commitUntilKilled",
                                      {std::to_string(static_cast<int>(way())), std::to_string(write),
                                       std::to_string(existing), std::to_string(source)});
        const auto hObj = static_cast<HOBJ>(std::stoul(writer.readLine()));
        const bool committed = writer.readLine() == "committed";
        const int exitCode = writer.wait();
        const bool died = faults::faultHappened();
        if (!died) {
            EXPECT_EQ(exitCode, 0);
            EXPECT_TRUE(committed);
            EXPECT_GT(write, 2U);
        }
        expectSettled(hObj, committed ? kNew : before());
        if (source != 0)
            expectSettled(source, kNew);
        if (!died)
            return;
    }
}

TEST_P(Durability, AFullDiskOnTheServerGivesACodeAndKeepsTheOldContents)
{
    for (const bool lasting : {false, true}) {
        for (u32 write = 1;; ++write) {
            SCOPED_TRACE(::testing::Message()
                         << "write " << write << (lasting ? ", and those after it" : ""));
            const HOBJ bystander = storeObject(kOld);
            const HOBJACC reading = openObject(bystander, OpenMode::Read);
            LockToken token = kNoLockToken;
            ASSERT_EQ(OmsWsGetRecord(bystander, nullptr, &token, kRecordLock, &status), Code::Ok);
            PendingChange pending{change(), way()};
            faults::injectFault({.action = faults::FaultAction::DiskFull,
                                 .atCall = write,
                                 .lasting = lasting,
                                 .process = objectServerProcess()});
            const Code committed = pending.commit();
            // A reader and the holder of a lock let go while the disk is still full.
            EXPECT_EQ(close(reading), Code::Ok);
            EXPECT_EQ(OmsWsPutRecord(bystander, kRecordLock, nullptr, token, &status), Code::Ok);
            const bool happened = faults::faultHappened();
            faults::clearFault();
            ASSERT_EQ(OmsWsGetRecord(bystander, nullptr, &token, kRecordLock, &status), Code::Ok)
                << "the lock is held still";
            EXPECT_EQ(OmsWsPutRecord(bystander, kRecordLock, nullptr, token, &status), Code::Ok);
            const Code letGo = pending.letGo();
            expectSettled(bystander, kOld);
            const std::string contents = objectContents(pending.object());
            EXPECT_EQ(letGo, pending.letGoAfter(committed, contents));
            if (!happened) {
                EXPECT_EQ(committed, Code::Ok);
                EXPECT_GT(write, 3U);
                expectSettled(pending, kNew);
                break;
            }
            // A commit that was made is reported as made. Only a reopen can fail after it, when it
            // cannot open again, and then it says that its handle has gone.
            if (contents == kNew) {
                EXPECT_THAT(committed,
                            AnyOf(Code::Ok, way() == Commit::Reopen ? Code::HandleNotOpen : Code::Ok));
                expectSettled(pending, kNew);
                continue;
            }
            EXPECT_NE(committed, Code::Ok);
            if (lasting) {
                EXPECT_EQ(committed, Code::NoSpace);
            }
            expectSettled(pending, before());
        }
    }
}

} // namespace
} // namespace lumaris::test

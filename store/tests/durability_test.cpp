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

class Durability : public StoreTest, public ::testing::WithParamInterface<Change> {
protected:
    std::string_view before() const { return GetParam() == Change::Update ? kOld : ""; }

    /// Nothing of the change is left half-done: no working copy and no lock, the record tells the file,
    /// and every file of the data directory belongs to an object.
    void expectSettled(HOBJ hObj, std::string_view contents)
    {
        EXPECT_TRUE(eventually([] { return workingCopies().empty(); })) << workingCopies().front();
        EXPECT_EQ(objectContents(hObj), contents);
        EXPECT_EQ(objectRecord(hObj).ulFileSize, contents.size());
        ASSERT_EQ(open(hObj, OpenMode::Update), Code::Ok);
        EXPECT_EQ(close(status.usAux), Code::Ok);
        EXPECT_EQ(dataFiles().size(), storedObjects().size());
    }
};

INSTANTIATE_TEST_SUITE_P(, Durability, ::testing::Values(Change::Update, Change::Creation),
                         [](const auto& info) {
                             return info.param == Change::Update ? "Update" : "Creation";
                         });

TEST_P(Durability, TheServerKilledAtAnyWriteOrSyncKeepsOneWholeVersion)
{
    for (u32 write = 1;; ++write) {
        SCOPED_TRACE(write);
        HOBJ hObj = 0;
        const HOBJACC hObjAcc = beginChange(GetParam(), hObj);
        faults::injectFault(
            {.action = faults::FaultAction::Die, .atCall = write, .process = objectServerProcess()});
        const Code closed = close(hObjAcc, kCommitChanges);
        if (!faults::faultHappened()) {
            faults::clearFault();
            EXPECT_EQ(closed, Code::Ok);
            EXPECT_GT(write, 3U);
            expectSettled(hObj, kNew);
            return;
        }
        faults::clearFault();
        restartServer();
        const std::string contents = objectContents(hObj);
        if (closed == Code::Ok)
            EXPECT_EQ(contents, kNew);
        else
            EXPECT_THAT(contents, AnyOf(before(), kNew));
        expectSettled(hObj, contents);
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

HELPER_PROCESS(commitUntilKilled)
{
    kernel::attachToMachine();
    HOBJ hObj = static_cast<HOBJ>(std::stoul(arguments.at(0)));
    const HOBJACC hObjAcc =
        hObj != 0 ? openObject(hObj, OpenMode::Update) : beginChange(Change::Creation, hObj);
    tellParent(std::to_string(hObj));
    faults::injectFault({.action = faults::FaultAction::Die,
                         .atCall = static_cast<u32>(std::stoul(arguments.at(1))),
                         .process = kernel::currentProcessId()});
    replaceContents(hObjAcc, kNew);
    LmsStatus status;
    if (callSync(LmsCloseObject, &status, hObjAcc, kCommitChanges) == Code::Ok)
        tellParent("committed");
    return 0;
}

TEST_P(Durability, TheWriterKilledAtAnyWriteLeavesNoLockOrCopyBehind)
{
    for (u32 write = 1;; ++write) {
        SCOPED_TRACE(write);
        const HOBJ existing = GetParam() == Change::Update ? storeObject(kOld) : 0;
        auto writer = Process::helper("commitUntilKilled", {std::to_string(existing), std::to_string(write)});
        const auto hObj = static_cast<HOBJ>(std::stoul(writer.readLine()));
        const bool committed = writer.readLine() == "committed";
        const int exitCode = writer.wait();
        if (!faults::faultHappened()) {
            EXPECT_EQ(exitCode, 0);
            EXPECT_TRUE(committed);
            EXPECT_GT(write, 2U);
            expectSettled(hObj, kNew);
            return;
        }
        expectSettled(hObj, committed ? kNew : before());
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
            HOBJ hObj = 0;
            const HOBJACC hObjAcc = beginChange(GetParam(), hObj);
            faults::injectFault({.action = faults::FaultAction::DiskFull,
                                 .atCall = write,
                                 .lasting = lasting,
                                 .process = objectServerProcess()});
            const Code closed = close(hObjAcc, kCommitChanges);
            // A reader lets go while the disk is still full.
            EXPECT_EQ(close(reading), Code::Ok);
            const bool happened = faults::faultHappened();
            faults::clearFault();
            expectSettled(bystander, kOld);
            if (!happened) {
                EXPECT_EQ(closed, Code::Ok);
                EXPECT_GT(write, 3U);
                expectSettled(hObj, kNew);
                break;
            }
            if (closed == Code::Ok) {
                expectSettled(hObj, kNew);
                continue;
            }
            if (lasting) {
                EXPECT_EQ(closed, Code::NoSpace);
            }
            EXPECT_EQ(close(hObjAcc), Code::HandleNotOpen);
            expectSettled(hObj, before());
        }
    }
}

} // namespace
} // namespace lumaris::test

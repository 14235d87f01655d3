// Volumes that must be mounted before their objects can be read: the stager's slow path.
//
// The server runs in this process, with a mounter that the test works by hand.

#include "outside/object-server/listener.h"
#include "outside/object-server/mounter.h"
#include "platform/kernel/semaphore.h"
#include "platform/kernel/thread.h"
#include "store/tests/store_test.h"
#include "tests/support/eventually.h"

#include <condition_variable>
#include <mutex>

namespace lumaris::test {
namespace {

constexpr const char* kSlowRoot = "C:\\SLOW";

/// Mounts its one volume when told, fails when told, and otherwise waits until it is stopped.
class HandMounter final : public server::Mounter {
public:
    enum class Answer { Wait, Mount, Fail };

    std::unique_ptr<server::MountedVolume> mount(const VolumeIdentity& /*volume*/,
                                                 const std::stop_token& stop) override
    {
        // The wait gives the mutex up while it sleeps, which is what lets answer() and isWaiting()
        // in from the test's thread. It ends when the answer is no longer Wait or when a stop is
        // requested, whichever comes first.
        std::unique_lock lock{mutex_};
        ++waiting_;
        changed_.notify_all();
        changed_.wait(lock, stop, [&] { return answer_ != Answer::Wait; });
        --waiting_;
        // A stop wins over an answer of Mount that arrives at the same time, so a cancelled mount
        // yields no volume.
        if (stop.stop_requested() || answer_ != Answer::Mount)
            return nullptr;
        return std::make_unique<server::MountedVolume>(kSlowRoot);
    }

    void answer(Answer answer)
    {
        const std::scoped_lock lock{mutex_};
        answer_ = answer;
        changed_.notify_all();
    }

    bool isWaiting()
    {
        const std::scoped_lock lock{mutex_};
        return waiting_ != 0;
    }

private:
    std::mutex mutex_;
    std::condition_variable_any changed_;
    // Starts as Mount, so nothing that SetUp() does can get stuck in mount().
    Answer answer_ = Answer::Mount;
    int waiting_ = 0;
};

class Mounting : public StoreTest {
protected:
    void SetUp() override
    {
        BaseMachine::SetUp(); // no server process: this one has the hand mounter
        installObjectStore();
        server_.emplace(mounter_);
        stager_.emplace(*server_, store::Target::Stager);
        objects_.emplace(*server_, store::Target::ObjectServer);

        ASSERT_EQ(kernel::makeDirectory(kSlowRoot), kernel::Error::None);
        stgGroup_ = defineGroup("SLOW", "QORNOPTD", kSlowRoot);
        ASSERT_EQ(create(kKeepOpen, stgGroup_), Code::Ok);
        hObj_ = handle();
        replaceContents(status.usAux, "far away");
        ASSERT_EQ(close(status.usAux, kCommitChanges), Code::Ok);
    }

    void TearDown() override
    {
        // The listeners were built on the object server, so they go before it. The mounter is
        // declared ahead of all three and outlives them.
        objects_.reset();
        stager_.reset();
        server_.reset();
    }

    /// An open for reading that can be cancelled by clearing `cancel`.
    Code openCancellably(kernel::RamSemaphore& cancel)
    {
        // The semaphore has to be set before the open starts, since its being clear is what means
        // cancelled.
        cancel.set();
        return open(hObj_, OpenMode::Read, kOpenShared, kernel::SemaphoreHandle{cancel}.value());
    }

    HandMounter mounter_;
    std::optional<server::ObjectServer> server_;
    std::optional<server::Listener> stager_;
    std::optional<server::Listener> objects_;
    u16 stgGroup_ = 0;
    HOBJ hObj_ = 0;
};

TEST_F(Mounting, AnOpenWaitsForTheMountAndReadsACopy)
{
    mounter_.answer(HandMounter::Answer::Wait);
    kernel::RamSemaphore cancel;
    Code opened = Code::Pending;
    // The open blocks until the mount is answered, so it needs a thread of its own. Polling
    // isWaiting() then makes sure that the checks below run while the mount is really under way.
    auto opener = kernel::Thread::start([&] { opened = openCancellably(cancel); });
    ASSERT_TRUE(eventually([&] { return mounter_.isWaiting(); }));
    EXPECT_THAT(workingCopies(), IsEmpty()) << "nothing is copied before the mount";
    // A status of its own, because the opener's thread may write to the fixture's status at any
    // moment until it is joined.
    LmsStatus meanwhile;
    EXPECT_EQ(callSync(LmsQueryObject, &meanwhile, hObj_), Code::Ok) << "the catalog is not held";
    kernel::freeSegment(meanwhile.valueAs<void>());
    mounter_.answer(HandMounter::Answer::Mount);
    // Only after the join may this thread read opened and status, which the opener's thread has
    // written.
    opener->join();

    ASSERT_EQ(opened, Code::Ok);
    const HOBJACC hObjAcc = status.usAux;
    EXPECT_EQ(contentsOfOpen(hObjAcc), "far away");
    EXPECT_THAT(workingCopies(), ::testing::SizeIs(1));
    EXPECT_EQ(close(hObjAcc), Code::Ok);
    // Polled rather than checked once, so the test does not depend on the copy being gone at the
    // moment the close returns.
    EXPECT_TRUE(eventually([] { return workingCopies().empty(); }));
}

TEST_F(Mounting, ACancelledOrFailedMountEndsTheOpenAndLeavesNothing)
{
    // Wait stands for the cancelled round here: the mounter is never answered, so only the stop
    // request can bring mount() to an end. In the other round the semaphore stays set and the
    // mounter itself reports the failure.
    for (const auto end : {HandMounter::Answer::Wait, HandMounter::Answer::Fail}) {
        SCOPED_TRACE(end == HandMounter::Answer::Wait ? "cancelled" : "failed");
        mounter_.answer(HandMounter::Answer::Wait);
        kernel::RamSemaphore cancel;
        Code opened = Code::Pending;
        auto opener = kernel::Thread::start([&] { opened = openCancellably(cancel); });
        ASSERT_TRUE(eventually([&] { return mounter_.isWaiting(); }));
        if (end == HandMounter::Answer::Wait)
            cancel.clear();
        else
            mounter_.answer(end);
        opener->join();

        EXPECT_EQ(opened, end == HandMounter::Answer::Wait ? Code::Cancelled : Code::VolumeNotAvailable);
        EXPECT_THAT(workingCopies(), IsEmpty());
        // Checked without polling: by the time the open has returned, mount() must have been left
        // as well.
        EXPECT_FALSE(mounter_.isWaiting());
    }
    // With the mounter working again, the same object must still be readable, so neither round may
    // have damaged it or its catalog entry.
    mounter_.answer(HandMounter::Answer::Mount);
    EXPECT_EQ(objectContents(hObj_), "far away");
    EXPECT_EQ(remove(hObj_), Code::Ok) << "no open was left behind";
}

TEST_F(Mounting, AnOpenThatCannotWatchItsCancelStopsTheStagingBeforeItGivesUp)
{
    mounter_.answer(HandMounter::Answer::Wait);
    // The semaphore is a temporary that is destroyed at the end of this statement. What remains is
    // the number of a handle that is already closed, which the open cannot wait on.
    const CancelHandle closed = kernel::NamedSemaphore::create("\\SEM\\GONE")->handle().value();
    EXPECT_EQ(open(hObj_, OpenMode::Read, kOpenShared, closed), Code::SystemFailure);
    // The answer is still Wait, so mount() can only have ended through its stop token.
    EXPECT_FALSE(mounter_.isWaiting());
    EXPECT_THAT(workingCopies(), IsEmpty());

    mounter_.answer(HandMounter::Answer::Mount);
    EXPECT_EQ(remove(hObj_), Code::Ok) << "no open was left behind";
}

TEST_F(Mounting, ADeletionWaitsForTheMigrationProgramAndTheObjectStaysVisible)
{
    // The answer stays Wait for the whole test, so a deletion that tried to mount the volume would
    // hang here instead of returning Ok.
    mounter_.answer(HandMounter::Answer::Wait);
    ASSERT_EQ(remove(hObj_), Code::Ok) << "nothing on this pipe waits for the mount";
    EXPECT_FALSE(mounter_.isWaiting());

    const OmsObjectRecord record = objectRecord(hObj_);
    EXPECT_EQ(record.fsFlags & kDeletionPending, kDeletionPending);
    // From here on the ordinary calls treat the object as deleted, though its record is still in
    // the catalog. The two server functions sent further down still find it.
    EXPECT_EQ(open(hObj_, OpenMode::Read), Code::ObjectDeleted);
    EXPECT_EQ(callSync(LmsQueryObject, &status, hObj_), Code::ObjectDeleted);
    EXPECT_EQ(OmsQueryContClsID(hObj_, &status), Code::ObjectDeleted);
    EXPECT_EQ(callSync(LmsChangeObjectStgGroup, &status, hObj_, nullptr, 0, 0, kDefaultStorageGroup),
              Code::ObjectDeleted);
    EXPECT_EQ(send(ServerFunction::QueryObjectDeferred, "L", hObj_), Code::Ok);
    EXPECT_EQ(status.usAux, 1);
    kernel::freeSegment(status.valueAs<void>());
    // The group, class and class date come from the record itself, so the query selects exactly
    // where this object is filed.
    EXPECT_EQ(
        send(ServerFunction::QueryExpiredObjects, "SCS", stgGroup_, record.bStgClass, record.usClassDate),
        Code::Ok);
    ASSERT_EQ(status.usAux, 1) << "a pending deletion has expired as well";
    const auto bytes = result<u8[]>();
    // The reader is bounded by the size of the segment, and by zero if that cannot be told, so
    // decoding cannot run past the result.
    ByteReader reader{{bytes.get(), kernel::segmentSize(bytes.get()).valueOr(0)}};
    EXPECT_EQ(store::decode<store::ExpiredObject>(reader).hObj, hObj_);
}

} // namespace
} // namespace lumaris::test

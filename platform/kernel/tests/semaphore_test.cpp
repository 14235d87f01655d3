/*
 * Tests the named, RAM and owned semaphores, waiting with time-outs, and the end of threads. A set
 * semaphore holds its waiters and a clear one lets them pass; a request also takes it for the
 * caller. Waiters run in threads or helper processes while the test clears the semaphore, ends its
 * owner or moves the clock. Thread handles are often confined to a block, because the checks after
 * it need those threads to have ended.
 */
#include "platform/kernel/memory.h"
#include "platform/kernel/semaphore.h"
#include "platform/kernel/testing.h"
#include "platform/kernel/tests/support.h"
#include "platform/kernel/thread.h"

#include <atomic>

namespace lumaris::kernel {
namespace {

using test::Process;

HELPER_PROCESS(contend)
{
    test::awaitParent();
    // The test opens the same semaphore as \SEM\RACE, so neither case nor the kind of slash may
    // make a different name.
    const auto semaphore = NamedSemaphore::createOrOpen("/sem/race", NamedSemaphore::Initially::Set);
    *librarySharedData<std::atomic<u32>>("COUNTER") += 1;
    test::tellParent(semaphore->created() ? "created" : "opened");
    // Staying alive keeps the name and the shared counter in existence until the test ends this
    // process.
    test::awaitParent();
    return 0;
}

TEST(NamedSemaphore, TwentyProcessesAgreeOnTheCreatorAndTheNameDiesWithThem)
{
    std::vector<Process> racers;
    for (int i = 0; i < 20; ++i)
        racers.push_back(Process::helper("contend"));
    for (const Process& racer : racers)
        racer.writeLine();
    std::vector<Process*> creators;
    // These pointers lead into the vector of racers, so they hold only until it is cleared or
    // changed.
    for (Process& racer : racers)
        if (racer.readLine() == "created")
            creators.push_back(&racer);
    ASSERT_EQ(creators.size(), 1U);

    {
        EXPECT_EQ(NamedSemaphore::create("\\SEM\\RACE").error(), Error::AlreadyExists);
        const auto semaphore = NamedSemaphore::open("\\SEM\\RACE");
        EXPECT_EQ(semaphore->request(0), Error::TimedOut);
        // The wait must end with OwnerEnded when the creator is killed, although nobody cleared
        // the semaphore.
        const auto waiter = Thread::start([&] { EXPECT_EQ(semaphore->wait(), Error::OwnerEnded); });
        creators[0]->kill();
    }
    {
        const auto semaphore = NamedSemaphore::open("\\SEM\\RACE");
        // The first request after the creator's end reports that end and still takes the
        // semaphore, so the next one times out.
        EXPECT_EQ(semaphore->request(), Error::OwnerEnded);
        EXPECT_EQ(semaphore->request(0), Error::TimedOut);
    }

    // With the last helper gone, the name is no longer found and the shared counter starts again
    // from 0.
    racers.clear();
    EXPECT_EQ(NamedSemaphore::open("\\SEM\\RACE").error(), Error::NotFound);
    EXPECT_EQ(*librarySharedData<std::atomic<u32>>("COUNTER"), 0U);
}

TEST(NamedSemaphore, AClosedHandleReachesNoLaterSemaphore)
{
    // The semaphore is a temporary that ends with this statement, so only its outdated handle is
    // left. The next one has the same name, yet setting through the old handle must not reach it.
    const SemaphoreHandle stale = NamedSemaphore::create("\\SEM\\A")->handle();
    const auto next = NamedSemaphore::create("\\SEM\\A");
    EXPECT_EQ(stale.set(), Error::BadHandle);
    EXPECT_FALSE(next->isSet());
    EXPECT_EQ(SemaphoreHandle{}.wait(0), Error::BadHandle);
}

TEST(RamSemaphore, AClearReleasesAWaiterEvenIfItIsSetAgainAtOnce)
{
    RamSemaphore flag;
    flag.set();
    // A copy of the set state without any waiter, to compare the watched word with.
    const RamSemaphore unwatched = flag;
    const auto waiter = Thread::start([&] { EXPECT_EQ(flag.wait(), Error::None); });
    // A waiter marks the word before it sleeps.
    const auto word = [](const RamSemaphore& semaphore) {
        return reinterpret_cast<const std::atomic<u32>&>(semaphore).load();
    };
    // Clearing before the waiter sleeps would prove nothing: it would find the flag set again and
    // wait for good.
    ASSERT_TRUE(test::eventually([&] { return word(flag) != word(unwatched); }));
    flag.clear();
    flag.set();
}

TEST(RamSemaphore, ExcludesAndMayBeFreedByItsWaiter)
{
    RamSemaphore lock;
    int count = 0;
    {
        // The threads must have ended with this vector before the count is compared.
        std::vector<Thread> threads;
        for (int i = 0; i < 4; ++i)
            threads.push_back(*Thread::start([&] {
                for (int n = 0; n < 20'000; ++n) {
                    const SemaphoreLock held{lock};
                    // A plain int, so two threads inside the lock at once could lose a step and
                    // miss 4 * 20'000 = 80'000.
                    ++count;
                }
            }));
    }
    EXPECT_EQ(count, 80'000);

    for (int i = 0; i < 500; ++i) {
        auto done = std::make_unique<RamSemaphore>();
        done->set();
        const auto worker = Thread::start([flag = done.get()] { flag->clear(); });
        done->wait();
        // The memory goes as soon as the wait returns, while the worker may still be inside clear.
        // So clear must not touch the semaphore after letting the waiter go; many rounds give that
        // overlap a chance to occur.
        done.reset();
    }
}

TEST(Semaphores, WaitForAnyMixesKindsAndPrefersTheFirst)
{
    RamSemaphore ram;
    const auto named = NamedSemaphore::create("\\SEM\\ANY");
    // Both are clear, so the answer is the first in the list, whatever its kind.
    EXPECT_EQ(*waitForAny({named->handle(), ram}), 0U);

    ram.set();
    named->set();
    EXPECT_EQ(waitForAny({ram, named->handle()}, 0).error(), Error::TimedOut);
    // The answer is the position in this call's list, where the named one comes second.
    const auto waiter = Thread::start([&] { EXPECT_EQ(*waitForAny({ram, named->handle()}), 1U); });
    named->clear();
}

TEST(Semaphores, TimeOutsFollowTheClock)
{
    constexpr Milliseconds kHour = 3'600'000;
    RamSemaphore never;
    never.set();
    testing::setClock({2030, 12, 31, 23, 30});
    std::atomic<bool> timedOut{false};
    const auto waiter = Thread::start([&] { timedOut = never.wait(kHour) == Error::TimedOut; });
    // Half past eleven plus one hour crosses into the next day, month and year.
    testing::advanceClock(kHour);
    EXPECT_EQ(localTime(), (DateTime{2031, 1, 1, 0, 30, 0, 0, 3}));

    // An hour now passes in 36 real milliseconds. It is needed in case the waiter began its own
    // hour only after the jump.
    testing::setClockSpeed(100'000);
    sleep(kHour);
    EXPECT_TRUE(test::eventually([&] { return timedOut.load(); }));
}

TEST(OwnedSemaphore, IsRecursiveAndReportsAnEndedOwner)
{
    OwnedSemaphore semaphore;
    ASSERT_EQ(semaphore.request(), Error::None);
    ASSERT_EQ(semaphore.request(), Error::None);
    // Two requests need two clears. After this first one the semaphore is still owned, so the
    // other thread can neither take it nor clear it.
    semaphore.clear();
    Thread::start([&] {
        EXPECT_EQ(semaphore.request(0), Error::TimedOut);
        EXPECT_EQ(semaphore.clear(), Error::NotOwner);
    })->join();
    semaphore.clear();

    // The thread ends without clearing. The next request is told so, but owns the semaphore all
    // the same.
    Thread::start([&] { EXPECT_EQ(semaphore.request(0), Error::None); })->join();
    EXPECT_EQ(semaphore.request(), Error::OwnerEnded);
    EXPECT_TRUE(semaphore.isOwnedByCaller());
}

TEST(Thread, EndingFromDepthReleasesItsScopes)
{
    RamSemaphore lock;
    auto thread = Thread::start([&] {
        const SemaphoreLock held{lock};
        const auto section = enterCriticalSection();
        exitThread();
    });
    // Copied first, because join sets the thread's own id to 0.
    const ThreadId id = thread->id();
    thread->join();
    EXPECT_FALSE(lock.isSet());
    EXPECT_FALSE(isThreadAlive(id));
    EXPECT_EQ(enterCriticalSection().outcome(), Error::None);
}

} // namespace
} // namespace lumaris::kernel

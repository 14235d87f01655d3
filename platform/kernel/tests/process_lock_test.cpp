/*
 * Checks two promises between processes: a lock passes on when its holder is killed, and a
 * library's shared data is never seen half filled. Helper processes report each stage with a line
 * and then wait, so the test can kill one at a known point. The lock's contenders tally what they
 * saw in a shared segment, which the test reads once they have all ended. The fill tests compare
 * the data that two processes end up with.
 */
#include "platform/kernel/memory.h"
#include "platform/kernel/process_lock.h"
#include "platform/kernel/tests/support.h"
#include "platform/kernel/thread.h"

#include <atomic>

namespace lumaris::kernel {
namespace {

using test::Process;

TEST(ProcessLock, ExcludesTheHoldersOtherThreadsWhichMayReleaseIt)
{
    ProcessLock lock;
    ASSERT_EQ(lock.request(), Error::None);
    // The lock does not nest: a second request by the thread that holds it times out like anyone
    // else's.
    EXPECT_EQ(lock.request(0), Error::TimedOut);
    Thread::start([&] {
        EXPECT_EQ(lock.request(0), Error::TimedOut);
        // Ownership belongs to the process, so a thread that never requested the lock may release
        // it, but only once.
        EXPECT_EQ(lock.release(), Error::None);
        EXPECT_EQ(lock.release(), Error::NotOwner);
    })->join();
    EXPECT_EQ(lock.request(0), Error::None);
}

constexpr std::string_view kContestSegment = "\\SHAREMEM\\CONTEST";
constexpr int kThreads = 8;
constexpr int kRounds = 20;

struct Contest {
    ProcessLock lock;
    std::atomic<u32> inside;
    std::atomic<u32> overlaps;
    std::atomic<u32> takeovers;
    std::atomic<u32> refusals;
    // Deliberately not atomic: if two holders overlapped, increments could be lost and the total
    // would fall short.
    u32 entries; ///< only under the lock
};

Contest& contest()
{
    return *static_cast<Contest*>(*openSharedSegment(kContestSegment));
}

HELPER_PROCESS(holdProcessLock)
{
    // Keeps the lock without ever releasing it; the wait below holds the process there until it is
    // killed.
    test::tellParent(contest().lock.request() == Error::None ? "held" : "refused");
    test::awaitParent();
    return 0;
}

HELPER_PROCESS(contendForProcessLock)
{
    Contest& shared = contest();
    test::tellParent("ready");
    test::awaitParent();
    std::vector<Thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.push_back(*Thread::start([&shared] {
            for (int round = 0; round < kRounds; ++round) {
                const Error outcome = shared.lock.request();
                // OwnerEnded still hands over the lock, so this thread goes on through the section
                // and releases it like the others.
                if (outcome == Error::OwnerEnded)
                    ++shared.takeovers;
                else if (outcome != Error::None)
                    ++shared.refusals;
                // The old value is the number of threads already inside; anything but 0 is an
                // overlap.
                if (shared.inside++ != 0)
                    ++shared.overlaps;
                ++shared.entries;
                --shared.inside;
                if (failed(shared.lock.release()))
                    ++shared.refusals;
            }
        }));
    return 0;
}

TEST(ProcessLock, PassesFromAKilledHolderToExactlyOneOfTwentyProcesses)
{
    constexpr int kRivals = 20;
    auto* shared = static_cast<Contest*>(*createSharedSegment(kContestSegment, sizeof(Contest)));
    Process holder = Process::helper("holdProcessLock");
    ASSERT_EQ(holder.readLine(), "held");
    EXPECT_EQ(shared->lock.release(), Error::NotOwner);
    EXPECT_EQ(shared->lock.request(0), Error::TimedOut);

    std::vector<Process> rivals;
    for (int i = 0; i < kRivals; ++i)
        rivals.push_back(Process::helper("contendForProcessLock"));
    // All rivals are up before the first is let go, so that they contend together.
    for (Process& rival : rivals)
        ASSERT_EQ(rival.readLine(), "ready");
    for (const Process& rival : rivals)
        rival.writeLine();
    // Killed only after the rivals were let go, so some may already be waiting for the lock when
    // its holder ends.
    holder.kill();
    for (Process& rival : rivals)
        EXPECT_EQ(rival.wait(), 0);

    // Only the first to get the lock after the kill is told; its own release makes the lock an
    // ordinary one again.
    EXPECT_EQ(shared->takeovers, 1U);
    EXPECT_EQ(shared->overlaps, 0U);
    EXPECT_EQ(shared->refusals, 0U);
    // 20 processes of 8 threads with 20 rounds each make 3200 entries.
    EXPECT_EQ(shared->entries, u32{kRivals * kThreads * kRounds});
    EXPECT_EQ(shared->lock.request(0), Error::None);
    freeSegment(shared);
}

struct Filled {
    u32 steps[6];
};
constexpr u32 kSteps = std::size(Filled{}.steps);

/// Fills the library's data one step after another, and pauses before step `pauseAt` (at kSteps: once all
/// are done) until the test lets it go on.
Filled* fillLibraryData(const std::string& library, u32 pauseAt, bool& filled)
{
    filled = false;
    return librarySharedData<Filled>(library, [&](Filled& data) {
        filled = true;
        // Makes one turn more than there are steps, so that a pauseAt of 6 stops after the last
        // step but still within the fill.
        for (u32 step = 0; step <= kSteps; ++step) {
            if (step == pauseAt) {
                test::tellParent("filling");
                test::awaitParent();
            }
            if (step < kSteps)
                data.steps[step] += step + 1;
        }
    });
}

/// What it found, after "filled" when it filled the data itself.
std::string describe(const Filled& data, bool filled)
{
    std::string text = filled ? "filled" : "found";
    for (const u32 step : data.steps)
        text += ' ' + std::to_string(step);
    return text;
}

HELPER_PROCESS(fillAndPause)
{
    bool filled = false;
    const Filled* data = fillLibraryData(arguments.at(0), std::stoul(arguments.at(1)), filled);
    test::tellParent(describe(*data, filled));
    test::awaitParent();
    return 0;
}

TEST(LibraryData, NobodySeesTheFillOfOneKilledAtAnyPointOfIt)
{
    const std::string complete = " 1 2 3 4 5 6";
    for (u32 killedAt = 0; killedAt <= kSteps; ++killedAt) {
        // A name for each round, so no round finds the data of an earlier one.
        const std::string library = "FILL" + std::to_string(killedAt);
        Process first = Process::helper("fillAndPause", {library, std::to_string(killedAt)});
        ASSERT_EQ(first.readLine(), "filling");
        // Keeps the block while nobody else has it.
        const void* kept = *openSharedSegment("\\LIBRARY\\" + library);
        // Step 99 is never reached, so this process fills without a pause, or finds the data
        // filled.
        Process second = Process::helper("fillAndPause", {library, "99"});
        first.kill();

        bool filledHere = false;
        const Filled* data = fillLibraryData(library, 99, filledHere);
        const std::string here = describe(*data, filledHere);
        const std::string there = second.readLine();
        // Cuts off the leading "filled" or "found", which may differ between the two, and compares
        // the steps alone.
        EXPECT_EQ(here.substr(here.find(' ')), complete) << "killed at " << killedAt;
        EXPECT_EQ(there.substr(there.find(' ')), complete) << "killed at " << killedAt;
        // Exactly one of the two survivors did the fill, and the other found it done.
        EXPECT_NE(here.starts_with("filled"), there.starts_with("filled")) << here << " / " << there;
        freeSegment(kept);
    }
}

} // namespace
} // namespace lumaris::kernel

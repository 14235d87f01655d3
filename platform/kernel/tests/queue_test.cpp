/*
 * Tests the named queue between real processes: the order of reading, writers that are killed, and
 * what handles can do once the creator is gone. Helper processes open the queue by the same name,
 * so whichever side creates it must have done so before the other opens it. Helpers and tests keep
 * in step by lines: a helper reports that it is ready, then waits to be released. Tests that kill
 * a writer measure the queue's room before and after, so that room lost with the writer shows as a
 * difference.
 */
#include "platform/kernel/module.h"
#include "platform/kernel/queue.h"
#include "platform/kernel/testing.h"
#include "platform/kernel/tests/support.h"

#include <csignal>
#include <map>

namespace lumaris::kernel {
namespace {

using test::Process;
using testing::FaultAction;
using testing::FaultSite;

constexpr std::string_view kWork = "\\QUEUES\\WORK";
constexpr u32 kBacklog = 1000;

// Spreads numbers evenly over the priorities: with 15 as the highest, 17 gives 17 % 16 = 1.
u8 priorityOf(u32 number)
{
    return static_cast<u8>(number % (kHighestQueuePriority + 1));
}

/// How many elements it takes before it is full, with the answer to the first that does not fit.
std::pair<u32, Error> fillAndEmpty(const QueueHandle& queue)
{
    u32 count = 0;
    Error refusal = Error::None;
    // The limit only ends the loop should the queue never refuse; the refusal then stays None.
    // Only writes that succeeded are counted.
    while (count < 1'000'000 && !failed(refusal = queue.write({.value = count})))
        ++count;
    // A time-out of 0 makes the read fail at once on an empty queue, which ends the loop and
    // leaves nothing behind to distort a later measurement.
    while (queue.read(0)) {
    }
    return {count, refusal};
}

HELPER_PROCESS(writeBacklog)
{
    const auto queue = QueueHandle::open(kWork);
    for (u32 i = 0; i < kBacklog; ++i)
        queue->write({.value = i});
    for (u32 i = 0; i < 3; ++i)
        queue->write({.value = i, .priority = 7});
    queue->write({.value = 0, .priority = kHighestQueuePriority});
    // The exit code carries this check to the parent: it is 0 only if a priority one above the
    // highest is refused.
    return queue->write({.priority = kHighestQueuePriority + 1}) == Error::BadArgument ? 0 : 1;
}

TEST(PriorityQueue, TheHighestOvertakesAndEachPriorityKeepsItsOrder)
{
    const auto queue = QueueHandle::create(kWork);
    Process writer = Process::helper("writeBacklog");
    // Nothing is read until the writer has ended. Otherwise elements of priority 0 could be taken
    // before the higher ones were written, and the order would prove nothing.
    ASSERT_EQ(writer.wait(), 0);

    // The elements written last come first: the one at 15, the three at 7 in the order they were
    // written, then the backlog, whose writes name no priority and are expected at 0.
    std::vector<std::pair<u8, u32>> expected{{15, 0}, {7, 0}, {7, 1}, {7, 2}};
    for (u32 i = 0; i < kBacklog; ++i)
        expected.emplace_back(0, i);
    std::vector<std::pair<u8, u32>> read;
    for (auto element = queue->read(0); element; element = queue->read(0)) {
        read.emplace_back(element->priority, element->value);
        EXPECT_NE(element->sender, currentProcessId());
    }
    EXPECT_EQ(read, expected);

    // One that is first in first out takes no notice of priorities.
    const auto plain = QueueHandle::create("\\QUEUES\\PLAIN", QueueOrder::FirstInFirstOut);
    // Sorted by priority these would come back as 15, 3, 0; they must come back as 3, 0, 15.
    for (const u8 priority : {3, 0, 15})
        plain->write({.value = priority, .priority = priority});
    for (const u32 value : {3, 0, 15})
        EXPECT_EQ(plain->read(0)->value, value);

    // A reader that wants one element takes the first only when it is that one, and never one behind it.
    for (const u32 value : {1, 2})
        plain->write({.value = value});
    const auto isTwo = [](const QueueElement& element) { return element.value == 2; };
    // With 1 in front, the wish for 2 times out and removes nothing, so the plain read that
    // follows still gets 1.
    EXPECT_EQ(plain->readIf(isTwo).error(), Error::TimedOut);
    EXPECT_EQ(plain->read(0)->value, 1U);
    EXPECT_EQ(plain->readIf(isTwo)->value, 2U);
    EXPECT_EQ(plain->readIf(isTwo).error(), Error::TimedOut);
}

// Takes the writer's index and how many elements to write. A count of 0 means writing on until
// killed.
HELPER_PROCESS(writeNumbered)
{
    const auto index = static_cast<u16>(std::stoi(arguments.at(0)));
    const u32 count = std::stoul(arguments.at(1));
    const auto queue = QueueHandle::open(kWork);
    test::tellParent(queue ? "ready" : "no queue");
    test::awaitParent();
    for (u32 n = 0; count == 0 || n < count; ++n) {
        Error written = Error::None;
        // A full queue is no failure here: the write is repeated until the reader has made room.
        // Any other error ends the helper with 1, which the parent sees when it waits.
        while ((written = queue->write({.request = index, .value = n, .priority = priorityOf(n)})) ==
               Error::NoQueueRoom) {
        }
        if (failed(written))
            return 1;
    }
    return 0;
}

TEST(PriorityQueue, TwentyWritersLoseNothingToThoseKilledMidway)
{
    constexpr u16 kWriters = 20;
    constexpr u16 kKilled = 5;
    constexpr u32 kEach = 2000;
    const auto queue = QueueHandle::create(kWork);
    const auto room = fillAndEmpty(*queue);

    std::vector<Process> writers;
    // The first five get 0 and so never stop by themselves. The text 2000 has to agree with kEach,
    // or the loops below wait for elements that never come.
    for (u16 i = 0; i < kWriters; ++i)
        writers.push_back(Process::helper("writeNumbered", {std::to_string(i), i < kKilled ? "0" : "2000"}));
    // All writers must have opened the queue before the first is released, so that they compete
    // from the start.
    for (Process& writer : writers)
        ASSERT_EQ(writer.readLine(), "ready");
    for (const Process& writer : writers)
        writer.writeLine();

    // Each writer numbers its elements, so each priority's must come in order and without a gap.
    std::map<std::pair<u16, u8>, u32> nextOf;
    std::vector<u32> counts(kWriters);
    bool inOrder = true;
    const auto take = [&](const QueueElement& element) {
        // The first number a writer sends at priority p is p itself, and each later one is 16
        // higher: priority 3 carries 3, 19, 35 and so on. A lost, doubled or overtaken element
        // therefore breaks the sequence of its own writer and priority.
        u32& next = nextOf.try_emplace({element.request, element.priority}, element.priority).first->second;
        inOrder = inOrder && element.value == next && priorityOf(element.value) == element.priority;
        next = element.value + kHighestQueuePriority + 1;
        ++counts.at(element.request);
    };
    // Only a bound, in case an element has been lost.
    constexpr Milliseconds kPatience = 60'000;
    const auto takeNext = [&] {
        const auto element = queue->read(kPatience);
        if (element)
            take(*element);
        return static_cast<bool>(element);
    };
    // Each is killed once 500 of its elements have been taken, in the order of their index.
    // Elements of all the other writers are taken and checked meanwhile.
    for (u16 killed = 0; killed < kKilled;) {
        ASSERT_TRUE(takeNext());
        // Killed while they write on and on, at whatever point each happens to be.
        if (counts[killed] >= kEach / 4)
            writers[killed++].kill();
    }
    // The survivors' elements must be read before their exit is awaited: a writer facing a full
    // queue keeps trying and would never end.
    for (u16 i = kKilled; i < kWriters; ++i)
        while (counts[i] < kEach)
            ASSERT_TRUE(takeNext()) << "writer " << i << " has " << counts[i];
    for (u16 i = kKilled; i < kWriters; ++i)
        EXPECT_EQ(writers[i].wait(), 0);
    // Killed writers may have left elements behind. They must be in sequence as well, and the
    // queue must be empty before its room is measured.
    while (const auto element = queue->read(0))
        take(*element);

    EXPECT_TRUE(inOrder);
    for (u16 i = kKilled; i < kWriters; ++i)
        EXPECT_EQ(counts[i], kEach) << "writer " << i;
    // The same count and the same refusal as at the start show that no room stayed taken by the
    // killed writers.
    EXPECT_EQ(fillAndEmpty(*queue), room);
}

HELPER_PROCESS(dieInsideAWrite)
{
    const auto queue = QueueHandle::open(kWork);
    // The third write is the fatal one, so 0 and 1 arrive and 2 does not. Naming this process
    // keeps the fault away from the test's own writes.
    testing::injectFault({.action = FaultAction::Die,
                          .atCall = 3,
                          .site = FaultSite::QueueWrite,
                          .process = currentProcessId()});
    for (u32 n = 0;; ++n)
        queue->write({.value = n});
}

TEST(PriorityQueue, AWriterThatDiesInsideAWriteLeavesTheQueueWhole)
{
    const auto queue = QueueHandle::create(kWork);
    const auto room = fillAndEmpty(*queue);
    EXPECT_EQ(room.second, Error::NoQueueRoom);

    EXPECT_EQ(Process::helper("dieInsideAWrite").wait(), 128 + SIGKILL);
    EXPECT_TRUE(testing::faultHappened());
    // This write comes after another process died in the middle of one. It must succeed, and 99
    // must follow directly on 1 with no trace of the unfinished element.
    ASSERT_EQ(queue->write({.value = 99}), Error::None);
    for (const u32 value : {0, 1, 99})
        EXPECT_EQ(queue->read(0)->value, value);
    EXPECT_EQ(fillAndEmpty(*queue), room);

    // Without an action the fault makes the call fail instead of killing the process. It strikes
    // the second write only; the third succeeds again.
    testing::injectFault({.atCall = 2, .site = FaultSite::QueueWrite, .pathPart = "WORK"});
    EXPECT_EQ(queue->write({}), Error::None);
    EXPECT_EQ(queue->write({}), Error::NoQueueRoom);
    EXPECT_EQ(queue->write({}), Error::None);
}

HELPER_PROCESS(createAndWait)
{
    const auto queue = QueueHandle::create(kWork);
    test::tellParent(queue ? "made" : "not made");
    test::awaitParent();
    return 0;
}

TEST(PriorityQueue, EndsWithItsCreatorAndIsReadOnlyThroughTheCreatorsHandle)
{
    Process creator = Process::helper("createAndWait");
    ASSERT_EQ(creator.readLine(), "made");
    const auto writer = QueueHandle::open(kWork);
    EXPECT_EQ(QueueHandle::create(kWork).error(), Error::AlreadyExists);
    EXPECT_EQ(writer->write({}), Error::None);
    // A handle from open can write, but reading is kept for the creator.
    EXPECT_EQ(writer->read(0).error(), Error::NotOwner);

    creator.kill();
    // The handle outlives the queue and reports that it is gone, whereas a new open finds no such
    // name at all.
    EXPECT_EQ(writer->write({}), Error::QueueGone);
    EXPECT_EQ(QueueHandle::open(kWork).error(), Error::NotFound);
    EXPECT_EQ(QueueHandle::borrow(kNoHandle).write({}), Error::QueueGone);
}

TEST(PriorityQueue, ALibraryWritesThroughAHandleItIsLent)
{
    auto queue = QueueHandle::create(kWork);
    const auto write = Module::load("PROBE-A")->entry<Error(Handle, u32)>("ProbeWriteQueue");
    ASSERT_EQ((*write)(queue->handle(), 77), Error::None);
    const auto element = queue->read(0);
    EXPECT_EQ(element->value, 77U);
    EXPECT_EQ(element->sender, currentProcessId());

    // The number is kept from before the close, so that the library is handed a handle whose queue
    // has ended.
    const Handle closed = queue->handle();
    queue->close();
    EXPECT_EQ((*write)(closed, 78), Error::QueueGone);
}

} // namespace
} // namespace lumaris::kernel

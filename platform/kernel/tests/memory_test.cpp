/*
 * Checks private segments, shared segments and the queue that carries shared ones between
 * processes. A segment is found from a pointer anywhere inside it, and a shared one lasts until
 * each reference to it has been freed. The queue carries only a value: the sender gives the
 * segment to the queue's owner, and the receiver turns the value back into an address and frees
 * it.
 */
#include "platform/kernel/memory.h"
#include "platform/kernel/queue.h"
#include "platform/kernel/tests/support.h"

#include <cstring>

namespace lumaris::kernel {
namespace {

TEST(Segment, IsKnownByAnyPointerIntoItAndResizesInPlace)
{
    // The second number is the size up to which the segment can grow without moving, so the
    // pointer stays valid through the resizes below.
    auto* bytes = static_cast<u8*>(*allocateSegment(100, 5000));
    EXPECT_EQ(*segmentSize(bytes + 99), 100U);
    std::memset(bytes, 7, 100);
    ASSERT_EQ(resizeSegment(bytes, 10), Error::None);
    ASSERT_EQ(resizeSegment(bytes, 5000), Error::None);
    EXPECT_EQ(bytes[9], 7);
    // These bytes held 7 before the segment shrank to 10, so what a shrink gives up must read as
    // zero when it is grown back.
    EXPECT_EQ(bytes[10] | bytes[4999], 0);
    EXPECT_EQ(resizeSegment(bytes, 5001), Error::NoMemory);

    // One past the last byte no longer belongs to the segment, while offset 4999 still does.
    EXPECT_EQ(freeSegment(bytes + 5000), Error::BadPointer);
    EXPECT_EQ(freeSegment(bytes + 4999), Error::None);
    EXPECT_EQ(freeSegment(bytes), Error::BadPointer);
    EXPECT_EQ(freeSegment(nullptr), Error::BadPointer);
    EXPECT_EQ(freeSegment(*allocateSegment(0)), Error::None);
    EXPECT_EQ(allocateSegment(SIZE_MAX).error(), Error::NoMemory);
}

HELPER_PROCESS(growTable)
{
    auto* table = static_cast<char*>(*openSharedSegment("/sharemem/table"));
    resizeSegment(table, 40'000);
    table[39'999] = 'x';
    return 0;
}

TEST(SharedSegment, GrowsForEverybodyAndEndsWithItsLastReference)
{
    auto* table = static_cast<char*>(*createSharedSegment("\\SHAREMEM\\TABLE", 16, 65'536));
    ASSERT_EQ(test::Process::helper("growTable").wait(), 0);
    EXPECT_EQ(*segmentSize(table), 40'000U);
    EXPECT_EQ(table[39'999], 'x');

    // Opening by handle yields the same address but adds a reference, so two frees are needed:
    // after the first the name is still taken.
    EXPECT_EQ(*openSharedSegment(*segmentHandle(table)), table);
    freeSegment(table);
    EXPECT_EQ(createSharedSegment("\\SHAREMEM\\TABLE", 16).error(), Error::AlreadyExists);
    freeSegment(table);
    EXPECT_EQ(openSharedSegment("\\SHAREMEM\\TABLE").error(), Error::NotFound);
}

HELPER_PROCESS(sendSegments)
{
    const auto queue = QueueWriter::open("/queues/mail");
    for (u16 i = 0; i < 3; ++i) {
        auto* text = static_cast<char*>(*createSharedSegment({}, 32));
        text[5] = static_cast<char>('a' + i);
        // The pointer lies 5 bytes into the segment, and the receiver gets back that very byte.
        // The reference given to the owner keeps the segment alive after the sender frees its own.
        queue->write({.request = i, .value = *giveSegment(text + 5, queue->owner())});
        freeSegment(text);
    }
    test::tellParent(std::to_string(currentProcessId()));
    test::awaitParent();
    return queue->write({}) == Error::QueueGone ? 0 : 1;
}

TEST(Queue, CarriesGivenSegmentsInOrderAndEndsWithItsCreator)
{
    Queue queue = *Queue::create("\\QUEUES\\MAIL");
    auto sender = test::Process::helper("sendSegments");
    // Braces evaluate from left to right, so the three reads fill the vector in the order of
    // arrival.
    std::vector<QueueElement> elements{*queue.read(), *queue.read(), *queue.read()};
    EXPECT_EQ(std::to_string(elements[0].sender), sender.readLine());
    EXPECT_EQ(queue.read(0).error(), Error::TimedOut);

    // The old queue must be gone before its name can be used again. The sender's writer belongs to
    // the old one and must get QueueGone rather than reach the new queue of the same name.
    queue = {};
    queue = *Queue::create("\\QUEUES\\MAIL");
    EXPECT_EQ(sender.wait(), 0);

    for (u16 i = 0; i < 3; ++i) {
        const auto* text = static_cast<char*>(*resolveSharedAddress(elements[i].value));
        EXPECT_EQ(elements[i].request, i);
        EXPECT_EQ(*text, 'a' + i);
        EXPECT_EQ(freeSegment(text), Error::None);
        // The sender has exited and the receiver's reference was the last, so the value leads
        // nowhere now.
        EXPECT_EQ(resolveSharedAddress(elements[i].value).error(), Error::BadHandle);
    }
}

} // namespace
} // namespace lumaris::kernel

/*
 * Checks how blocks are placed, resized, refused and freed, how the environment starts and ends,
 * and which codes semaphore failures give. Segment lookups in the kernel show where a block lies:
 * in a shared pool, in a segment of its own, or nowhere once its memory is given back. The L2
 * calls return a plain code, while MEMREALLOC, IMEMALLOC and the semaphore calls return an error
 * value that codeOf unpacks.
 */
#include "base/environment/environment.h"
#include "base/environment/memory.h"
#include "base/environment/semaphore.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/testing.h"

#include <algorithm>
#include <random>
#include <set>
#include <thread>

#include <gtest/gtest.h>

namespace lumaris {
namespace {

constexpr size_t kPoolSize = 0x10000;

void* allocate(u32 size)
{
    void* block = nullptr;
    EXPECT_EQ(L2MEMALLOC(size, &block), 0U);
    return block;
}

size_t sizeOfSegmentAround(const void* block)
{
    // An address in no segment gives 0, which is how the tests recognise memory that has been
    // given back.
    return kernel::segmentSize(block).valueOr(0);
}

bool isFilledWith(const void* block, size_t size, u8 value)
{
    return std::ranges::all_of(Bytes{static_cast<const u8*>(block), size},
                               [value](u8 byte) { return byte == value; });
}

void failAllSegments()
{
    kernel::testing::injectFault({.lasting = true, .site = kernel::testing::FaultSite::Allocation});
}

TEST(Memory, SmallBlocksArePooledAndLargeOnesAreSegments)
{
    EXPECT_EQ(sizeOfSegmentAround(allocate(env::kLargestPoolBlock)), kPoolSize);

    void* large = allocate(env::kLargestPoolBlock + 1);
    EXPECT_EQ(sizeOfSegmentAround(large), env::kLargestPoolBlock + 1);
    EXPECT_EQ(kernel::freeSegment(large), kernel::Error::None);

    void* giveable = nullptr;
    ASSERT_EQ(L2MEMALLOCGIVEABLE(10, &giveable), 0U);
    EXPECT_EQ(sizeOfSegmentAround(giveable), 10U);
    EXPECT_EQ(L2MEMFREE(&giveable), 0U);
    EXPECT_EQ(giveable, nullptr);
}

TEST(Memory, PoolsGrowToTheirLimitAndShrinkToFour)
{
    std::vector<void*> blocks;
    std::set<void*> pools;
    for (;;) {
        blocks.push_back(allocate(env::kLargestPoolBlock));
        // The first block outside a pool ends the loop. With 16 of the largest blocks to a pool,
        // 256 pools hold 4096, so block 4097 gets a segment of its own.
        if (sizeOfSegmentAround(blocks.back()) != kPoolSize)
            break;
        pools.insert(*kernel::segmentStart(blocks.back()));
    }
    EXPECT_EQ(pools.size(), 256U);
    EXPECT_EQ(blocks.size(), 256U * 16 + 1);

    for (void*& block : blocks)
        ASSERT_EQ(L2MEMFREE(&block), 0U);
    // A freed pool looks up as 0, so this counts just the pools kept once every block is gone.
    EXPECT_EQ(std::ranges::count(pools, kPoolSize, sizeOfSegmentAround), 4);
}

TEST(Memory, ResizingStaysInPlaceWhileTheBlockHasRoom)
{
    // A block of 97 bytes has room for 100, so growing to 100 keeps the address and 101 forces a
    // move.
    void* block = allocate(97);
    void* const first = block;
    ASSERT_EQ(L2MEMREALLOC(100, &block), 0U);
    EXPECT_EQ(block, first);
    L2MEMSET(block, 0x1AB, 100);
    ASSERT_EQ(L2MEMREALLOC(101, &block), 0U);
    EXPECT_NE(block, first);
    EXPECT_TRUE(isFilledWith(block, 100, 0xAB));

    void* run = nullptr;
    // With 3 as the last argument, even a 10-byte block can grow to 3 * 0x10000 bytes without
    // moving.
    ASSERT_EQ(L2MEMALLOCMAXSEG(10, &run, 3), 0U);
    void* const start = run;
    ASSERT_EQ(L2MEMREALLOC(3 * kPoolSize, &run), 0U);
    EXPECT_EQ(run, start);
    EXPECT_EQ(L2MEMFREE(&run), 0U);
}

// Allocates, resizes and frees at random; every block is filled with a mark that must survive.
void churn(u8 seed)
{
    struct Slot {
        void* block = nullptr;
        u32 size = 0;
        u8 mark = 0;
    };
    std::minstd_rand random{seed};
    std::vector<Slot> slots(300);
    for (int step = 0; step < 4000; ++step) {
        Slot& slot = slots[random() % slots.size()];
        // Sixteen of the largest pool blocks fit in 0x10000 bytes, so none exceeds 4096. Sizes up
        // to 6000 on every fourth step therefore also reach blocks with their own segments.
        const u32 size = 1 + random() % (step % 4 == 0 ? 6000 : 200);
        if (slot.block && random() % 2 == 0) {
            ASSERT_EQ(L2MEMREALLOC(size, &slot.block), 0U);
            // A resize keeps the common part: from 200 to 50 bytes, or from 50 to 200, the first
            // 50 must still hold the old mark.
            ASSERT_TRUE(isFilledWith(slot.block, std::min(size, slot.size), slot.mark));
        } else {
            // An empty slot has size 0 and passes this check; the next line skips its free,
            // because freeing null is an error.
            ASSERT_TRUE(isFilledWith(slot.block, slot.size, slot.mark));
            ASSERT_TRUE(!slot.block || L2MEMFREE(&slot.block) == 0);
            slot.block = allocate(size);
        }
        ASSERT_EQ(reinterpret_cast<uptr>(slot.block) % alignof(std::max_align_t), 0U);
        slot.size = size;
        slot.mark = static_cast<u8>(random());
        MEMSET(slot.block, slot.mark, size);
    }
    for (Slot& slot : slots)
        L2MEMFREE(&slot.block);
}

TEST(Memory, BlocksOfSeveralThreadsNeverOverlap)
{
    // The destructor of each jthread joins it, so the test cannot end before all four have
    // finished.
    std::vector<std::jthread> threads;
    for (u8 seed = 1; seed <= 4; ++seed)
        threads.emplace_back(churn, seed);
}

TEST(Memory, WhatIsNoLiveBlockIsRefused)
{
    void* block = allocate(64);
    // A free sets the caller's pointer to null, so a second free of the same address needs its own
    // copy.
    void* again = block;
    void* inside = static_cast<u8*>(block) + 16;
    void* foreign = &again;
    EXPECT_EQ(L2MEMREALLOC(500, &inside), env::kNoMemory);
    EXPECT_EQ(L2MEMFREE(&inside), env::kBadBlock);
    EXPECT_EQ(L2MEMFREE(&block), 0U);
    EXPECT_EQ(L2MEMFREE(&again), env::kBadBlock);
    EXPECT_EQ(again, nullptr);
    EXPECT_EQ(L2MEMFREE(&foreign), env::kBadBlock);
    EXPECT_EQ(L2MEMFREE(&block), env::kBadArgument);
    EXPECT_EQ(L2MEMALLOC(0, &block), env::kBadArgument);
    EXPECT_EQ(L2MEMCOPY(nullptr, &block, 1), env::kBadArgument);
}

TEST(Memory, LackOfMemoryCarriesTheSystemCodeAndLosesNothing)
{
    void* block = allocate(20);
    void* const before = block;
    MEMSET(block, 7, 20);
    failAllSegments();

    EXPECT_EQ(env::codeOf(MEMREALLOC(UINT32_MAX, &block)), env::kNoMemory);
    EXPECT_EQ(block, before);
    EXPECT_TRUE(isFilledWith(block, 20, 7));

    // Unlike the failed resize, which leaves the pointer alone, a failed allocation sets it to
    // null.
    const EnvErrorValue failure = IMEMALLOC(UINT32_MAX - 1, &block, 1, "TEST");
    EXPECT_EQ(env::codeOf(failure), env::kNoMemory);
    EXPECT_EQ(block, nullptr);
    u32 sysRc = 0;
    L2GETERRORINFO(1, failure, &sysRc);
    EXPECT_EQ(sysRc, toNumber(kernel::Error::NoMemory));
}

TEST(Environment, StartKeepsLiveBlocksAndEndFreesThePools)
{
    EXPECT_EQ(L2TERMINATE(1), env::kNotStarted);
    void* early = allocate(8);
    MEMSET(early, 9, 8);

    u16 initialised = 0;
    EXPECT_EQ(L2INITIALIZE(0, &initialised), env::kBadArgument);
    failAllSegments();
    EXPECT_EQ(L2INITIALIZE(1, &initialised), env::kStartFailed);
    EXPECT_EQ(initialised, 0);
    kernel::testing::clearFault();
    EXPECT_EQ(L2INITIALIZE(1, &initialised), 0U);
    // A second start succeeds but is not counted: one end suffices, and the next reports
    // kNotStarted.
    EXPECT_EQ(L2INITIALIZE(1, &initialised), 0U);
    EXPECT_EQ(initialised, 1);
    EXPECT_TRUE(isFilledWith(early, 8, 9));

    EXPECT_EQ(L2TERMINATE(1), 0U);
    // The block was not freed by itself; its pool went with the environment. Its address is only
    // looked up here, not read.
    EXPECT_EQ(sizeOfSegmentAround(early), 0U);
    EXPECT_EQ(L2TERMINATE(1), env::kNotStarted);
}

TEST(Environment, SemaphoreFailuresHaveTheirCodes)
{
    kernel::RamSemaphore semaphore;
    EXPECT_EQ(SEMREQUEST(semaphore, 1), 0U);
    EXPECT_EQ(env::codeOf(SEMREQUEST(semaphore, 0)), env::kSemaphoreRequestFailed);
    EXPECT_EQ(SEMCLEAR(semaphore), 0U);
    EXPECT_EQ(SEMREQUEST(semaphore, 0), 0U);
    EXPECT_EQ(env::codeOf(SEMCLEAR(nullptr)), env::kSemaphoreClearFailed);
}

} // namespace
} // namespace lumaris

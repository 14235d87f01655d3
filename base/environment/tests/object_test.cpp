/*
 * Checks the router chains of objects and the tasks that deliver posted messages to them. Each
 * test router carries a letter and writes it to a shared journal as messages reach it, so one
 * string shows which routers ran and in what order. Sent messages return their result to the
 * sender, while posted ones wait in a task's queue for its own thread or, with a passive task, for
 * the caller's dispatch. The fixture sets up the anchor that tasks need and ends it after each
 * test.
 */
#include "base/environment/router.h"
#include "base/environment/task.h"
#include "platform/kernel/semaphore.h"
#include "platform/kernel/testing.h"
#include "tests/support/eventually.h"

#include <gtest/gtest.h>

namespace lumaris {
namespace {

using env::send;

constexpr OmMessage<> kSign{100};
constexpr OmMessage<char, EnvErrorValue> kNote{101};
constexpr OmMessage<kernel::RamSemaphore*> kClear{102};
constexpr OmMessage<kernel::RamSemaphore*> kWait{103};
constexpr EnvErrorValue kFailure = env::kErrorBit | 4711;

// Written by whichever thread delivers and guarded by no lock, so a test with a task thread reads
// it only after destroying the task.
std::string journal;

template <char Letter>
struct Signer {
    static constexpr const char* kClassName = "SIGNER";
    static constexpr env::Module kModule{"TEST"};

    // Passing the message on lets every router further down the chain sign too, whereas note()
    // ends the delivery with its own result.
    EnvErrorValue sign(const env::Delivery& delivery)
    {
        journal += Letter;
        return delivery.passOn();
    }

    EnvErrorValue note(char letter, EnvErrorValue result)
    {
        journal += letter;
        return result;
    }

    // A '!' means that exactly kFailure arrived and a '?' any other error; the letter tells who
    // was informed.
    void failed(OmObject*, EnvErrorValue error) { journal += {error == kFailure ? '!' : '?', Letter}; }
    void clear(kernel::RamSemaphore* semaphore) { semaphore->clear(); }

    // Setting the semaphore first shows the test that delivery has begun; the thread then stays
    // here until the test clears it.
    void wait(kernel::RamSemaphore* semaphore)
    {
        semaphore->set();
        semaphore->wait();
    }

    EnvErrorValue dispose()
    {
        journal += {'~', Letter};
        return 0;
    }
};

// Each letter makes a function with its own address, which lets OMMSG_REMOVEROUTER find one router
// by its function pointer.
template <char Letter>
EnvErrorValue signer(OmObject* object, u16 message, uptr mp1, uptr mp2, OmRouterNode* node)
{
    using Class = Signer<Letter>;
    static constexpr env::Method<Class> kMethods[] = {
        env::on<kSign, &Class::sign>, env::on<kNote, &Class::note>, env::on<OMMSG_FAILED, &Class::failed>,
        env::on<kClear, &Class::clear>, env::on<kWait, &Class::wait>};
    return env::route<Class>(kMethods, {object, message, mp1, mp2, node});
}

std::string takeJournal()
{
    return std::exchange(journal, {});
}

// The result also holds whatever was journalled since the last take, such as the '~' entries of
// routers removed just before.
std::string chainOf(OmObject* object)
{
    EXPECT_EQ(send(object, kSign), 0U);
    return takeJournal();
}

TEST(Object, RoutersAreAddedRemovedAndFreedInChainOrder)
{
    OmObject* object = nullptr;
    ASSERT_EQ(OMCREATEOBJECT(nullptr, nullptr, nullptr, &object), 0U);
    EXPECT_STREQ(object->pHead->pszClass, "OmDefault");

    send(object, OMMSG_ADDROUTER, signer<'A'>);
    // OMMSG_ADDROUTER puts a router at the head, so this is A's node. The chain then grows from BA
    // to BCA, BCAD and EBCAD.
    OmRouterNode* a = object->pHead;
    send(object, OMMSG_ADDROUTER, signer<'B'>);
    send(object, OMMSG_ADDROUTERBEFORE, signer<'C'>, a);
    send(object, OMMSG_ADDROUTERAFTER, signer<'D'>, a);
    send(object, OMMSG_ADDROUTERBEFORE, signer<'E'>, object->pHead);
    EXPECT_EQ(chainOf(object), "EBCAD");

    // This router answers its very first message with an error, so it is not added, and removing
    // it finds nothing.
    const OmRouter refusing = [](OmObject*, u16, uptr, uptr, OmRouterNode*) { return kFailure; };
    EXPECT_EQ(send(object, OMMSG_ADDROUTER, refusing), kFailure);
    EXPECT_EQ(env::codeOf(send(object, OMMSG_REMOVEROUTER, refusing, nullptr)), env::kNotFound);
    EXPECT_EQ(send(object, OMMSG_REMOVEROUTER, signer<'E'>, nullptr), 0U);
    EXPECT_EQ(send(object, OMMSG_REMOVEROUTER, signer<'A'>, a), 0U);
    EXPECT_EQ(chainOf(object), "~E~ABCD");

    // The addresses are noted before the object goes: the object, B's node and, three links on
    // from B past C and D, the default router's node. Freeing them again must fail.
    void* blocks[] = {object, object->pHead, object->pHead->pNext->pNext->pNext};
    EXPECT_EQ(send(object, OMMSG_DESTROY), 0U);
    EXPECT_EQ(takeJournal(), "~B~C~D");
    for (void* block : blocks)
        EXPECT_EQ(L2MEMFREE(&block), env::kBadBlock);
}

class Task : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(OMINIT(true, &anchor), 0U); }

    void TearDown() override
    {
        EXPECT_EQ(OMTERM(&anchor), 0U);
        EXPECT_EQ(anchor, nullptr);
    }

    EnvErrorValue start(bool passive) { return OMCREATETASK(anchor, passive, 0, 0, 0, &task); }

    // Before start() the task is null, which makes an object that can be sent messages but not
    // posted any.
    OmObject* make(OmRouter router, OmObject* owner = nullptr, OmObject* failTarget = nullptr)
    {
        OmObject* object = nullptr;
        OMCREATEOBJECT(task, owner, failTarget, &object);
        send(object, OMMSG_ADDROUTER, router);
        return object;
    }

    OmAnchor* anchor = nullptr;
    OmTask* task = nullptr;
};

TEST_F(Task, ItsThreadDeliversInOrderAndReportsFailures)
{
    ASSERT_EQ(start(false), 0U);
    OmObject* owner = make(signer<'O'>);
    OmObject* lonely = make(signer<'L'>);
    // A failure goes to the fail target if there is one, otherwise to the owner, otherwise to
    // nobody: '1' stands alone, '2' is followed by !O and '3' by !F.
    OMPOSTMSG(lonely, kNote, '1', kFailure);
    OMPOSTMSG(make(signer<'A'>, owner), kNote, '2', kFailure);
    OMPOSTMSG(make(signer<'A'>, owner, make(signer<'F'>)), kNote, '3', kFailure);
    OMPOSTMSG(make(signer<'A'>, owner), kNote, '4', 0);

    // Messages are delivered in order, so once this last one clears the semaphore, the four before
    // it are done.
    kernel::RamSemaphore done;
    done.set();
    OMPOSTMSG(lonely, kClear, env::toParam(&done), 0);
    done.wait();
    EXPECT_EQ(OMDESTROYTASK(&task), 0U);
    EXPECT_EQ(task, nullptr);
    EXPECT_EQ(journal, "12!O3!F4");
}

TEST_F(Task, APassiveOneQueuesTwentyMessagesForItsCaller)
{
    EXPECT_EQ(env::codeOf(OMPOSTMSG(make(signer<'A'>), kSign, 0, 0)), env::kNotFound);
    ASSERT_EQ(start(true), 0U);
    OmObject* object = make(signer<'A'>);
    for (int round = 0; round < 2; ++round) {
        // The letters a to t fill all twenty places, so one more post is refused. The second round
        // shows that a dispatch empties the queue for reuse.
        for (char letter = 'a'; letter <= 't'; ++letter)
            ASSERT_EQ(OMPOSTMSG(object, kNote, letter, letter == 't' ? kFailure : 0), 0U);
        EXPECT_EQ(env::codeOf(OMPOSTMSG(object, kSign, 0, 0)), env::kQueueFull);
        EXPECT_EQ(OMDISPATCHMSGS(task), kFailure);
        EXPECT_EQ(takeJournal(), "abcdefghijklmnopqrst");
    }
}

TEST_F(Task, OneThatIsStuckStaysUntilItCanBeStopped)
{
    ASSERT_EQ(start(false), 0U);
    OmObject* object = make(signer<'A'>);
    kernel::RamSemaphore gate;
    OMPOSTMSG(object, kWait, env::toParam(&gate), 0);
    // Until the gate is set, the thread may not have taken kWait yet; from then on nothing leaves
    // the queue and the loop below can fill it.
    ASSERT_TRUE(test::eventually([&] { return gate.isSet(); }));
    while (OMPOSTMSG(object, kSign, 0, 0) == 0) {
    }

    kernel::testing::setClockSpeed(1000);
    // The failed call keeps the task pointer, so the same task can be destroyed once the gate is
    // open.
    EXPECT_EQ(env::codeOf(OMDESTROYTASK(&task)), env::kSystemFailure);
    kernel::testing::setClockSpeed(1);
    gate.clear();
    EXPECT_EQ(OMDESTROYTASK(&task), 0U);
    // The queued kSign messages are dropped, not delivered, when the task ends.
    EXPECT_EQ(journal, "");
}

TEST_F(Task, CreationCanFail)
{
    EXPECT_EQ(env::codeOf(OMCREATETASK(anchor, false, 0, 0x10000, 0, &task)), env::kBadTask);
    kernel::testing::injectFault({.site = kernel::testing::FaultSite::ThreadStart});
    EXPECT_EQ(env::codeOf(start(false)), env::kSystemFailure);
    EXPECT_EQ(env::codeOf(OMDISPATCHMSGS(task)), env::kBadTask);
}

} // namespace
} // namespace lumaris

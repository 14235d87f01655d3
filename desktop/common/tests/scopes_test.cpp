#include "desktop/common/item_scopes.h"
#include "desktop/common/thread.h"
#include "desktop/common/window_tools.h"
#include "platform/kernel/testing.h"
#include "tests/support/desktop_machine.h"
#include "tests/support/eventually.h"

namespace lumaris {
namespace {

class Threads : public test::BaseMachine {};
class Scopes : public test::DesktopMachine {};

TEST_F(Threads, ARefusedStartRunsNothingAndKeepsNothing)
{
    const auto held = std::make_shared<int>();
    const auto never = [](const std::shared_ptr<int>&) { ADD_FAILURE(); };
    EXPECT_EQ(StartThread(never, 2046, held), kNoThread);
    EXPECT_EQ(StartThread(never, 2049, held), kNoThread);
    kernel::testing::injectFault({.site = kernel::testing::FaultSite::ThreadStart});
    EXPECT_EQ(StartThread(never, kWorkerStack, held), kNoThread);
    EXPECT_EQ(held.use_count(), 1);
}

TEST_F(Threads, EndThreadReleasesWhatTheThreadHolds)
{
    const auto reached = std::make_shared<std::atomic<int>>();
    const auto worker = [](std::shared_ptr<std::atomic<int>> count, std::unique_ptr<int> step) {
        *count += *step;
        [] { EndThread(); }();
        *count += 100;
    };
    EXPECT_GT(StartThread(worker, kSmallestStack, reached, std::make_unique<int>(1)), 0);
    EXPECT_GT(StartThread(worker, kLargeStack, reached, std::make_unique<int>(2)), 0);
    EXPECT_TRUE(test::eventually([&] { return reached.use_count() == 1; }));
    EXPECT_EQ(*reached, 3);
}

TEST_F(Scopes, AnItemThatGoesOutOfScopeIsClosedWithoutItsChanges)
{
    const ItemId item = test::makeDocument(office.invoice, {{office.number, "old"}});
    oim::Reply reply;
    OpenItem open{item, oim::ItemAccess::Update, reply};
    const oim::ItemHandle first = open.handle();
    ASSERT_EQ(reply.call(OIMWRITEITEMATTR, first, office.number, "lost"), Code::Ok);

    open = {};
    EXPECT_EQ(reply.call(OIMREADITEMATTR, first, office.number), Code::UnknownHandle);
    EXPECT_EQ(test::valueOf(item, office.number), "old");

    ASSERT_EQ(reply.call(OIMCHECKOUTITEM, item), Code::Ok);
    test::makeUser("CLERK");
    test::logOnAs("CLERK");
    EXPECT_TRUE((OpenItem{item, oim::ItemAccess::Read, reply}));
    EXPECT_FALSE((OpenItem{item, oim::ItemAccess::Update, reply}));
    EXPECT_EQ(reply.code(), Code::ItemHeld);
}

TEST_F(Threads, TheWaitPointerLastsUntilTheLastOfOverlappingScopesEnds)
{
    auto first = std::make_unique<WaitPointer>();
    auto second = std::make_unique<WaitPointer>();
    first.reset();
    EXPECT_EQ(win::pointerShape(), win::PointerShape::Wait);
    second.reset();
    EXPECT_EQ(win::pointerShape(), win::PointerShape::Arrow);
}

} // namespace
} // namespace lumaris

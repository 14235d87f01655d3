/*
 * Steers an exit module through entries in the "Exit" section of the profile, and checks how its
 * answers change what a save or a workbasket call stores. An entry such as "Refuse" holds until it
 * is overwritten; an empty value switches it off.
 */
#include "outside/item-manager/settings.h"
#include "outside/item-manager/tests/fixture.h"

namespace lumaris::test {
namespace {

class ExitTest : public ItemManagerTest {
protected:
    void install() override { setExitModule("TESTEXIT"); }

    static void tellExit(const char* key, const std::string& value)
    {
        mustCall(OIMWRITEPROFILE, "Exit", key, value.c_str());
    }
};

TEST_F(ExitTest, ASaveStoresWhatTheExitLeaves)
{
    const AttrId count = makeAttribute("Count", AttrType::Integer);
    const ItemId item =
        makeDocument(makeClass("Counted", {office_.number, count}), {{office_.number, "old"}});
    const ItemHandle handle = openItem(item);
    mustCall(OIMWRITEITEMATTR, handle, office_.number, "new");

    tellExit("Refuse", "yes");
    EXPECT_EQ(callOim(OIMSAVEITEM, handle), Code::ExitRefused);
    EXPECT_EQ(valueOf(item, office_.number), "old");
    // The refused save keeps the handle and its unsaved value, so the same handle can be saved
    // below.
    EXPECT_EQ(readThrough(handle, office_.number), "new");

    // The save runs inside an open transaction, because the commit succeeds only if the exit's own
    // failed call did not end it.
    mustCall(OIMSTARTTRANSACTION);
    tellExit("Refuse", "");
    EXPECT_EQ(callOim(OIMCLOSEITEM, handle, CloseMode::Save), Code::Ok);
    EXPECT_EQ(callOim(OIMENDTRANSACTION, TransactionEnd::Commit), Code::Ok)
        << "the exit's failed call ended nothing";
    // The exit combined the stored value with the written one, and filled Count, which the test
    // never wrote.
    EXPECT_EQ(valueOf(item, office_.number), "old>new");
    EXPECT_EQ(valueOf(item, count), std::string(kIntegerLength, '9'));
}

TEST_F(ExitTest, AFullWorkbasketLetsTheExitChooseAnother)
{
    // With a limit of 0 a workbasket counts as full while it is still empty.
    const ItemId trigger = makeWorkbasket("Trigger", 0);
    const ItemId alsoFull = makeWorkbasket("Also full", 0);
    const ItemId item = invoice();
    putInWorkbasket(office_.inbox, item);
    tellExit("Trigger", trigger.text());
    EXPECT_EQ(callOim(OIMADDWORKBASKETITEM, trigger, item, 0, Confirmed::No), Code::WorkbasketFull);

    tellExit("Workflow", std::to_string(makeWorkflow("Flow", {alsoFull, office_.inbox})));
    tellExit("Refuse", "yes");
    EXPECT_EQ(callOim(OIMADDWORKBASKETITEM, trigger, item, 0, Confirmed::Yes), Code::ExitRefused);
    EXPECT_EQ(infoOf(item).usWorkflowState, WorkflowState::NeverStarted) << "what the exit did is undone too";

    tellExit("Refuse", "");
    EXPECT_EQ(callOim(OIMADDWORKBASKETITEM, trigger, item, 0, Confirmed::Yes), Code::Ok);
    // The item lands in the first step of the workflow the exit was given, although that
    // workbasket has a limit of 0 as well.
    EXPECT_EQ(workbasketOf(item), alsoFull);
    Reply next;
    EXPECT_EQ(next.call(OIMNEXTWORKBASKETINWORKFLOW, item), Code::Ok);
    EXPECT_EQ(next.id(), office_.inbox);
}

TEST_F(ExitTest, RulesThatCannotBeLoadedAreNotSilentlySkipped)
{
    mustCall(OIMLOGOFF);
    setExitModule("ABSENT");
    joinOffice();
    // With a module that cannot be loaded, opening and writing still work; it is the save that is
    // refused.
    const ItemHandle handle = openItem(invoice());
    mustCall(OIMWRITEITEMATTR, handle, office_.number, "2");
    EXPECT_EQ(callOim(OIMSAVEITEM, handle), Code::ExitRefused);
}

} // namespace
} // namespace lumaris::test

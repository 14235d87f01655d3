/*
 * Runs list commands directly on stored items, without opening a window, and checks what becomes
 * of the items. A typical test makes items, builds a block with select() for them and for the
 * workbasket the list shows, fills in the fields its command reads and hands the block to run().
 * The effect is then checked in three places: the stored item through workbasketOf and infoOf, the
 * entries left in results, and the questions collected in user.asked, whose replies are queued
 * beforehand in user.answers. A selection is a snapshot, so an item may change between select()
 * and run().
 */
#include "desktop/wip/tests/wip_fixture.h"
#include "outside/desktop-common/resource_ids.h"
#include "platform/kernel/testing.h"
#include "tests/support/write_lock.h"

#include <gmock/gmock.h>

namespace lumaris::wip::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAre;

// Builds an expected entry in place, so that ElementsAre can compare code and item together.
ItemResultEntry entry(ItemResult code, const ItemId& id)
{
    return {code, id};
}

class Operations : public WipOffice {};

// Follows one document from start to completion through intake, review and archive, the steps of
// the workflow in flow. The selection has to name the workbasket the item is in at that moment, so
// it is built anew before each command.
TEST_F(Operations, ADocumentGoesThroughItsWorkflowAndTheHistoryTellsEachStep)
{
    const ItemId doc = document();

    auto block = select({doc});
    block->usWorkflow = flow;
    ASSERT_EQ(run(listmenu::kStartWorkflow, *block), Outcome::Done);
    EXPECT_EQ(workbasketOf(doc), intake);
    EXPECT_EQ(infoOf(doc).usWorkflowState, oim::WorkflowState::InWorkflow);
    EXPECT_THAT(results, ElementsAre(entry(ItemResult::WorkflowStarted, doc)));

    // Holds the workbasket the list shows. std::exchange hands out the old value while storing the
    // new one, so the first pass selects from intake and targets review, and the second selects
    // from review and targets archive.
    ItemId shown = intake;
    for (const ItemId& next : {review, archive}) {
        block = select({doc}, std::exchange(shown, next));
        block->idTarget = next;
        // -1 stands for no priority chosen, which leaves the command to find one.
        block->sPriority = -1;
        ASSERT_EQ(run(listmenu::kForward, *block), Outcome::Done);
        EXPECT_EQ(workbasketOf(doc), next);
    }

    block = select({doc}, archive);
    // With this option the completed item also leaves its workbasket. That is why the list hears
    // Left below, and why workbasketOf gives an empty id.
    block->fsOptions = option::kRemoveFromWorkbasket;
    ASSERT_EQ(run(listmenu::kCompleteWorkflow, *block), Outcome::Done);
    EXPECT_EQ(infoOf(doc).usWorkflowState, oim::WorkflowState::Completed);
    EXPECT_TRUE(workbasketOf(doc).empty());
    // Only the last command's entry is here; the WorkflowStarted of the first run is no longer in
    // results.
    EXPECT_THAT(results, ElementsAre(entry(ItemResult::Left, doc)));
    // The start, two forwards and the completion make four steps. The history may hold further
    // lines, so this is a lower bound.
    EXPECT_GE(historyOf(doc).size(), 4U);
    EXPECT_THAT(user.asked, IsEmpty());
}

// The same command reports differently depending on the workbasket given to select(): Changed if
// the item is still shown there or the list shows no workbasket, Left if it has gone from the one
// shown.
TEST_F(Operations, AForwardReportsByWhatTheListShows)
{
    const ItemId shownTarget = document();
    const ItemId elsewhere = document();
    const ItemId nowhere = document();
    putInWorkbasket(intake, shownTarget);
    putInWorkbasket(intake, elsewhere);

    // The list shows the target: the item stays there with a new priority, and only changes.
    auto block = select({shownTarget}, intake);
    // Target and shown workbasket are the same, so the forward comes down to setting priority 5.
    block->idTarget = intake;
    block->sPriority = 5;
    ASSERT_EQ(run(listmenu::kForward, *block), Outcome::Done);
    EXPECT_THAT(results, ElementsAre(entry(ItemResult::Changed, shownTarget)));
    EXPECT_EQ(infoOf(shownTarget).usPriority, 5);

    // The list shows Intake and the item leaves it: only the departure is reported.
    block = select({elsewhere}, intake);
    block->idTarget = review;
    block->sPriority = -1;
    ASSERT_EQ(run(listmenu::kForward, *block), Outcome::Done);
    EXPECT_THAT(results, ElementsAre(entry(ItemResult::Left, elsewhere)));

    // An item in no workbasket gets the class's default priority.
    setProfileValue(profile::classSection(office.invoice), profile::Name::Priority, 7);
    // No workbasket is given to select(), so there is nothing the item could leave, and its
    // arrival in archive counts as Changed.
    block = select({nowhere});
    block->library = Library::acquire(nullptr);
    block->idTarget = archive;
    block->sPriority = -1;
    ASSERT_EQ(run(listmenu::kForward, *block), Outcome::Done);
    EXPECT_EQ(workbasketOf(nowhere), archive);
    EXPECT_EQ(infoOf(nowhere).usPriority, 7);
    EXPECT_THAT(results, ElementsAre(entry(ItemResult::Changed, nowhere)));
}

// A refusal by the workbasket must leave no trace: the item stays in intake, the target stays
// empty and the list hears nothing.
TEST_F(Operations, AFullWorkbasketThatIsNotConfirmedKeepsTheItemWhereItWas)
{
    // The limit is 0, so the very first item is already one too many and the question comes up at
    // once.
    const ItemId full = makeWorkbasket("Full", 0);
    const ItemId doc = document();
    putInWorkbasket(intake, doc);

    auto block = select({doc}, intake);
    block->idTarget = full;
    block->sPriority = -1;
    // Without a display the workbasket's exit hears No.
    EXPECT_EQ(run(listmenu::kForward, *block), Outcome::Stopped);
    EXPECT_EQ(workbasketOf(doc), intake);
    EXPECT_THAT(contentsOf(full), IsEmpty());
    EXPECT_THAT(results, IsEmpty());
}

// Once CLERK has checked an item out, OTHER can neither check it out, forward it nor pend it, and
// the message names the holder.
TEST_F(Operations, AnItemThatAnotherUserHoldsIsRefusedWithHisName)
{
    const u16 clerk = makeUser("CLERK");
    const u16 other = makeUser("OTHER");
    const ItemId doc = document();
    putInWorkbasket(intake, doc);
    logOnAs("CLERK");
    // The third argument of select() is the user the command acts for; it goes together with the
    // logon just above.
    ASSERT_EQ(run(listmenu::kCheckOut, *select({doc}, intake, clerk)), Outcome::Done);
    EXPECT_THAT(results, ElementsAre(entry(ItemResult::Changed, doc)));

    logOnAs("OTHER");
    // One block serves all three commands. Forward reads the target and the priority, pend reads
    // the criteria, and the check-out needs neither.
    for (const u16 command : {listmenu::kCheckOut, listmenu::kForward, listmenu::kPend}) {
        auto block = select({doc}, intake, other);
        block->idTarget = review;
        block->sPriority = -1;
        block->criteria = oim::SuspendCriteria{.idWakeWorkbasket = review, .wakeTime = {.year = 2099}};
        // Questions pile up from run to run, so the list is emptied to let the count of 1 below
        // speak for this command alone.
        user.asked.clear();
        EXPECT_EQ(run(command, *block), Outcome::Stopped) << command;
        ASSERT_EQ(user.asked.size(), 1U) << command;
        EXPECT_EQ(user.asked[0].message, kHeldCheckedOut);
        // The third insert of the message is the holder's name, while the item itself stores the
        // holder's number as text, as the last check shows.
        EXPECT_EQ(user.asked[0].inserts[2], "CLERK");
    }
    EXPECT_EQ(workbasketOf(doc), intake);
    EXPECT_EQ(infoOf(doc).szHolder, std::to_string(clerk));
}

// With the right to check in everything, holding by another user is no longer a refusal but a
// question for each item. No passes over that item and the command still ends as Done.
TEST_F(Operations, AUserWithTheRightsIsAskedBeforeCheckingInAnothersItem)
{
    const u16 clerk = makeUser("CLERK");
    const ItemId declined = document();
    const ItemId accepted = document();
    logOnAs("CLERK");
    ASSERT_EQ(run(listmenu::kCheckOut, *select({declined, accepted}, {}, clerk)), Outcome::Done);
    logOnAs(kAdmin, oim::kLogonShared | oim::kLogonMayCheckInAll);

    // Answers are used up in the order of the selection: No goes to declined, Yes to accepted.
    user.answers = {win::BoxAnswer::No, win::BoxAnswer::Yes};
    ASSERT_EQ(run(listmenu::kCheckIn, *select({declined, accepted})), Outcome::Done);
    ASSERT_THAT(user.messages(), ElementsAre(kCheckInHeld, kCheckInHeld));
    EXPECT_EQ(user.asked[0].inserts[2], "CLERK");
    EXPECT_EQ(infoOf(declined).szHolder, std::to_string(clerk));
    // A holder of "0" means that nobody has the item. Making a std::string of the field compares
    // its text with the literal.
    EXPECT_EQ(std::string{infoOf(accepted).szHolder}, "0");
    // The declined item is missing here because nothing about it changed.
    EXPECT_THAT(results, ElementsAre(entry(ItemResult::Changed, accepted)));
}

TEST_F(Operations, APendedDocumentWakesByTheClockInItsWorkbasket)
{
    // The clock is set before the item is pended, so that the wake time lies ahead of it: from May
    // 10, 9:00 to May 11, 8:00 is 23 hours.
    kernel::testing::setClock({.year = 2030, .month = 5, .day = 10, .hour = 9});
    const ItemId doc = document();
    putInWorkbasket(intake, doc);

    auto block = select({doc}, intake);
    block->criteria = oim::SuspendCriteria{.idWakeWorkbasket = review,
                                           .wakeTime = {.year = 2030, .month = 5, .day = 11, .hour = 8}};
    ASSERT_EQ(run(listmenu::kPend, *block), Outcome::Done);
    EXPECT_THAT(results, ElementsAre(entry(ItemResult::Suspended, doc)));
    EXPECT_EQ(infoOf(doc).fSuspended, 1);

    // Twelve hours in milliseconds. This brings the clock to 21:00 on May 10, eleven hours short
    // of the wake time, so review must still be empty.
    kernel::testing::advanceClock(12LL * 3600 * 1000);
    EXPECT_THAT(contentsOf(review), IsEmpty());
    // Now it is 9:00 on May 11, an hour past the wake time. The item turns up in review, the wake
    // workbasket, and is no longer suspended.
    kernel::testing::advanceClock(12LL * 3600 * 1000);
    EXPECT_THAT(contentsOf(review), ElementsAre(doc));
    EXPECT_EQ(infoOf(doc).fSuspended, 0);
}

// With UntilAllDocuments a folder sleeps until a document of each listed class has been filed in
// it. One of the two is not enough.
TEST_F(Operations, AFolderPendedForTwoClassesWakesAtTheSecondFiling)
{
    const oim::ClassId memo = makeClass("Memo", {makeAttribute("Subject")});
    const ItemId folder = makeFolder(office.invoice, {{office.number, "F1"}});
    putInWorkbasket(intake, folder);

    auto block = select({folder}, intake);
    // The wake time is far off, so the clock cannot end the wait here. The two workbaskets differ
    // on purpose: clock waking would lead to intake, and only an arrival leads to review.
    block->criteria = oim::SuspendCriteria{.usKind = oim::SuspendKind::UntilAllDocuments,
                                           .idWakeWorkbasket = intake,
                                           .wakeTime = {.year = 2099, .month = 1, .day = 1},
                                           .idArrivalWorkbasket = review,
                                           .usClassCount = 2,
                                           .ausClasses = {office.invoice, memo}};
    ASSERT_EQ(run(listmenu::kPend, *block), Outcome::Done);

    // An invoice arrives first and the folder sleeps on. The memo below completes the set and
    // wakes it.
    mustCall(OIMADDFOLDERITEM, folder, document());
    EXPECT_EQ(infoOf(folder).fSuspended, 1);
    mustCall(OIMADDFOLDERITEM, folder, makeDocument(memo));
    EXPECT_EQ(infoOf(folder).fSuspended, 0);
    EXPECT_EQ(workbasketOf(folder), review);
}

TEST_F(Operations, ItemsThatCannotBeHandledAreAskedAboutAndTheOthersGoOn)
{
    const ItemId gone = document();
    const ItemId moved = document();
    const ItemId fine = document();
    for (const ItemId& id : {gone, moved, fine})
        putInWorkbasket(intake, id);
    // The selection is taken before the next two lines delete one item and move another, so the
    // block describes a state that no longer holds.
    auto block = select({gone, moved, fine}, intake);
    mustCall(OIMDELETEITEM, gone);
    putInWorkbasket(archive, moved);

    block->idTarget = review;
    block->sPriority = -1;
    // Go on after the vanished item; skip the one that is no longer where the list shows it.
    user.answers = {win::BoxAnswer::Yes, win::BoxAnswer::No};
    // Done although two of three items were not forwarded: the command counts as carried through
    // once the user has chosen to go on.
    ASSERT_EQ(run(listmenu::kForward, *block), Outcome::Done);
    EXPECT_THAT(user.messages(), ElementsAre(kItemDeleted, kNotThere));
    // The vanished item is reported through the user link and not in results, which holds only the
    // item that was really forwarded.
    EXPECT_THAT(user.reported, ElementsAre(entry(ItemResult::Left, gone)));
    EXPECT_THAT(results, ElementsAre(entry(ItemResult::Left, fine)));
    EXPECT_EQ(workbasketOf(moved), archive);
    EXPECT_EQ(workbasketOf(fine), review);

    // Yes to the item that is elsewhere forwards it after all, without asking twice.
    block = select({moved}, intake);
    block->idTarget = review;
    block->sPriority = -1;
    user.asked.clear();
    // A single answer is queued, and the check for exactly one message shows that a second
    // question never comes.
    user.answers = {win::BoxAnswer::Yes};
    ASSERT_EQ(run(listmenu::kForward, *block), Outcome::Done);
    EXPECT_THAT(user.messages(), ElementsAre(kNotThere));
    EXPECT_EQ(workbasketOf(moved), review);
}

// The user's answer about a refused item decides about the rest: Yes goes on to the next one, No
// ends the command as Stopped. The item in no workbasket stands first in the selection, so the
// answer determines whether the filed one is reached.
TEST_F(Operations, ARefusedItemEndsTheCommandOrIsPassedOver)
{
    const ItemId loose = document();
    const ItemId filed = document();
    putInWorkbasket(intake, filed);

    struct Case {
        win::BoxAnswer answer;
        Outcome outcome;
        i16 priority;
    };
    // The order of the cases matters. The first sets the priority of the filed item to 42; the
    // second stops before reaching it, so 42 and not 9 must still be there.
    for (const Case& c :
         {Case{win::BoxAnswer::Yes, Outcome::Done, 42}, Case{win::BoxAnswer::No, Outcome::Stopped, 9}}) {
        auto block = select({loose, filed}, intake);
        block->sPriority = c.priority;
        user.answers = {c.answer};
        user.asked.clear();
        EXPECT_EQ(run(listmenu::kSetPriority, *block), c.outcome);
        EXPECT_THAT(user.messages(), ElementsAre(kNotInWorkbasket));
        EXPECT_EQ(infoOf(filed).usPriority, c.outcome == Outcome::Done ? c.priority : 42);
    }

    // An item in a workflow stays in its workbasket, and the item manager is not asked.
    auto block = select({loose});
    block->usWorkflow = flow;
    ASSERT_EQ(run(listmenu::kStartWorkflow, *block), Outcome::Done);
    // Starting the workflow has put the item in intake, so a new selection is needed that shows it
    // there.
    block = select({loose}, intake);
    user.asked.clear();
    EXPECT_EQ(run(listmenu::kRemoveFromWorkbasket, *block), Outcome::Stopped);
    ASSERT_THAT(user.messages(), ElementsAre(kInWorkflowStays));
    // The third insert is the name of the workflow that keeps the item in its workbasket.
    EXPECT_EQ(user.asked[0].inserts[2], "Approval");
    EXPECT_EQ(workbasketOf(loose), intake);
}

TEST_F(Operations, AWorkflowCanBeChangedAndLeft)
{
    // A workflow with archive as its one step, so routing has a single place to go that differs
    // from intake.
    const oim::WorkflowId shortcut = makeWorkflow("Shortcut", {archive});
    const ItemId doc = document();
    auto block = select({doc});
    block->usWorkflow = flow;
    ASSERT_EQ(run(listmenu::kStartWorkflow, *block), Outcome::Done);

    auto fresh = select({doc}, intake);
    fresh->usWorkflow = shortcut;
    // Routing takes the item on to the new workflow's first workbasket, from intake to archive.
    fresh->fsOptions = option::kRoute;
    ASSERT_EQ(run(listmenu::kChangeWorkflow, *fresh), Outcome::Done);
    EXPECT_EQ(infoOf(doc).usWorkflow, shortcut);
    EXPECT_EQ(workbasketOf(doc), archive);
    // Leaving the list's workbasket replaces the report of the change.
    EXPECT_THAT(results, ElementsAre(entry(ItemResult::Left, doc)));

    fresh = select({doc}, archive);
    // Without options the item leaves the workflow but stays in archive. Completion with
    // kRemoveFromWorkbasket, in the first test, empties the workbasket too.
    fresh->fsOptions = 0;
    ASSERT_EQ(run(listmenu::kRemoveFromWorkflow, *fresh), Outcome::Done);
    EXPECT_EQ(infoOf(doc).usWorkflowState, oim::WorkflowState::Removed);
    EXPECT_EQ(workbasketOf(doc), archive);
    EXPECT_THAT(results, ElementsAre(entry(ItemResult::RemovedFromWorkflow, doc)));
}

// Library::acquire gives all holders the same tables. They are read once and go with the last
// holder, so a workbasket made in between is seen only after everyone has let go.
TEST_F(Operations, TheTablesStayUntilTheLastHolderHasGone)
{
    auto first = Library::acquire(nullptr);
    ASSERT_TRUE(first && first->workbaskets(nullptr));
    // Made after the table was read, so the second holder, who shares that table, does not find
    // it.
    const ItemId later = makeWorkbasket("Later");
    auto second = Library::acquire(nullptr);
    EXPECT_EQ(second, first);
    EXPECT_FALSE(second->findWorkbasket(later));

    // Both holders have to let go. While either remained, the next acquire would give the old
    // table without "Later".
    first.reset();
    second.reset();
    EXPECT_FALSE(Library::isSetUp());
    const auto fresh = Library::acquire(nullptr);
    ASSERT_TRUE(fresh && fresh->workbaskets(nullptr));
    const WorkbasketEntry* entry = fresh->findWorkbasket(later);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->name, "Later");
    EXPECT_TRUE(entry->exit);
}

TEST_F(Operations, AWorkbasketWhoseExitCannotBeLoadedFailsTheTable)
{
    // The bad exit belongs to review, yet the forward below goes to intake. One exit that cannot
    // be loaded fails the whole table and with it any forward that needs the table.
    setProfileValue(profile::workbasketSection(review.view()), profile::Path{profile::Name::Exit, 10},
                    "NOSUCHEXIT");
    const auto library = Library::acquire(nullptr);
    EXPECT_FALSE(library->workbaskets(nullptr));
    const ItemId doc = document();
    auto block = select({doc});
    block->idTarget = intake;
    block->sPriority = 1;
    EXPECT_EQ(run(listmenu::kForward, *block), Outcome::Failed);
    EXPECT_TRUE(workbasketOf(doc).empty());
}

// A result may be reported only once its change is committed. If the commit fails, the list hears
// nothing and the item is still in intake.
TEST_F(Operations, AnItemWhoseCommitFailsIsNotReportedAsChanged)
{
    const ItemId doc = document();
    putInWorkbasket(intake, doc);
    auto block = select({doc}, intake);
    block->idTarget = review;
    block->sPriority = -1;

    // Armed only after the item and its block are ready, so the setup calls cannot use up the
    // fault.
    kernel::testing::injectFault({.atCall = 1, .pathPart = oim::kDefaultDatabase});
    EXPECT_EQ(run(listmenu::kForward, *block), Outcome::Failed);
    // Shows that Failed came from the injected fault and not from some other trouble.
    EXPECT_TRUE(kernel::testing::faultHappened());
    kernel::testing::clearFault();
    EXPECT_THAT(results, IsEmpty());
    EXPECT_EQ(workbasketOf(doc), intake);

    // The failed commit was backed out, so the next try starts a transaction of its own and goes through.
    EXPECT_EQ(run(listmenu::kForward, *block), Outcome::Done);
    EXPECT_EQ(workbasketOf(doc), review);
}

// Another writer keeps the database through the whole run: each of the six attempts at the item waits for
// it in vain, and then the user hears that the item stayed locked. Nothing of it changed, and once the
// other writer is done the same command goes through.
TEST_F(Operations, AnItemThatStaysLockedIsTriedSixTimesAndThenTheUserIsTold)
{
    const ItemId doc = document();
    putInWorkbasket(intake, doc);
    auto block = select({doc}, intake);
    block->idTarget = review;
    block->sPriority = 1;

    test::Process holder = test::holdWriteLock();
    // Reading the line waits until the other process really has the lock; starting the forward
    // earlier could let it slip through.
    ASSERT_EQ(holder.readLine(), "held");
    // The counter runs on through the whole process, so only the difference tells how often this
    // forward waited.
    const u32 waitsBefore = kernel::testing::lockWaitsBegun();
    kernel::testing::setClockSpeed(100); // only the pauses between the attempts
    EXPECT_EQ(run(listmenu::kForward, *block), Outcome::Stopped);
    kernel::testing::setClockSpeed(1);
    EXPECT_EQ(kernel::testing::lockWaitsBegun() - waitsBefore, 6U);
    ASSERT_THAT(user.messages(), ElementsAre(shared::kItemLocked));
    EXPECT_THAT(user.asked.at(0).inserts, ::testing::Contains("row " + doc.text()));
    // The line tells the holder to finish. Waiting for its exit makes sure the lock is released
    // before the second try.
    holder.writeLine();
    EXPECT_EQ(holder.wait(), 0);
    EXPECT_THAT(results, IsEmpty());
    EXPECT_EQ(workbasketOf(doc), intake);

    EXPECT_EQ(run(listmenu::kForward, *block), Outcome::Done);
    EXPECT_EQ(workbasketOf(doc), review);
}

TEST_F(Operations, AStopBeforeAnItemLeavesTheRestAsItWas)
{
    const ItemId first = document();
    const ItemId second = document();
    auto block = select({first, second});
    // A cleared semStop is a request to stop. It is already there when the operation begins, so
    // not even the first item is touched.
    block->semStop.clear();
    block->idTarget = review;
    block->sPriority = 3;
    EXPECT_EQ(runOperation(listmenu::kForward, *block, user.link(), results, &chain), Outcome::Stopped);
    EXPECT_TRUE(workbasketOf(first).empty());
    EXPECT_THAT(results, IsEmpty());
}

} // namespace
} // namespace lumaris::wip::test

namespace lumaris::wip::test {
namespace {

// A default that cannot be read is not the same as a default that is missing. The item fails
// instead of getting some other priority, and the next run asks the profile again and finds 7.
TEST_F(Operations, AClassDefaultThatCannotBeReadFailsTheItemAndIsReadAgainNextTime)
{
    setProfileValue(profile::classSection(office.invoice), profile::Name::Priority, 7);
    const ItemId doc = document();
    auto block = select({doc});
    block->idTarget = review;
    block->sPriority = -1;

    // The item is in no workbasket and no priority was chosen, so it needs its class default.
    kernel::testing::injectFault({.site = kernel::testing::FaultSite::Query,
                                  .pathPart = std::string{"FROM profile WHERE section = '"} +
                                              profile::classSection(office.invoice).c_str() +
                                              "' AND name = 'Priority'"});
    EXPECT_EQ(run(listmenu::kForward, *block), Outcome::Failed);
    EXPECT_TRUE(kernel::testing::faultHappened());
    // The same block is run again below, so the only difference between the two tries is the
    // fault.
    kernel::testing::clearFault();
    EXPECT_TRUE(workbasketOf(doc).empty());
    EXPECT_THAT(results, IsEmpty());

    // The failure was not kept as "no default".
    ASSERT_EQ(run(listmenu::kForward, *block), Outcome::Done);
    EXPECT_EQ(workbasketOf(doc), review);
    oim::Reply priority;
    ASSERT_EQ(priority.call(OIMGETWORKBASKETITEMPRIORITY, doc), Code::Ok);
    // The priority comes back in the reply's aux value; 7 proves that the class default was really
    // read the second time.
    EXPECT_EQ(priority.aux(), 7U);
}

} // namespace
} // namespace lumaris::wip::test

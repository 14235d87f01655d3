/*
 * Tests for work in process, run through the item manager's calls: workbaskets, workflows,
 * suspension, checkout and folder contents. Each test starts from a fixture with two workbaskets,
 * a workflow through both, an invoice and a folder, and drives them by call codes and by reading
 * the stored state back. Tables of Step values hold the long sequences of calls, which run in
 * order against the same items. Where locks or crashes matter, a second process joins the office,
 * reports to its parent by lines of text and may be killed in the middle of its work.
 */
#include "outside/item-manager/tests/fixture.h"
#include "platform/kernel/testing.h"
#include "tests/support/eventually.h"

#include <random>

namespace lumaris::test {
namespace {

class WorkTest : public ItemManagerTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first because the items below use its office_. Neither item_ nor
        // folder_ is put into a workbasket or workflow here, and the first table counts on that.
        ItemManagerTest::SetUp();
        first_ = makeWorkbasket("First");
        second_ = makeWorkbasket("Second");
        flow_ = makeWorkflow("Flow", {first_, second_});
        item_ = invoice();
        folder_ = makeFolder(office_.invoice);
    }

    /// All that a work-in-process call could change.
    std::string state() const
    {
        // History enters by its length and folder_ by its count, so an added entry or member
        // changes the text even when the item's own fields stay equal.
        std::ostringstream out;
        for (const ItemId& id : {item_, folder_}) {
            const ItemInfo info = infoOf(id);
            out << info.szHolder << toNumber(info.usWorkflowState) << info.fSuspended << info.usWorkflow
                << info.usPriority << workbasketOf(id).view() << historyOf(id).size();
        }
        out << countOf(first_) << countOf(second_) << countOf(folder_);
        return out.str();
    }

    // Reads the step that follows in the workflow without moving the item. An empty id means that
    // no step is left, and aux must then be 0 instead of 1.
    ItemId next() const
    {
        Reply reply;
        requireOk(reply.call(OIMNEXTWORKBASKETINWORKFLOW, item_));
        EXPECT_EQ(reply.aux(), reply.id().empty() ? 0 : 1);
        return reply.id();
    }

    // Only the year is given. Tests pass 2999 for a wake time that does not come and 2001 for one
    // already past.
    SuspendCriteria until(u16 year) const { return {.idWakeWorkbasket = second_, .wakeTime = {year}}; }

    ItemId first_;
    ItemId second_;
    WorkflowId flow_ = 0;
    ItemId item_;
    ItemId folder_;
};

// One call of a table with the code it must give. The reply belongs to the loop, so that a test
// can also look at what came back with a refusal, such as the Holder.
struct Step {
    int line;
    std::function<Code(Reply&)> call;
    Code expected;
};

// The call is wrapped in a lambda, so it runs when the loop reaches it and not while the table is
// built. It captures by reference, so the locals it names must outlive the table. Taking the
// arguments as __VA_ARGS__ lets a braced SuspendCriteria with commas pass through.
#define STEP(expected, ...)                                                                                  \
    Step                                                                                                     \
    {                                                                                                        \
        __LINE__, [&](Reply& reply) { return reply.call(__VA_ARGS__); }, Code::expected                      \
    }

// The steps form one story and cannot be reordered freely: setting the priority gives
// NotInWorkbasket before item_ is added to first_ and Ok afterwards. The workbasket with room for
// 0 refuses item_ under Confirmed::No but takes it under Confirmed::Yes.
TEST_F(WorkTest, EachCallGivesItsCodeAndAFailureChangesNothing)
{
    const ItemId full = makeWorkbasket("Full", 0);
    const WorkflowId other = makeWorkflow("Other", {second_});
    const ItemId gone = makeFolder(office_.invoice);
    mustCall(OIMDELETEITEM, gone);

    const Step steps[] = {
        STEP(ItemGone, OIMADDWORKBASKETITEM, first_, gone, 0, Confirmed::Yes),
        STEP(UnknownWorkbasket, OIMADDWORKBASKETITEM, folder_, item_, 0, Confirmed::Yes),
        STEP(InvalidRequest, OIMADDWORKBASKETITEM, first_, second_, 0, Confirmed::Yes),
        STEP(NotInWorkbasket, OIMREMOVEWORKBASKETITEM, first_, item_),
        STEP(NotInWorkbasket, OIMGETWORKBASKETITEMPRIORITY, item_),
        STEP(NotInWorkbasket, OIMSETWORKBASKETITEMPRIORITY, item_, 5),
        STEP(NoHistory, OIMLISTHISTORY, item_, 0, nullptr),
        STEP(Ok, OIMADDWORKBASKETITEM, first_, item_, 0, Confirmed::No),
        STEP(AlreadyInWorkbasket, OIMADDWORKBASKETITEM, first_, item_, 0, Confirmed::No),
        STEP(NotInWorkbasket, OIMREMOVEWORKBASKETITEM, second_, item_),
        STEP(WorkbasketFull, OIMADDWORKBASKETITEM, full, item_, 5, Confirmed::No),
        STEP(Ok, OIMSETWORKBASKETITEMPRIORITY, item_, 5),

        STEP(NotInWorkflow, OIMROUTEWIPITEM, item_, second_, Confirmed::Yes, 0),
        STEP(NotInWorkflow, OIMCHANGEWORKFLOW, item_, flow_),
        STEP(NotInWorkflow, OIMCOMPLETEWORKFLOW, item_),
        STEP(NotInWorkflow, OIMREMOVEFROMWORKFLOW, item_),
        STEP(NotInWorkflow, OIMNEXTWORKBASKETINWORKFLOW, item_),
        STEP(UnknownWorkflow, OIMSTARTWORKFLOW, item_, 99),
        STEP(Ok, OIMSTARTWORKFLOW, item_, flow_),
        STEP(AlreadyInWorkflow, OIMSTARTWORKFLOW, item_, other),
        STEP(AlreadyInThatWorkflow, OIMCHANGEWORKFLOW, item_, flow_),
        STEP(Ok, OIMCHANGEWORKFLOW, item_, other),
        STEP(WorkbasketFull, OIMROUTEWIPITEM, item_, full, Confirmed::No, 0),
        STEP(Ok, OIMROUTEWIPITEM, item_, full, Confirmed::Yes, 0),
        STEP(AlreadyInWorkbasket, OIMROUTEWIPITEM, item_, full, Confirmed::No, 0),
        STEP(Ok, OIMCOMPLETEWORKFLOW, item_),
        STEP(Ok, OIMREMOVEWORKBASKETITEM, full, item_),

        STEP(NotSuspended, OIMACTIVATEITEM, item_),
        STEP(NotSuspended, OIMGETSUSPENDCRITERIA, item_),
        STEP(InvalidValue, OIMSUSPENDITEM, item_,
             SuspendCriteria{.idWakeWorkbasket = first_, .wakeTime = {2999, 2, 30}}),
        STEP(Ok, OIMSUSPENDITEM, item_, until(2999)),
        STEP(Ok, OIMACTIVATEITEM, item_),

        STEP(NotCheckedOut, OIMCHECKINITEM, item_),
        STEP(Ok, OIMCHECKOUTITEM, item_),
        STEP(AlreadyCheckedOut, OIMCHECKOUTITEM, item_),
        STEP(Ok, OIMCHECKINITEM, item_),

        STEP(UnknownFolder, OIMADDFOLDERITEM, gone, item_),
        STEP(ItemGone, OIMADDFOLDERITEM, folder_, gone),
        STEP(InvalidRequest, OIMADDFOLDERITEM, folder_, folder_),
        STEP(NotInFolder, OIMREMOVEFOLDERITEM, folder_, item_),
        STEP(Ok, OIMADDFOLDERITEM, folder_, item_),
        STEP(AlreadyInFolder, OIMADDFOLDERITEM, folder_, item_),
        STEP(FolderGone, OIMREMOVEFOLDERITEM, gone, item_),
        STEP(ItemGone, OIMREMOVEFOLDERITEM, folder_, gone),
        STEP(Ok, OIMREMOVEFOLDERITEM, folder_, item_),
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.line);
        const std::string before = state();
        Reply reply;
        EXPECT_EQ(step.call(reply), step.expected);
        // Checks both directions: a refused call must leave the state text as it was, and a call
        // that gives Ok must alter it.
        EXPECT_EQ(state() != before, step.expected == Code::Ok);
    }
    EXPECT_EQ(infoOf(item_).usWorkflowState, WorkflowState::Completed);
    const auto history = historyOf(item_);
    // Eleven steps give Ok up to and including the check-in. The two folder steps after it leave
    // no entry in the item's history, so the check-in stays last. The first entry shows that a
    // priority of 0 was stored as 1.
    ASSERT_EQ(history.size(), 11U);
    EXPECT_THAT(history.front(), ::testing::EndsWith("ADMIN     Added to workbasket First with priority 1"));
    EXPECT_THAT(history.back(), ::testing::EndsWith("Checked in"));
}

// The folder gets a member, a workflow and a workbasket first, so that the removals have something
// to remove. The hold is reported ahead of other objections: starting flow_ again gives ItemHeld
// here, not AlreadyInWorkflow.
TEST_F(WorkTest, WhatAnotherHoldsCannotBeChanged)
{
    const u16 bea = makeUser("BEA");
    mustCall(OIMADDFOLDERITEM, folder_, item_);
    mustCall(OIMSTARTWORKFLOW, folder_, flow_);
    putInWorkbasket(first_, folder_);
    const Step refused[] = {
        STEP(ItemHeld, OIMOPENITEM, folder_, ItemAccess::Update),
        STEP(ItemHeld, OIMCHECKOUTITEM, folder_),
        STEP(ItemHeld, OIMDELETEITEM, folder_),
        STEP(ItemHeld, OIMREMOVEFOLDERITEM, folder_, item_),
        STEP(ItemHeld, OIMADDWORKBASKETITEM, second_, folder_, 0, Confirmed::Yes),
        STEP(ItemHeld, OIMROUTEWIPITEM, folder_, second_, Confirmed::Yes, 0),
        STEP(ItemHeld, OIMREMOVEWORKBASKETITEM, first_, folder_),
        STEP(ItemHeld, OIMSETWORKBASKETITEMPRIORITY, folder_, 5),
        STEP(ItemHeld, OIMSTARTWORKFLOW, folder_, flow_),
        STEP(ItemHeld, OIMCHANGEWORKFLOW, folder_, flow_),
        STEP(ItemHeld, OIMCOMPLETEWORKFLOW, folder_),
        STEP(ItemHeld, OIMREMOVEFROMWORKFLOW, folder_),
        STEP(ItemHeld, OIMSUSPENDITEM, folder_, until(2999)),
        STEP(ItemHeld, OIMACTIVATEITEM, folder_),
    };
    // The open case must run first. Its hold ends with the process, while the checkout of the
    // second round outlasts it and is still there for the check-in after the loop.
    for (const bool isOpen : {true, false}) {
        Process holder = otherProcess("BEA", isOpen ? "open" : "checkout", folder_);
        for (const Step& step : refused) {
            SCOPED_TRACE(step.line);
            Reply reply;
            // The Holder is read from the reply only after a refusal, hence the assertion that
            // stops the test on another code.
            ASSERT_EQ(step.call(reply), step.expected);
            EXPECT_EQ(reply.as<Holder>()->szUserNumber, std::to_string(bea));
            EXPECT_EQ(reply.as<Holder>()->fOpenForUpdate, isOpen);
        }
        Reply reader;
        EXPECT_EQ(reader.call(OIMOPENITEM, folder_, ItemAccess::Read), Code::OpenedWhileHeld);
        // Reading is allowed in spite of the hold, with a code that tells of it. Only a checkout
        // shows in the holder attribute; an item merely open reads as "0".
        EXPECT_EQ(readThrough(reader.aux(), kAttrHolder), isOpen ? "0" : std::to_string(bea));
        // A held folder still accepts new members, although the table above shows that it lets
        // none be removed.
        EXPECT_EQ(callOim(OIMADDFOLDERITEM, folder_, invoice()), Code::Ok);

        // What is open goes with the killed holder, on a database server once it has seen him go.
        holder.kill();
        if (isOpen)
            EXPECT_TRUE(
                eventually([&] { return callOim(OIMSETWORKBASKETITEMPRIORITY, folder_, 5) == Code::Ok; }));
        else
            EXPECT_EQ(callOim(OIMSETWORKBASKETITEMPRIORITY, folder_, 5), Code::ItemHeld);
    }
    // Being an administrator is not enough to check in what BEA checked out; the logon must also
    // carry kLogonMayCheckInAll.
    EXPECT_EQ(callOim(OIMCHECKINITEM, folder_), Code::ItemHeld);
    logOnAs(kAdmin, kLogonShared | kLogonMayCheckInAll);
    EXPECT_EQ(callOim(OIMCHECKINITEM, folder_), Code::Ok);
}

// The other process is refused with 9017 while the second handle is open, even though the first is
// closed and the item has moved meanwhile. It gets 0 once both are closed.
TEST_F(WorkTest, AnItemStaysLockedUntilItsLastHandleCloses)
{
    const ItemHandle first = openItem(item_);
    const ItemHandle second = openItem(item_);
    putInWorkbasket(first_, item_);
    mustCall(OIMCLOSEITEM, first, CloseMode::Discard);
    EXPECT_EQ(Process::helper("tryUpdate", {item_.text()}).readLine(), "9017");
    mustCall(OIMCLOSEITEM, second, CloseMode::Discard);
    EXPECT_EQ(Process::helper("tryUpdate", {item_.text()}).readLine(), "0");
}

// Runs as a process of its own with its own logon, so that its open competes with the handles of
// the parent. The argument is the item's id as text.
HELPER_PROCESS(tryUpdate)
{
    joinOffice(kAdmin);
    tellParent(std::to_string(
        toNumber(callOim(OIMOPENITEM, ItemId::fromText(arguments.at(0)), ItemAccess::Update))));
    return 0;
}

TEST_F(WorkTest, ArrivalsSetTheStepAndThePriority)
{
    putInWorkbasket(second_, item_, -4);
    mustCall(OIMSTARTWORKFLOW, item_, flow_);
    // Starting the workflow does not move the item, nor does it count the workbasket where it
    // already lies: the next step is the first one.
    EXPECT_EQ(workbasketOf(item_), second_);
    EXPECT_EQ(next(), first_);

    // A negative priority does not replace the one the item has: -9 leaves the 4 that came from
    // -4. The positive 6 and 8 below do replace it.
    mustCall(OIMROUTEWIPITEM, item_, first_, Confirmed::No, -9);
    EXPECT_EQ(infoOf(item_).usPriority, 4);
    mustCall(OIMROUTEWIPITEM, item_, office_.inbox, Confirmed::No, 6);
    EXPECT_EQ(next(), second_) << "a detour leaves the step alone";
    putInWorkbasket(second_, item_);
    EXPECT_EQ(infoOf(item_).usPriority, 6);
    EXPECT_TRUE(next().empty());

    // Changing the workflow starts at its beginning, so second_ is next although the item already
    // lies there.
    mustCall(OIMCHANGEWORKFLOW, item_, makeWorkflow("Back", {second_, first_}));
    EXPECT_EQ(next(), second_);
    // This code does not mean that nothing happened. The item stays where it is, but the step
    // moves on from second_ to first_ and the priority becomes 8.
    EXPECT_EQ(callOim(OIMROUTEWIPITEM, item_, second_, Confirmed::No, 8), Code::AlreadyInWorkbasket);
    EXPECT_EQ(next(), first_);
    EXPECT_EQ(infoOf(item_).usPriority, 8);
}

// Both adds use Confirmed::No, so the limit of 1 applies. The same call for folder_ fails while
// item_ is inside and succeeds once it has moved to first_.
TEST_F(WorkTest, AWorkbasketHasRoomAgainWhenAnItemLeaves)
{
    const ItemId small = makeWorkbasket("Small", 1);
    mustCall(OIMADDWORKBASKETITEM, small, item_, 0, Confirmed::No);
    EXPECT_EQ(callOim(OIMADDWORKBASKETITEM, small, folder_, 0, Confirmed::No), Code::WorkbasketFull);
    putInWorkbasket(first_, item_);
    EXPECT_EQ(callOim(OIMADDWORKBASKETITEM, small, folder_, 0, Confirmed::No), Code::Ok);
}

TEST_F(WorkTest, ASuspendedItemWakesWhenItsTimeHasCome)
{
    const ItemId full = makeWorkbasket("Full", 0);
    kernel::testing::setClock({2030, 5, 1, 11, 59, 59});
    mustCall(OIMSUSPENDITEM, item_, until(2001));
    // The second suspension replaces the first, whose wake time has already passed. One second
    // before noon the item is still suspended, and moving it to first_ has not woken it.
    mustCall(OIMSUSPENDITEM, item_, SuspendCriteria{.idWakeWorkbasket = full, .wakeTime = {2030, 5, 1, 12}});
    putInWorkbasket(first_, item_, 3);
    EXPECT_THAT(contentsOf(first_, {.usRange = RangeFilter::Suspended}), ElementsAre(item_));

    // The clock goes on by 1000 milliseconds, from 11:59:59 to 12:00:00. The item wakes in a
    // workbasket with room for 0, so waking is not stopped by the limit, and it keeps priority 3.
    kernel::testing::advanceClock(1000);
    EXPECT_THAT(contentsOf(full, {.usRange = RangeFilter::Active}), ElementsAre(item_));
    EXPECT_EQ(infoOf(item_).usPriority, 3);
    EXPECT_THAT(historyOf(item_).back(), ::testing::StartsWith("2030-05-01 12:00:00"));

    mustCall(OIMSUSPENDITEM, item_, until(2001));
    logOnAs(kAdmin);
    EXPECT_EQ(workbasketOf(item_), second_);
}

TEST_F(WorkTest, ASuspendedFolderWakesWhenItsDocumentsHaveCome)
{
    const ClassId letter = makeClass("Letter");
    SuspendCriteria criteria{SuspendKind::UntilAllDocuments, second_, {2999}, first_, 2,
                             {office_.invoice, letter}};
    mustCall(OIMSUSPENDITEM, folder_, criteria);
    // None of these completes the set: two invoices cover one class only, a folder of class Letter
    // is not a document, and the last document has a class that was not asked for.
    for (const ItemId& notEnough :
         {invoice(), invoice(), makeFolder(letter), makeDocument(office_.pendingClass)})
        mustCall(OIMADDFOLDERITEM, folder_, notEnough);
    Reply reply;
    ASSERT_EQ(reply.call(OIMGETSUSPENDCRITERIA, folder_), Code::Ok);
    // The criteria come back whole, with the invoice class still listed although invoices have
    // arrived.
    EXPECT_EQ(reply.as<SuspendCriteria>()->ausClasses, criteria.ausClasses);
    EXPECT_EQ(reply.as<SuspendCriteria>()->idArrivalWorkbasket, first_);
    EXPECT_EQ(reply.as<SuspendCriteria>()->wakeTime, criteria.wakeTime);
    mustCall(OIMADDFOLDERITEM, folder_, makeDocument(letter));
    // Woken by its documents, the folder goes to the arrival workbasket first_, not to second_,
    // which is for the wake time.
    EXPECT_THAT(contentsOf(first_, {.usRange = RangeFilter::Active}), ElementsAre(folder_));

    criteria.usKind = SuspendKind::UntilAnyDocument;
    mustCall(OIMSUSPENDITEM, folder_, criteria);
    mustCall(OIMADDFOLDERITEM, folder_, makeDocument(letter));
    EXPECT_FALSE(infoOf(folder_).fSuspended);
}

// Workbasket n belongs with folder n + kPlaces in the list of ids, and the items follow from 2 *
// kPlaces on.
constexpr size_t kPlaces = 3;

/// Arguments: workbaskets, as many folders, and the items. Each transaction moves an item to a workbasket
/// and to the folder that goes with it, passing through a state in which it is in neither.
HELPER_PROCESS(shuffleItems)
{
    joinOffice(kAdmin);
    Ids ids(arguments.size());
    std::ranges::transform(arguments, ids.begin(), ItemId::fromText);
    std::mt19937 random{std::random_device{}()};
    for (int round = 1;; ++round) {
        // With 12 ids this picks an index from 6 to 11, so a workbasket or folder is never taken
        // for an item.
        const ItemId item = ids[2 * kPlaces + random() % (ids.size() - 2 * kPlaces)];
        const size_t to = random() % kPlaces;
        // A move that did not succeed is dropped and another is drawn. It also skips the report,
        // so "working" tells the parent that a move has really been made.
        if (!moveToPlace(ids, kPlaces, item, to))
            continue;
        if (round % 10 == 0)
            tellParent("working");
    }
}

TEST_F(WorkTest, EightProcessesNeverSplitOrLoseAnItemThoughTheyAreKilled)
{
    constexpr size_t kItems = 6;
    // Each item starts in first_ and folder_, which are place 0 of both halves, so the pairing
    // holds before the workers begin.
    Ids ids{
        first_, second_, office_.inbox, folder_, makeFolder(office_.invoice), makeFolder(office_.invoice)};
    for (size_t i = 0; i < kItems; ++i) {
        ids.push_back(invoice());
        mustCall(OIMSTARTWORKFLOW, ids.back(), flow_);
        putInWorkbasket(first_, ids.back());
        mustCall(OIMADDFOLDERITEM, folder_, ids.back());
    }
    kernel::Arguments arguments(ids.size());
    std::ranges::transform(ids, arguments.begin(), &ItemId::text);

    std::vector<Process> workers;
    for (int i = 0; i < 8; ++i)
        workers.push_back(Process::helper("shuffleItems", arguments));
    // The workers are killed one by one while the later ones go on moving items, so a kill can
    // fall inside a transaction.
    for (Process& worker : workers) {
        EXPECT_EQ(worker.readLine(), "working");
        worker.kill();
    }

    size_t total = 0;
    for (size_t place = 0; place < kPlaces; ++place) {
        const Ids inWorkbasket = contentsOf(ids[place]);
        // A transaction half applied would show here as an item in a workbasket but not in its
        // folder, or the reverse. The total of 6 catches items lost from both or present twice.
        EXPECT_THAT(contentsOf(ids[kPlaces + place]), ::testing::UnorderedElementsAreArray(inWorkbasket));
        EXPECT_EQ(countOf(ids[place]), inWorkbasket.size());
        total += inWorkbasket.size();
    }
    EXPECT_EQ(total, kItems);
    mustCall(OIMLOGOFF);
    // The database must still be fit to reorganize after eight killed processes.
    EXPECT_EQ(callOim(OIMREORGANIZEDB, kDefaultDatabase), Code::Ok);
}

} // namespace
} // namespace lumaris::test

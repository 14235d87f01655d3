#include "desktop/common/error_box.h"
#include "desktop/common/window_tools.h"
#include "desktop/wip/dialogs.h"
#include "desktop/wip/process_window.h"
#include "desktop/wip/tests/list_stand_in.h"
#include "desktop/wip/tests/wip_fixture.h"
#include "outside/desktop-common/window_calls.h"
#include "platform/kernel/testing.h"
#include "tests/support/eventually.h"

#include <set>

#include <gmock/gmock.h>

namespace lumaris::wip::test {
namespace {

using testing::Each;
using testing::Field;
using testing::HasSubstr;
using testing::SizeIs;

class ProcessWindow : public WipOffice {
protected:
    void SetUp() override
    {
        WipOffice::SetUp();
        // The list is made on the ui thread, so its windows belong to that thread. The base must
        // be set up first because the list needs office.admin.
        ui = std::make_unique<win::Driver::Thread>([this] { makeStandInList(list, office.admin); });
        ASSERT_TRUE(list.process);
    }

    void TearDown() override
    {
        // The thread with the windows ends before the base takes down the office those windows
        // work with.
        ui.reset();
        WipOffice::TearDown();
    }

    std::vector<bool> enabled(std::initializer_list<u16> ids)
    {
        // Menu states are worked out when the menu is about to open, so reading them without this
        // would give those of an earlier selection.
        list.initMenu();
        std::vector<bool> states;
        for (const u16 id : ids)
            states.push_back(list.frame.menu().isItemEnabled(id));
        return states;
    }

    // Unchanged is the state of a window with no command in progress; during one, queryState gives
    // something else, such as Busy.
    bool idle() const { return queryState(list.process) == WindowState::Unchanged; }

    /// Forwards that many new documents to a roomy workbasket, through the dialog, and gives them.
    std::vector<ItemId> startBulkForward(int count)
    {
        // The limit of 5000 is far above the counts used by the tests, so no question about a full
        // workbasket interrupts the run.
        bulk = makeWorkbasket("Bulk", 5000);
        std::vector<ItemId> docs;
        for (int i = 0; i < count; ++i)
            docs.push_back(document());
        // No workbasket is named, so the list hears Changed and not Left for these items.
        list.select(docs);
        EXPECT_TRUE(driver.chooseMenuItem(list.frame, listmenu::kForward));
        const win::Dialog dialog = driver.waitForDialog(kForwardDialog);
        driver.type("Bulk");
        // Posted, as a click would wait for the worker too.
        dialog.post(win::msg::kCommand, kForwardOk);
        // The forward may not have begun yet at this point. A caller that needs it running has to
        // wait until the window is no longer idle.
        return docs;
    }

    /// Selects a document in the intake and opens the forward dialog for it.
    win::Dialog forwardFromIntake(const ItemId& doc)
    {
        putInWorkbasket(intake, doc);
        list.select({doc}, intake);
        EXPECT_TRUE(driver.chooseMenuItem(list.frame, listmenu::kForward));
        return driver.waitForDialog(kForwardDialog);
    }

    win::Driver driver;
    StandInList list;
    // Declared after the list because members are destroyed in reverse order, and the thread works
    // on that list.
    std::unique_ptr<win::Driver::Thread> ui;
    ItemId bulk;
};

// Compares the menu with the state of the selected item. A single item is judged by its own state,
// while with several everything is offered.
TEST_F(ProcessWindow, TheMenuOffersWhatTheSelectionAllows)
{
    const ItemId waiting = document();
    const ItemId flowing = document();
    const ItemId held = document();
    const ItemId loose = document();
    putInWorkbasket(intake, waiting);
    auto block = select({flowing});
    block->usWorkflow = flow;
    // The start also puts the item in intake, so it is both in a workflow and in a workbasket.
    ASSERT_EQ(run(listmenu::kStartWorkflow, *block), Outcome::Done);
    const u16 clerk = makeUser("CLERK");
    logOnAs("CLERK");
    ASSERT_EQ(run(listmenu::kCheckOut, *select({held}, {}, clerk)), Outcome::Done);
    // Back to the admin, for whom the item CLERK checked out is held by another.
    logOnAs(kAdmin);

    namespace m = listmenu;
    // The order here is the order of the states in each case below: the third value, for instance,
    // belongs to kActivate and the ninth to kCheckIn.
    const std::initializer_list<u16> ids = {
        m::kForward,       m::kPend,           m::kActivate,         m::kSetPriority,
        m::kStartWorkflow, m::kChangeWorkflow, m::kCompleteWorkflow, m::kRemoveFromWorkflow,
        m::kCheckIn,       m::kCheckOut,       m::kActivityLog};
    struct Case {
        const char* name;
        std::vector<ItemId> selection;
        std::vector<bool> states;
    };
    const Case cases[] = {
        {"in a workbasket",
         {waiting},
         {true, true, false, true, true, false, false, false, false, true, true}},
        {"in a workflow", {flowing}, {true, true, false, true, false, true, true, true, false, true, true}},
        {"in nothing", {loose}, {true, true, false, false, true, false, false, false, false, true, true}},
        // The admin may check in what another holds, and do nothing else with it.
        {"held by another",
         {held},
         {false, false, false, false, false, false, false, false, true, false, true}},
        {"several", {waiting, loose}, {true, true, true, true, true, true, true, true, true, true, true}},
        {"none", {}, std::vector<bool>(11, false)},
    };
    for (const Case& c : cases) {
        list.select(c.selection);
        EXPECT_EQ(enabled(ids), c.states) << c.name;
    }
}

TEST_F(ProcessWindow, AForwardChosenInItsDialogMovesTheItemAndTellsTheList)
{
    const ItemId doc = document();
    putInWorkbasket(intake, doc, 12);
    list.select({doc}, intake);

    ASSERT_TRUE(driver.chooseMenuItem(list.frame, listmenu::kForward));
    const win::Dialog dialog = driver.waitForDialog(kForwardDialog);
    ASSERT_TRUE(dialog);
    // The dialog proposes the priority the item already has. It is left alone here, so 12 must
    // also be the priority after the move.
    EXPECT_EQ(dialog.child(kForwardPriority).text(), "12");
    EXPECT_FALSE(dialog.child(kForwardActivate).isEnabled());
    // The name is typed in capitals and still finds the workbasket; upper and lower case make no
    // difference.
    driver.type("REVIEW");
    picture(driver, dialog, "forward");
    // Its help is the panel on moving items, not the general one.
    driver.press(win::Key::F1);
    // The help window appears in its own time, so the search is repeated, and the text is read
    // only once the window is there.
    EXPECT_TRUE(driver.waitUntil([&] {
        const win::Window text = driver.find(win::MultiLineField::kClass);
        return text.alive() && text.text().starts_with("Forward sends");
    }));
    driver.click(dialog.child(kForwardOk));

    ASSERT_TRUE(driver.waitUntil([&] { return !list.results().empty(); }));
    EXPECT_EQ(list.results(), (std::vector<ItemResultEntry>{{ItemResult::Left, doc}}));
    EXPECT_EQ(workbasketOf(doc), review);
    EXPECT_EQ(infoOf(doc).usPriority, 12);
    // The result can reach the list before the window has finished its command, so the end is
    // waited for separately.
    EXPECT_TRUE(driver.waitUntil([&] { return idle(); }));
}

// The dialog belongs to the list, so it stays when the list destroys the window meanwhile; its OK then
// finds no window to do the forward for.
TEST_F(ProcessWindow, AForwardWhoseWindowWentDuringItsDialogIsNotDone)
{
    const ItemId doc = document();
    const win::Dialog dialog = forwardFromIntake(doc);
    ASSERT_TRUE(dialog);
    // Runs on the ui thread, which owns the window.
    ui->run([this] { list.process.destroy(); });
    EXPECT_FALSE(list.process.alive());
    driver.type("REVIEW");
    driver.click(dialog.child(kForwardOk));
    // No result is expected that could be waited for, so the test waits until the messages have
    // been dealt with and then looks at the item.
    ASSERT_TRUE(driver.waitForIdle());
    EXPECT_EQ(workbasketOf(doc), intake);
    EXPECT_TRUE(list.results().empty());
}

TEST_F(ProcessWindow, AForwardIntoAFullWorkbasketAsksAndTheItemIsInOneWorkbasket)
{
    // The limit is 1 and the next line uses it up, so each further item raises the question.
    const ItemId full = makeWorkbasket("Full", 1);
    putInWorkbasket(full, document());
    for (const win::BoxAnswer answer : {win::BoxAnswer::No, win::BoxAnswer::Yes}) {
        const ItemId doc = document();
        putInWorkbasket(intake, doc);
        list.select({doc}, intake);
        ASSERT_TRUE(driver.chooseMenuItem(list.frame, listmenu::kForward));
        const win::Dialog dialog = driver.waitForDialog(kForwardDialog);
        driver.type("Full");
        driver.click(dialog.child(kForwardOk));

        const auto box = driver.waitForBox();
        ASSERT_TRUE(box);
        EXPECT_THAT(box->text, HasSubstr("Full"));
        driver.answerBox(answer);
        ASSERT_TRUE(driver.waitUntil([&] { return idle(); }));
        // No leaves the item in intake, Yes moves it.
        EXPECT_EQ(workbasketOf(doc), answer == win::BoxAnswer::Yes ? full : intake);
        // The sum shows that no item is lost or doubled. After No there is one item in each
        // workbasket, 2 in all. The item from that round stays in intake, so after Yes it is 1 in
        // intake and 2 in the full one, 3 in all.
        EXPECT_EQ(contentsOf(intake).size() + contentsOf(full).size(),
                  answer == win::BoxAnswer::Yes ? 3U : 2U);
    }
}

TEST_F(ProcessWindow, AThousandItemsGoInOneCommandWhileTheWindowAnswers)
{
    const std::vector<ItemId> docs = startBulkForward(1000);

    // The list's thread goes on answering while the worker runs.
    bool answeredBusy = false;
    ASSERT_TRUE(driver.waitUntil([&] {
        // Asked at every poll until Busy has been seen once. An answer while the worker runs shows
        // that the window's thread is not held up by it.
        answeredBusy = answeredBusy || queryState(list.process) == WindowState::Busy;
        return list.results().size() == docs.size();
    }));
    EXPECT_TRUE(answeredBusy);
    // Each of the thousand items must have been reported as Changed; one failure or departure
    // among them would show here.
    EXPECT_THAT(list.results(), Each(Field(&ItemResultEntry::code, ItemResult::Changed)));
    EXPECT_THAT(contentsOf(bulk), SizeIs(docs.size()));
    EXPECT_TRUE(driver.waitUntil([&] { return idle(); }));
}

// A close during a command does not cut an item in half: the worker stops between items, and the
// list hears of exactly those that were moved.
TEST_F(ProcessWindow, ACloseStopsTheWorkerAndWaitsForItsEnd)
{
    const std::vector<ItemId> docs = startBulkForward(600);
    // The close must meet a running worker, or there would be nothing to stop.
    ASSERT_TRUE(driver.waitUntil([&] { return !idle(); }));

    EXPECT_TRUE(sendClose(list.process, CloseKind::Destroy));
    // Checked without waiting, because sendClose returns only when the worker has ended.
    EXPECT_TRUE(idle());
    const size_t moved = contentsOf(bulk).size();
    // Fewer than all proves that the close stopped the run. The count of 600 gives the close time
    // to arrive before the last item.
    EXPECT_LT(moved, docs.size());
    // What was done is reported, and nothing more happens afterwards.
    EXPECT_TRUE(driver.waitUntil([&] { return list.results().size() == moved; }));
    EXPECT_EQ(contentsOf(bulk).size(), moved);
}

TEST_F(ProcessWindow, ACommandThatComesWhileAnotherRunsLeavesItsSelectionAlone)
{
    const std::vector<ItemId> docs = startBulkForward(600);
    ASSERT_TRUE(driver.waitUntil([&] { return !idle(); }));

    // An owner that ignores the grey menu: neither command may touch the running forward's choices.
    list.process.post(listmenu::kForward);
    list.process.post(listmenu::kActivityLog);
    ASSERT_TRUE(driver.waitUntil([&] { return list.results().size() == docs.size(); }));
    ASSERT_TRUE(driver.waitUntil([&] { return idle(); }));
    ASSERT_TRUE(driver.waitForIdle());
    // The finding is kept and a dialog that did open is closed first, so that a failure here does
    // not leave it standing during the teardown.
    const bool dialogOpened = static_cast<bool>(driver.find(kForwardDialog));
    if (dialogOpened)
        driver.press(win::Key::Escape);
    EXPECT_FALSE(dialogOpened);
    EXPECT_FALSE(driver.find(kActivityLogClass));
    // All items are in the workbasket first chosen, so the second forward changed neither the
    // target nor the selection.
    EXPECT_THAT(contentsOf(bulk), SizeIs(docs.size()));
}

// The code that opens a dialog tells OK from cancel by the id it ends with. Escape and closing the
// dialog must therefore both give the dialog's own cancel id.
TEST_F(ProcessWindow, EveryDialogEndsWithItsCancelIdOnEscapeAndOnClose)
{
    const ItemId doc = document();
    putInWorkbasket(intake, doc);
    const auto block = select({doc}, intake);
    // These dialogs are opened without the menu, so the block's owner and window are filled in by
    // hand.
    block->owner = list.client;
    block->window = list.process;

    struct Case {
        win::ResourceId id;
        win::WindowProc procedure;
        int cancel;
    };
    // Removing from a workflow and completing one share a procedure but have different cancel ids,
    // so both are listed.
    const Case cases[] = {
        {kForwardDialog, WIPFORWARDDLGPROC, kForwardCancel},
        {kPriorityDialog, WIPSETPRIORITYDLGPROC, kPriorityCancel},
        {kRemoveBasketDialog, WIPREMOVEBSKTDLGPROC, kRemoveBasketCancel},
        {kRemoveFlowDialog, WIPREMOVEFLOWDLGPROC, kRemoveFlowCancel},
        {kCompleteDialog, WIPREMOVEFLOWDLGPROC, kCompleteCancel},
        {kPendDocDialog, WIPPENDDOCDLGPROC, kPendDocCancel},
        {kPendFolderDialog, WIPPENDFLDDLGPROC, kPendFolderCancel},
        {kStartDialog, WIPSTARTFLOWDLGPROC, kStartCancel},
        {kChangeDialog, WIPCHANGEFLOWDLGPROC, kChangeCancel},
    };
    for (const Case& c : cases)
        for (const bool byEscape : {true, false}) {
            // -100 is none of the cancel ids and means that the dialog is still open. The value is
            // atomic because the ui thread writes it while this thread reads it.
            std::atomic<int> ended = -100;
            ui->run([&] { ended = runDesktopDialog(c.id, c.procedure, list.client, block.get()); });
            const win::Dialog dialog = driver.waitForDialog(c.id);
            ASSERT_TRUE(dialog) << c.id;
            // One picture for each dialog is enough, so only the first of the two rounds takes it.
            if (byEscape)
                picture(driver, dialog, "dialog-" + std::to_string(c.id));
            if (byEscape)
                driver.press(win::Key::Escape);
            else
                driver.close(dialog);
            // The lambda on the ui thread refers to ended and c, so this round must not finish
            // before the dialog has.
            ASSERT_TRUE(driver.waitUntil([&] { return ended != -100; }));
            EXPECT_EQ(ended, c.cancel) << c.id << (byEscape ? " by Escape" : " by close");
        }
}

// Asking again for an item's log brings back the window that is already open. Logs for other items
// get windows of their own, each at a different place.
TEST_F(ProcessWindow, AnActivityLogShowsTheStepsAndIsReused)
{
    const ItemId doc = document();
    putInWorkbasket(intake, doc);
    auto block = select({doc}, intake);
    block->idTarget = review;
    block->sPriority = -1;
    // Gives the item a step beyond its creation, so the log has something to show.
    ASSERT_EQ(run(listmenu::kForward, *block), Outcome::Done);

    list.select({doc}, review);
    ASSERT_TRUE(driver.chooseMenuItem(list.frame, listmenu::kActivityLog));
    ASSERT_TRUE(driver.waitUntil([&] { return driver.find(kActivityLogClass) && idle(); }));
    const win::Window log = driver.find(kActivityLogClass);
    const std::string text = log.child(kLogText).text();
    EXPECT_THAT(text, HasSubstr("\n"));
    // Each step is one line closed by a newline, so the newlines must match the number of history
    // entries.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), static_cast<long>(historyOf(doc).size()));
    picture(driver, win::Frame::around(log), "activity-log");

    ASSERT_TRUE(driver.chooseMenuItem(list.frame, listmenu::kActivityLog));
    ASSERT_TRUE(driver.waitUntil([&] { return idle(); }));
    EXPECT_EQ(framesWithClient(kActivityLogClass, list.client).size(), 1U);

    // Logs of several items stand in a cascade.
    list.select({document(), document(), document()}, review);
    ASSERT_TRUE(driver.chooseMenuItem(list.frame, listmenu::kActivityLog));
    ASSERT_TRUE(driver.waitUntil([&] { return idle(); }));
    const auto logs = framesWithClient(kActivityLogClass, list.client);
    // Three new logs and the one from before make four.
    ASSERT_EQ(logs.size(), 4U);
    std::set<std::pair<int, int>> corners;
    for (const win::Frame& frame : logs)
        corners.insert({frame.rect().x, frame.rect().y});
    // Four different corners mean that no log covers another completely.
    EXPECT_EQ(corners.size(), 4U);

    // The place of the focused log is kept under the kind of what the list shows.
    logs.front().client().child(kLogText).setFocus();
    // Sent and not posted, so the placement has been saved by the time it is queried below.
    list.process.send(win::msg::kCommand, listmenu::kSaveLogPlacement);
    win::Placement saved;
    ASSERT_TRUE(LibQueryPlacement(office.admin, "WORKBASKET", "ACTLOG", saved, nullptr));
    EXPECT_EQ(saved.rect, logs.front().rect());
}

// If the selection cannot be examined, the user is told why and the commands stay disabled.
TEST_F(ProcessWindow, TroubleWithTheSelectionIsShownToTheUser)
{
    const ItemId doc = document();
    list.select({doc});
    list.selectionCode = 5;
    list.initMenu();
    auto box = driver.waitForBox();
    ASSERT_TRUE(box);
    EXPECT_THAT(box->text, HasSubstr(messageText(kMenuStatesFailed)));
    driver.answerBox(win::BoxAnswer::Ok);
    EXPECT_FALSE(list.frame.menu().isItemEnabled(listmenu::kForward));

    // A single item that has vanished is reported, and the list hears that it has gone.
    list.selectionCode = 0;
    // Deleted behind the list's back: the list still has the item selected when the menu opens.
    mustCall(OIMDELETEITEM, doc);
    list.initMenu();
    box = driver.waitForBox();
    ASSERT_TRUE(box);
    EXPECT_THAT(box->text, HasSubstr("no longer exists"));
    driver.answerBox(win::BoxAnswer::Ok);
    ASSERT_TRUE(driver.waitUntil([&] { return !list.results().empty(); }));
    EXPECT_EQ(list.results(), (std::vector<ItemResultEntry>{{ItemResult::Left, doc}}));
    // With its only item gone, the selection leaves nothing to check out.
    EXPECT_FALSE(list.frame.menu().isItemEnabled(listmenu::kCheckOut));
}

} // namespace
} // namespace lumaris::wip::test

namespace lumaris::wip::test {
namespace {

// An item in the last workbasket of its workflow has no next step. Forward then opens the dialog
// for completing the workflow, and its OK completes it.
TEST_F(ProcessWindow, AForwardAtTheLastStepOffersToCompleteTheWorkflowInstead)
{
    const ItemId doc = document();
    auto block = select({doc});
    block->usWorkflow = flow;
    ASSERT_EQ(run(listmenu::kStartWorkflow, *block), Outcome::Done);
    for (const ItemId& next : {review, archive}) {
        // Asks where the item is now, so the selection is right in both rounds: intake first, then
        // review.
        block = select({doc}, workbasketOf(doc));
        block->idTarget = next;
        block->sPriority = -1;
        ASSERT_EQ(run(listmenu::kForward, *block), Outcome::Done);
    }

    list.select({doc}, archive);
    ASSERT_TRUE(driver.chooseMenuItem(list.frame, listmenu::kForward));
    const win::Dialog complete = driver.waitForDialog(kCompleteDialog);
    ASSERT_TRUE(complete);
    EXPECT_EQ(complete.child(kCompleteText).text(), messageText(kCompleteOne));
    picture(driver, complete, "complete-from-forward");
    driver.click(complete.child(kCompleteOk));

    ASSERT_TRUE(driver.waitUntil([&] { return !list.results().empty() && idle(); }));
    // The completion took the place of the forward; the forward dialog must not follow it.
    EXPECT_FALSE(driver.find(kForwardDialog));
    EXPECT_EQ(infoOf(doc).usWorkflowState, oim::WorkflowState::Completed);
    // No option is set by the test, yet the item has left archive: completing through this dialog
    // takes it out of the workbasket too.
    EXPECT_TRUE(workbasketOf(doc).empty());
    EXPECT_EQ(list.results(), (std::vector<ItemResultEntry>{{ItemResult::Left, doc}}));
}

TEST_F(ProcessWindow, TheForwardDialogRefusesWhatItCannotUse)
{
    const ItemId doc = document();
    const win::Dialog dialog = forwardFromIntake(doc);

    struct Case {
        const char* workbasket;
        const char* priority;
        StringId message;
    };
    // Each case has one bad field and one good one, so the message can only be about the bad one.
    // A priority of 0, one of 1000 and a text that is no number get the same message.
    for (const Case& c : {Case{"Nowhere", "5", kNoWorkbasket}, Case{"review", "0", kPriorityRange},
                          Case{"review", "1000", kPriorityRange}, Case{"review", "x", kPriorityRange}}) {
        dialog.child(kForwardWorkbasket).setText(c.workbasket);
        dialog.child(kForwardPriority).setText(c.priority);
        // Posted because the message box keeps the OK from returning until it is answered, and
        // this same thread has to answer it.
        dialog.post(win::msg::kCommand, kForwardOk);
        const auto box = driver.waitForBox();
        ASSERT_TRUE(box) << c.workbasket << " " << c.priority;
        EXPECT_EQ(box->text, messageText(c.message));
        driver.answerBox(win::BoxAnswer::Ok);
        // After the message the dialog is still open, so the next case can go on with it and the
        // user could correct the field.
        EXPECT_TRUE(dialog.isShowing());
    }
    driver.press(win::Key::Escape);
    EXPECT_TRUE(driver.waitUntil([&] { return idle() && !driver.find(kForwardDialog); }));
    EXPECT_EQ(workbasketOf(doc), intake);
}

// Pending a folder that is already pended starts from the stored criteria. OK without any change
// must store the same ones again, which tests both reading them into the fields and reading them
// back.
TEST_F(ProcessWindow, APendedFolderOpensWithItsCriteriaAndKeepsThemOnOk)
{
    const oim::ClassId memo = makeClass("Memo", {makeAttribute("Subject")});
    const ItemId folder = makeFolder(office.invoice, {{office.number, "F7"}});
    putInWorkbasket(intake, folder);
    auto block = select({folder}, intake);
    // Kept as a constant of its own, so the stored wake time can be compared with it at the end.
    const oim::SuspendCriteria criteria{.usKind = oim::SuspendKind::UntilAnyDocument,
                                        .idWakeWorkbasket = review,
                                        .wakeTime = {.year = 2099, .month = 7, .day = 1, .hour = 14},
                                        .idArrivalWorkbasket = archive,
                                        .usClassCount = 2,
                                        .ausClasses = {office.invoice, memo}};
    block->criteria = criteria;
    ASSERT_EQ(run(listmenu::kPend, *block), Outcome::Done);

    list.select({folder}, intake);
    ASSERT_TRUE(driver.chooseMenuItem(list.frame, listmenu::kPend));
    const win::Dialog dialog = driver.waitForDialog(kPendFolderDialog);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog.child(kPendFolderDate).text(), "07-01-2099");
    EXPECT_TRUE(win::Button{dialog.child(kPendFolderWait)}.isChecked());
    EXPECT_TRUE(win::Button{dialog.child(kPendFolderAny)}.isChecked());
    EXPECT_EQ(dialog.child(kPendFolderArrival).text(), "Archive");
    const win::ListBox classes{dialog.child(kPendFolderClasses)};
    int selected = 0;
    // selected(row) gives the next selected row after that one, so the loop counts both classes
    // and ends at kNone.
    for (int row = classes.selected(); row != win::ItemList::kNone; row = classes.selected(row))
        ++selected;
    EXPECT_EQ(selected, 2);
    picture(driver, dialog, "pend-folder");

    driver.click(dialog.child(kPendFolderOk));
    ASSERT_TRUE(driver.waitUntil([&] { return !list.results().empty() && idle(); }));
    oim::Reply stored;
    // Read from the store and not from the block, to see what was really kept.
    ASSERT_EQ(stored.call(OIMGETSUSPENDCRITERIA, folder), Code::Ok);
    const auto* again = stored.as<oim::SuspendCriteria>();
    EXPECT_EQ(again->usKind, oim::SuspendKind::UntilAnyDocument);
    EXPECT_EQ(again->usClassCount, 2);
    EXPECT_EQ(again->idArrivalWorkbasket, archive);
    // The time has been through the dialog's text fields, so this also shows that 14:00 survives
    // being written out and parsed.
    EXPECT_EQ(again->wakeTime, criteria.wakeTime);
}

// If the stored criteria cannot be read, the dialog still opens and starts with its own choice,
// waiting for all classes.
TEST_F(ProcessWindow, APendedFolderWhoseCriteriaCannotBeReadOffersWaitingForEveryClass)
{
    const ItemId folder = makeFolder(office.invoice, {{office.number, "F8"}});
    putInWorkbasket(intake, folder);
    auto block = select({folder}, intake);
    // Stored with UntilAnyDocument on purpose: if the dialog then shows All, it cannot have come
    // from the stored criteria.
    block->criteria = oim::SuspendCriteria{.usKind = oim::SuspendKind::UntilAnyDocument,
                                           .idWakeWorkbasket = review,
                                           .wakeTime = {.year = 2099, .month = 7, .day = 1},
                                           .idArrivalWorkbasket = archive,
                                           .usClassCount = 1,
                                           .ausClasses = {office.invoice}};
    ASSERT_EQ(run(listmenu::kPend, *block), Outcome::Done);

    kernel::testing::injectFault({.site = kernel::testing::FaultSite::Query,
                                  .pathPart = "SELECT kind, wake_time, wake_workbasket, arrival_workbasket"});
    // The fault is armed after the pend and before the dialog opens, so it meets the query that
    // reads the criteria for the fields.
    list.select({folder}, intake);
    ASSERT_TRUE(driver.chooseMenuItem(list.frame, listmenu::kPend));
    const win::Dialog dialog = driver.waitForDialog(kPendFolderDialog);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(kernel::testing::faultHappened());
    // Cleared as soon as the dialog is up, so the rest of the test reads normally.
    kernel::testing::clearFault();
    EXPECT_TRUE(win::Button{dialog.child(kPendFolderAll)}.isChecked());
    EXPECT_FALSE(win::Button{dialog.child(kPendFolderAny)}.isChecked());
    driver.press(win::Key::Escape);
    EXPECT_TRUE(driver.waitUntil([&] { return idle() && !driver.find(kPendFolderDialog); }));
}

} // namespace
} // namespace lumaris::wip::test

namespace lumaris::wip::test {
namespace {

TEST_F(ProcessWindow, TheWorkflowDialogsProposeAndCheckTheWorkflow)
{
    // Names the workflow that the start dialog proposes for items of this class; "Approval" below
    // is its name.
    setProfileValue(profile::classSection(office.invoice), profile::Name::Workflow, flow);
    const ItemId doc = document();
    list.select({doc});
    ASSERT_TRUE(driver.chooseMenuItem(list.frame, listmenu::kStartWorkflow));
    const win::Dialog start = driver.waitForDialog(kStartDialog);
    ASSERT_TRUE(start);
    EXPECT_EQ(start.child(kStartList).text(), "Approval");
    picture(driver, start, "start-workflow");
    driver.click(start.child(kStartOk));
    ASSERT_TRUE(driver.waitUntil([&] { return !list.results().empty() && idle(); }));
    // OK was clicked without typing, so the proposed workflow is the one that started, and intake
    // is its first workbasket.
    EXPECT_EQ(workbasketOf(doc), intake);

    // An item in no workflow cannot have its workflow changed; the dialog says so and stays.
    const auto block = select({document()});
    // The dialog is run directly because the menu does not offer a change of workflow for an item
    // that is in none.
    block->owner = list.client;
    block->window = list.process;
    std::atomic<int> ended = -100;
    ui->run([&] { ended = runDesktopDialog(kChangeDialog, WIPCHANGEFLOWDLGPROC, list.client, block.get()); });
    const win::Dialog change = driver.waitForDialog(kChangeDialog);
    ASSERT_TRUE(change);
    driver.type("APPROVAL");
    // Posted for the same reason as in the forward dialog: the message box has to be answered from
    // this thread.
    change.post(win::msg::kCommand, kChangeOk);
    const auto box = driver.waitForBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text, messageText(kNoWorkflow));
    driver.answerBox(win::BoxAnswer::Ok);
    EXPECT_TRUE(change.isShowing());
    // The name typed in capitals was found and its id put in the block, so the refusal is about
    // the item and not about the name.
    EXPECT_EQ(block->usWorkflow, flow);
    driver.press(win::Key::Escape);
    ASSERT_TRUE(driver.waitUntil([&] { return ended != -100; }));
    EXPECT_EQ(ended, kChangeCancel);
}

// The list may be closed while the change dialog is up, which drops the selection; its OK then has no item
// to look at and ends as a cancel.
TEST_F(ProcessWindow, AWorkflowChangeWhoseListWasClosedDuringItsDialogEndsAsACancel)
{
    const ItemId doc = document();
    list.select({doc});
    ASSERT_TRUE(driver.chooseMenuItem(list.frame, listmenu::kStartWorkflow));
    const win::Dialog start = driver.waitForDialog(kStartDialog);
    ASSERT_TRUE(start);
    driver.type("Approval");
    driver.click(start.child(kStartOk));
    ASSERT_TRUE(driver.waitUntil([&] { return !list.results().empty() && idle(); }));

    // The start has put the item in intake, so the list now shows it there.
    list.select({doc}, intake);
    ASSERT_TRUE(driver.chooseMenuItem(list.frame, listmenu::kChangeWorkflow));
    const win::Dialog change = driver.waitForDialog(kChangeDialog);
    ASSERT_TRUE(change);
    // This kind of close drops the selection but leaves the window alive, so idle() can still ask
    // it for its state at the end.
    EXPECT_TRUE(sendClose(list.process, CloseKind::Empty));
    driver.type("Approval");
    driver.click(change.child(kChangeOk));
    ASSERT_TRUE(driver.waitForIdle());
    EXPECT_FALSE(change.isShowing());
    // Ending as a cancel means ending quietly: no message, no command and no result for the list.
    EXPECT_FALSE(driver.openBox());
    EXPECT_TRUE(idle());
    EXPECT_TRUE(list.results().empty());
}

} // namespace
} // namespace lumaris::wip::test

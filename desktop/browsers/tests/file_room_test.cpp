/*
 * Runs the file room as a user would, on a test desktop: it is started through STARTFILEROOM,
 * given commands and clicks, and then judged by its windows, its forms' blocks and the items
 * stored. Three threads take part: the test's own, the ui thread that owns the panel, and the one
 * the file room runs on. State that belongs to the file room is therefore mostly read through
 * client.call. Posted commands return before they are carried out, so checks wait with waitUntil
 * or waitForIdle. The fixture's start() and close() bracket each run, and TearDown closes whatever
 * a test leaves open.
 */
#include "desktop/browsers/file_room_ids.h"
#include "desktop/browsers/file_room_state.h"
#include "desktop/browsers/query_block.h"
#include "desktop/common/window_tools.h"
#include "outside/desktop-common/text.h"
#include "outside/item-manager/criteria.h"
#include "outside/item-manager/item_manager.h"
#include "outside/list-window/list_object.h"
#include "outside/list-window/list_owner.h"
#include "platform/kernel/module.h"
#include "platform/kernel/testing.h"
#include "platform/window/driver.h"
#include "platform/window/frame.h"
#include "tests/support/desktop_machine.h"
#include "tests/support/write_lock.h"

#include <atomic>

namespace lumaris {
namespace {

// Raised on the ui thread by panelProc and read on the test's thread, hence atomic. SetUp resets
// it, as it outlives the single test.
std::atomic<int> readyCount = 0;

// Stands in for the window that starts the file room; it merely counts the ready messages that
// start() waits for.
win::Answer panelProc(const win::Message& message)
{
    if (message.id == fileroom::kReady) {
        ++readyCount;
        return 0;
    }
    return win::defaultProc(message);
}

class FileRoom : public test::DesktopMachine {
protected:
    void SetUp() override
    {
        DesktopMachine::SetUp();
        readyCount = 0;
        // A window belongs to the thread that creates it. Creating the panel on the ui thread lets
        // its messages be handled there while the test's thread is blocked in a wait.
        ui.run([this] {
            win::registerClass("Panel", {panelProc});
            panel = win::createWindow({.className = "Panel"});
        });
    }

    void TearDown() override
    {
        // The fault goes first, so that one left by a test that broke off cannot disturb close().
        // The base class comes last, because the file room must have ended before the machine
        // under it is taken down.
        kernel::testing::clearFault();
        close();
        DesktopMachine::TearDown();
    }

    // Starts the file room and returns its frame once a form is ready. The first call returns
    // before the start is complete, so a second call, answered with AlreadyRunning, is used to
    // fetch the frame.
    win::Window start()
    {
        // Compared with the earlier count and not with 1, as a test may start twice: the second
        // start then waits for the count to go from 1 to 2.
        const int before = readyCount;
        EXPECT_EQ(STARTFILEROOM(panel, office.admin, nullptr, nullptr), FileRoomStart::Started);
        EXPECT_TRUE(driver.waitUntil([&] { return readyCount > before; }));
        win::Window frame;
        EXPECT_EQ(STARTFILEROOM(panel, office.admin, &frame, nullptr), FileRoomStart::AlreadyRunning);
        EXPECT_TRUE(driver.waitUntil([&] { return !forms(frame).empty(); }));
        driver.waitForIdle();
        return frame;
    }

    /// Whether a user search runs, as the file room's own thread sees it.
    static bool searchRuns(win::Window client)
    {
        bool runs = false;
        // The call returns after the lambda has run on the client's thread, so the captured local
        // is still valid and already set.
        client.call([&] { runs = fileroom::state().searching; });
        return runs;
    }

    static bool running()
    {
        fileroom::State& room = fileroom::state();
        // The flag is shared between threads, so it is read under the lock that guards the start.
        const std::scoped_lock hold{room.startLock};
        return room.running;
    }

    /// Closes the file room that runs, if one does, and waits until its thread has ended.
    void close()
    {
        if (!running())
            return;
        win::Window frame;
        // A file room that is still starting may have no frame to give yet, so the question is
        // repeated until both the answer and the frame are there.
        ASSERT_TRUE(driver.waitUntil([&] {
            return STARTFILEROOM(panel, office.admin, &frame, nullptr) == FileRoomStart::AlreadyRunning &&
                   frame;
        }));
        // An answer of 1 means that the file room agreed to close. Its thread ends later, which is
        // what the next wait is for.
        EXPECT_EQ(win::Frame{frame}.client().send(fileroom::kCloseIfIdle), 1);
        EXPECT_TRUE(driver.waitUntil([] { return !running(); }));
    }

    /// The file room's thread owns the forms' blocks, so they are read there.
    static std::vector<win::Window> forms(win::Window frame)
    {
        std::vector<win::Window> found;
        const win::Window client = win::Frame{frame}.client();
        client.call([&] {
            for (const win::Window child : client.children()) {
                // A window may have the right class but no block, or a block without a session.
                // Neither counts as a usable form, so start() keeps waiting until a form has both.
                if (child.className() == query::kWindowClass && query::blockOf(child) &&
                    query::blockOf(child)->hwndSession)
                    found.push_back(child);
            }
        });
        return found;
    }

    win::Driver driver;
    win::Driver::Thread ui;
    win::Window panel;
};

TEST_F(FileRoom, OneStartAtATimeAndItsFirstFormSearchesTheFirstOpenClass)
{
    const win::Window frame = start();
    // start() has called STARTFILEROOM twice; a count of 1 shows that the second call brought no
    // second ready message.
    EXPECT_EQ(readyCount, 1);
    const std::vector<win::Window> opened = forms(frame);
    ASSERT_EQ(opened.size(), 1U);
    const auto formClass = static_cast<oim::ClassId>(opened.front().send(query::kQueryClass).low());
    // The form must have passed over the classes that cannot be searched here: the pending, the
    // result and the blocked one.
    EXPECT_NE(formClass, office.pendingClass);
    EXPECT_NE(formClass, office.resultClass);
    EXPECT_NE(formClass, office.blockedClass);
    // Pictures are written only when the variable names a directory; the test's result does not
    // hang on them.
    if (const char* pictures = std::getenv("LUMARIS_PICTURES"))
        driver.saveScreenshot(frame, std::string{pictures} + "/file-room.png");

    close();
    EXPECT_FALSE(frame.alive());
}

TEST_F(FileRoom, AThreadThatCannotStartLeavesTheNextStartFree)
{
    kernel::testing::injectFault({.atCall = 1, .site = kernel::testing::FaultSite::ThreadStart});
    // STARTFILEROOM does not return until its error box has been answered, so the answer has to
    // come from another thread.
    std::thread boxes{[&] { driver.answerBox(win::BoxAnswer::Ok); }};
    EXPECT_EQ(STARTFILEROOM(panel, office.admin, nullptr, nullptr), FileRoomStart::Failed);
    boxes.join();
    kernel::testing::clearFault();
    // The real check: start() expects Started, which it would not get if the failed attempt still
    // counted as running.
    start();
}

TEST_F(FileRoom, TheSavedLayoutComesBackAtTheNextStart)
{
    win::Window frame = start();
    const win::Window client = win::Frame{frame}.client();
    client.post(win::msg::kCommand, fileroom::kNewForm);
    ASSERT_TRUE(driver.waitUntil([&] { return forms(frame).size() == 2; }));
    driver.waitForIdle();
    // The second form gets options and a place of its own.
    const win::Window second = forms(frame).front();
    const win::Rect place{30, 40, 300, 200};
    client.call([&] {
        query::blockOf(second)->usOptions = 0x7F;
        // The query window is invisible, so it is asked for its form's frame, and that is what
        // gets moved.
        win::Window{second.send(query::kQueryFrame).as<win::Window>()}.place(place);
    });
    client.post(win::msg::kCommand, fileroom::kSaveLayout);
    driver.waitForIdle();
    const profile::Path preferences = profile::preferencesSection(office.admin);
    EXPECT_EQ(test::profileValue(preferences, profile::Name::QueryFormCount), "2");
    const auto options = [&](unsigned number) {
        return test::profileValue(preferences, {profile::Name::QueryOptions, "_" + std::to_string(number)});
    };
    // 0x7F is 127, so finding it under number 1 shows that the first child is saved first. The
    // other form, whose options the test left alone, is saved with 255.
    EXPECT_EQ(options(1), "127") << "forms are numbered in the order of the client's children";
    EXPECT_EQ(options(2), "255");

    close();
    frame = start();
    ASSERT_TRUE(driver.waitUntil([&] { return forms(frame).size() == 2; }));
    driver.waitForIdle();
    const std::vector<win::Window> again = forms(frame);
    // Any form may match, as the test does not rely on the order in which the forms come back.
    const bool placed = std::ranges::any_of(again, [&](win::Window form) {
        return win::Window{form.send(query::kQueryFrame).as<win::Window>()}.rect() == place;
    });
    EXPECT_TRUE(placed) << "a form is where it was saved";
    const auto optioned = std::ranges::count_if(
        again, [](win::Window form) { return query::blockOf(form)->usOptions == 0x7F; });
    EXPECT_EQ(optioned, 1) << "and it alone has its options";
}

/// What the list windows of the desktop show, once every one has been filled.
std::vector<ItemId> shownInLists(win::Driver& driver, size_t count)
{
    // Returned as it stood at the last poll, even if the wait ran out. Callers must therefore
    // check the size or compare the whole list.
    std::vector<ItemId> shown;
    driver.waitUntil([&] {
        // The condition runs many times, so each poll has to start from an empty list or the same
        // ids would pile up.
        shown.clear();
        for (const win::Frame& list : framesWithClient(kListWindowClass)) {
            ContainerRecord record;
            if (queryContainer(list.client(), record) && !record.id.empty())
                shown.push_back(record.id);
        }
        // The count belongs to the file room's thread.
        const fileroom::State& room = fileroom::state();
        u16 filling = 0;
        room.client.call([&] { filling = room.openLists; });
        // Both parts are needed. With one list filled and a second still opening, the size is
        // already 1 but filling is not 0, so a second list that should not be there is still
        // noticed.
        return shown.size() == count && filling == 0;
    });
    return shown;
}

// Waits until the lists are really gone, since shownInLists counts every list window on the
// desktop and would take an old one for a new hit.
void closeLists(win::Driver& driver)
{
    for (const win::Frame& list : framesWithClient(kListWindowClass))
        list.post(win::msg::kClose);
    driver.waitUntil([] { return framesWithClient(kListWindowClass).empty(); });
}

TEST_F(FileRoom, SeveralHitsOpenAsOneFolderAndASingleHitAsItself)
{
    const ItemId a = test::makeDocument(office.invoice, {{office.number, "4711"}});
    const ItemId b = test::makeDocument(office.invoice, {{office.number, "4712"}});
    const ItemId c = test::makeDocument(office.invoice, {{office.number, "4713"}});
    // Must be stored before start(), so that form number 0 opens with the invoice class. The check
    // after the start makes sure of it, as the criteria below need that class's number attribute.
    test::setProfileValue(profile::preferencesSection(office.admin), {profile::Name::QueryFormClass, 0U},
                          office.invoice);
    const win::Window frame = start();
    const win::Window form = forms(frame).front();
    ASSERT_EQ(form.send(query::kQueryClass).low(), office.invoice);
    const auto search = [&](std::string_view criterion) {
        // Block and session belong to the file room's thread, so the criterion is entered there.
        // The attribute's sField gives the index of its form field, and SENDDATA makes the form
        // take over the changed buffer.
        win::Frame{frame}.client().call([&] {
            query::QueryFormBlock& block = *query::blockOf(form);
            const auto number = std::ranges::find(block.attrs(), office.number, &ClassAttrEntry::usAttrId);
            LibCopyText(block.fields()[static_cast<size_t>(number->sField)].buffer(), criterion);
            SENDDATA(block.hwndSession, kFormDefault, kFormDefault, nullptr);
        });
        form.post(win::msg::kCommand, query::kSearch, win::Param::words(0, 1));
    };

    search("471*");
    const std::vector<ItemId> folders = shownInLists(driver, 1);
    ASSERT_EQ(folders.size(), 1U) << "one list window";
    // The pattern 471* fits 4711, 4712 and 4713, yet one list opens: it shows a folder of the
    // result class that holds all three.
    EXPECT_EQ(test::infoOf(folders.front()).usClass, office.resultClass);
    std::vector<ItemId> held = test::contentsOf(folders.front());
    // Both sides are sorted, because the order of the hits within the folder is not part of what
    // is tested.
    std::ranges::sort(held);
    std::vector<ItemId> wanted{a, b, c};
    std::ranges::sort(wanted);
    EXPECT_EQ(held, wanted);
    if (const char* pictures = std::getenv("LUMARIS_PICTURES"))
        driver.saveScreenshot(framesWithClient(kListWindowClass).front(),
                              std::string{pictures} + "/hits.png");
    closeLists(driver);

    // A single hit is shown by itself. A folder, so that the list opens no document of its own.
    const ItemId folder = test::makeFolder(office.invoice, {{office.number, "4799"}});
    search("4799");
    // Had the single hit been wrapped in a result folder, the id shown would be that folder's and
    // not this one's.
    EXPECT_EQ(shownInLists(driver, 1), std::vector{folder});
    closeLists(driver);
}

TEST_F(FileRoom, TheItemsThatAUserHoldsAreFoundByHisName)
{
    // Two, so that the list shows their result folder and opens no document of its own.
    const ItemId held = test::makeDocument(office.invoice, {{office.number, "H1"}});
    const ItemId alsoHeld = test::makeDocument(office.invoice, {{office.number, "H2"}});
    test::mustCall(OIMCHECKOUTITEM, held);
    test::mustCall(OIMCHECKOUTITEM, alsoHeld);
    // CLERK exists but holds nothing, which the second half of the test needs for its empty
    // result.
    test::makeUser("CLERK");
    const win::Window frame = start();
    const win::Window client = win::Frame{frame}.client();

    client.post(win::msg::kCommand, fileroom::kUserItems);
    win::Dialog dialog = driver.waitForDialog(fileroom::kUserDialog);
    const win::ComboBox users{dialog.child(fileroom::kUserCombo)};
    // At least ADMIN and CLERK must be offered; more users would do no harm.
    EXPECT_GE(users.count(), 2);
    EXPECT_EQ(users.text(), "ADMIN") << "the own name is chosen first";
    driver.click(dialog.child(fileroom::kUserOk));
    const std::vector<ItemId> shown = shownInLists(driver, 1);
    ASSERT_EQ(shown.size(), 1U);
    std::vector<ItemId> found = test::contentsOf(shown.front());
    std::ranges::sort(found);
    std::vector<ItemId> wanted{held, alsoHeld};
    std::ranges::sort(wanted);
    EXPECT_EQ(found, wanted);
    closeLists(driver);

    client.post(win::msg::kCommand, fileroom::kUserItems);
    dialog = driver.waitForDialog(fileroom::kUserDialog);
    users.setFocus();
    driver.press('a', win::key::kCtrl);
    driver.type("nobody");
    EXPECT_FALSE(dialog.child(fileroom::kUserOk).isEnabled());
    driver.press('a', win::key::kCtrl);
    driver.type("clerk");
    EXPECT_TRUE(dialog.child(fileroom::kUserOk).isEnabled()) << "case does not count";
    driver.click(dialog.child(fileroom::kUserOk));
    const win::Dialog none = driver.waitForDialog(fileroom::kNoItemDialog);
    // The message repeats the name as it was typed, in small letters, and not as the user was
    // created.
    EXPECT_NE(none.child(fileroom::kNoItemText).text().find("clerk"), std::string::npos);
    const win::Image icon = driver.grab(none.child(fileroom::kNoItemIcon));
    // An icon that was not drawn would leave the control in one colour, so a single pixel that
    // differs from the first is enough.
    EXPECT_TRUE(std::ranges::any_of(icon.pixels(), [&](u32 pel) { return pel != icon.pixels().front(); }))
        << "the information icon";
    driver.click(none.child(fileroom::kNoItemOk));
    // The search must be over before TearDown, where close() expects the file room to be idle.
    EXPECT_TRUE(driver.waitUntil([&] { return !searchRuns(client); }));
}

// The file room may be closed while its user dialog is up: the dialog goes with it, and no search starts.
TEST_F(FileRoom, AFileRoomClosedDuringItsUserDialogStartsNoSearch)
{
    const win::Window frame = start();
    const win::Window client = win::Frame{frame}.client();
    client.post(win::msg::kCommand, fileroom::kUserItems);
    const win::Dialog dialog = driver.waitForDialog(fileroom::kUserDialog);
    ASSERT_TRUE(dialog);
    // Sent while the dialog is up: an open user dialog must not make the file room refuse to
    // close.
    EXPECT_EQ(client.send(fileroom::kCloseIfIdle), 1);
    ASSERT_TRUE(driver.waitUntil([] { return !running(); }));
    EXPECT_FALSE(dialog.alive() || frame.alive());
    // Read directly, since the client window that searchRuns would call is gone and the file
    // room's thread has ended.
    EXPECT_FALSE(fileroom::state().searching);
}

TEST_F(FileRoom, AUserSearchCancelledWhileTheItemManagerWorksOpensNoList)
{
    const ItemId held = test::makeDocument(office.invoice, {{office.number, "H1"}});
    test::mustCall(OIMCHECKOUTITEM, held);
    const win::Window frame = start();
    const win::Window client = win::Frame{frame}.client();
    const auto resultFolders = [&] { return test::itemsOfClass(office.resultClass); };
    const u16 before = resultFolders();

    // The search finds the item, then waits to write its result folder.
    test::Process holder = test::holdWriteLock();
    ASSERT_EQ(holder.readLine(), "held");
    // Noted before the command is posted, so that the wait begun by this search shows up as an
    // increase.
    const u32 waitsBefore = kernel::testing::lockWaitsBegun();
    client.post(win::msg::kCommand, fileroom::kUserItems);
    const win::Dialog dialog = driver.waitForDialog(fileroom::kUserDialog);
    driver.click(dialog.child(fileroom::kUserOk));
    const win::Dialog searching = driver.waitForDialog(fileroom::kSearchingBox);
    // A cancel that came while the hits are still read would end the search there.
    ASSERT_TRUE(driver.waitUntil([&] { return kernel::testing::lockWaitsBegun() > waitsBefore; }));
    driver.click(searching.child(fileroom::kSearchingCancel));
    // The box goes at once, while the searching flag stays set until the blocked call returns.
    // Cancelling does not break off the item manager's work.
    EXPECT_FALSE(searching.alive());
    EXPECT_TRUE(searchRuns(client)) << "the item manager has not answered yet";

    // The line tells the holder to let go of the lock, and its exit code of 0 shows that it ended
    // properly. Only then can the search finish.
    holder.writeLine();
    EXPECT_EQ(holder.wait(), 0);
    EXPECT_TRUE(driver.waitUntil([&] { return !searchRuns(client); }));
    // Gives a list window opened by mistake the time to appear; without this the next check could
    // pass too early.
    driver.waitForIdle();
    EXPECT_TRUE(framesWithClient(kListWindowClass).empty()) << "no list for a cancelled search";
    // The count is compared with the one taken before the search, so result folders from elsewhere
    // would not upset it.
    EXPECT_EQ(resultFolders(), before) << "its result folder is gone";
}

} // namespace
} // namespace lumaris

/*
 * Runs the whole desktop on a thread of its own, as a process would, while the test's thread plays
 * the user through a window driver. The two sides meet in window messages, in profile values
 * written before the desktop starts, and in an atomic flag that says the desktop's run is over.
 * Most checks first wait for a visible state, such as an item count or a box, because posted
 * messages are handled later on the other thread. The later tests run the logon alone in the same
 * manner, with a block they can read afterwards. The clean-up has to end and join those threads
 * before the machine under them is taken down.
 */
#include "desktop/browsers/file_room.h"
#include "desktop/common/window_tools.h"
#include "desktop/logon/logon.h"
#include "desktop/panel/ids.h"
#include "desktop/panel/messages.h"
#include "desktop/panel/program.h"
#include "outside/desktop-common/profile.h"
#include "outside/input-devices/scan_window.h"
#include "outside/input-devices/spool_devices.h"
#include "outside/item-manager/item_manager.h"
#include "outside/list-window/list_object.h"
#include "platform/kernel/device.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/testing.h"
#include "platform/window/driver.h"
#include "platform/window/queue.h"
#include "tests/support/eventually.h"
#include "tests/support/office_machine.h"
#include "tests/support/scanned_pictures.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <optional>
#include <thread>

#include <gmock/gmock.h>

namespace lumaris {
namespace {

// The timer id that the tests fire on the main panel's client while they wait for the desktop to
// end, so that the close wait gets a tick at each poll.
constexpr u16 kCloseTimer = 1;

// Holds the desktop's thread and what it leaves behind. A test prepares its profile values and
// documents first, calls start(), and then logs on or cancels; TearDown ends whatever is still
// running.
class Desktop : public test::OfficeMachine {
protected:
    void SetUp() override
    {
        OfficeMachine::SetUp();
        // Written before a test can call start(), so the desktop finds it from its first moment. A
        // failure here skips the test body but not TearDown.
        ASSERT_FALSE(failed(kernel::Profile::user().writeText("SH_ControlPanel", "LogoDisplayTime", "0")));
    }

    void TearDown() override
    {
        // Not joinable when the test never reached start(). A thread that is still joinable at its
        // destruction would terminate the whole test program, so each started desktop is joined
        // here.
        if (desktop.joinable()) {
            // A test that stopped at a failed assertion leaves its desktop running, so a close is
            // posted to the main panel. A post does not make this thread wait for the desktop's.
            if (!ended)
                for (const win::Frame frame : framesWithClient(panel::kMainPanelClass))
                    frame.client().post(win::msg::kClose);
            // The comma expression fires the timer and then yields false, so each poll gives one
            // tick and goes on waiting until the flag is set. EXPECT, not ASSERT, lets the join
            // below still be reached.
            EXPECT_TRUE(driver.waitUntil(
                [&] { return ended || (driver.fireTimer(mainClient(), kCloseTimer), false); }));
            desktop.join();
        }
        // The machine goes last, when the desktop's thread has been joined and can no longer use
        // it.
        OfficeMachine::TearDown();
    }

    /// The desktop logs on by itself, as a process of its own would.
    void start()
    {
        // The test's own session is logged off first. The reply is dropped, so it does not matter
        // whether anyone was logged on.
        oim::Reply{}.call(OIMLOGOFF);
        desktop = std::thread{[this] {
            // The exit code is stored before the atomic flag. A test that has seen the flag set
            // can therefore read the plain int without a race.
            exitCode = panel::runDesktop();
            ended = true;
        }};
    }

    // Fills in the logon dialog and presses its button, but does not wait for the outcome. The
    // user id field is emptied first, so that "admin" does not join text already there on a second
    // try. The password field needs no such step, since a refused attempt leaves it empty.
    void logOn(std::string_view password)
    {
        const win::Dialog dialog = driver.waitForDialog(logon::kLogonDialog);
        dialog.child(logon::kUserIdField).setText("");
        driver.click(dialog.child(logon::kUserIdField));
        driver.type("admin");
        driver.click(dialog.child(logon::kPasswordField));
        driver.type(password);
        driver.click(dialog.child(logon::kLogonButton));
    }

    // The frames are searched anew at each call, so no handle is kept over the panel's end. Before
    // the panel comes and after it has gone the result is an empty window.
    static win::Window mainClient()
    {
        const auto frames = framesWithClient(panel::kMainPanelClass);
        return frames.empty() ? win::Window{} : frames.front().client();
    }

    /// The desktop's thread owns the grid, so its items are read there.
    static std::string itemText(int index)
    {
        std::string text;
        const win::Window client = mainClient();
        // The lambda runs on the desktop's thread and writes into a local by reference, which
        // works because the call returns only after the lambda has run.
        client.call([&] { text = grid::itemText(client, index); });
        return text;
    }

    static int itemCount()
    {
        // Starts at zero, which is also what a test reads when there is no panel left to ask.
        int count = 0;
        const win::Window client = mainClient();
        client.call([&] { count = grid::itemCount(client); });
        return count;
    }

    /// The Inputdevices panel's page and photo scanners, for every user, with `sheets` sheets in the page
    /// scanner's tray.
    static void setUpScanners(u32 sheets)
    {
        const kernel::Profile system = kernel::Profile::system();
        // The first field is the number that the device's window reports as its id, the fourth is
        // the title shown to the user, and the last names the profile section. A later test writes
        // "7,0,1,Scanner,SCAN1", sees an item "Scanner" and gets 7 from its window.
        ASSERT_FALSE(failed(system.writeText(kDeviceApplication, "DEVICE1", "1,0,1,Page scanner,ZEL7402-1")));
        ASSERT_FALSE(
            failed(system.writeText(kDeviceApplication, "DEVICE2", "2,0,1,Photo scanner,POLAROID-1")));
        for (const char* name : {"ZEL7402-1", "POLAROID-1"}) {
            const profile::Path section = profile::deviceSection(name, 1);
            test::setProfileValue(section, profile::Name::Enabled, "1");
            test::setProfileValue(section, profile::Name::AllowedUsers, "0");
        }
        ASSERT_EQ(kernel::setDevice("RICOH$", "PAGE-SCANNER-SIM"), kernel::Error::None);
        std::filesystem::create_directories(test::trayOf("RICOH$"));
        // With two sheets the tray gets sheet0.tif and sheet1.tif, each with a picture marked by
        // its own number.
        for (u32 i = 0; i < sheets; ++i)
            test::putInTray("RICOH$", "sheet" + std::to_string(i) + ".tif", test::markedSheet(i), 200);
    }

    /// Logs on and opens the main panel's "Input devices" item: its frame, or none if it did not come.
    std::optional<win::Frame> openInputDevices()
    {
        logOn("secret");
        // File room, Personal list and the inbox make three items. Both scanners stand behind one
        // further item, so the count is 4 and that item has index 3, counted from zero.
        if (!driver.waitUntil([&] { return itemCount() == 4; }) || itemText(3) != "Input devices")
            return std::nullopt;
        mainClient().post(grid::kOpenSelected, 3);
        // The open was only posted, so the frame appears some time later. The caller gets nothing
        // instead of a dead frame when the wait runs out.
        if (!driver.waitUntil([&] { return !framesWithClient(panel::kInputDevicesClass).empty(); }))
            return std::nullopt;
        return framesWithClient(panel::kInputDevicesClass).front();
    }

    /// Ends the desktop by its close, and serves the close wait's tick.
    bool awaitEnd()
    {
        // The caller has already asked for the close. The flag is looked at before the timer is
        // fired, so no tick goes out once the desktop has ended. False means that the driver gave
        // up waiting.
        return driver.waitUntil(
            [&] { return ended || (driver.fireTimer(mainClient(), kCloseTimer), false); });
    }

    win::Driver driver;
    std::thread desktop;
    // Set by the desktop's thread and polled by the test's thread, hence atomic.
    std::atomic<bool> ended = false;
    // Stays at -1 until runDesktop has returned, so the tests that expect 0 cannot pass on a
    // desktop that never came to its end.
    int exitCode = -1;
};

TEST_F(Desktop, LogsOnShowsTheCountsOpensAListAndClosesInOrder)
{
    // The documents are in the inbox before the desktop starts, so the count in the item's text
    // has to be 2 once the panel has read the workbasket.
    for (const char* number : {"B-1", "B-2"})
        test::putInWorkbasket(office.inbox, test::makeDocument(office.invoice, {{office.number, number}}));
    start();
    logOn("secret");

    // Waits for the finished text and not just for the item, since the other two texts are
    // compared right after it. The user typed "admin" and the panel shows ADMIN.
    ASSERT_TRUE(driver.waitUntil([&] { return itemText(2) == "ADMIN Inbox (2)"; }));
    EXPECT_EQ(itemText(0), "File room");
    EXPECT_EQ(itemText(1), "Personal list");

    // The selection is sent and so is in place before the open, which is only posted, can be
    // handled.
    mainClient().send(grid::kSelect, 2);
    mainClient().post(grid::kOpenSelected, 2);
    ASSERT_TRUE(driver.waitUntil([&] {
        const auto lists = framesWithClient(kListWindowClass);
        // The emptiness test has to come first, since front() on an empty vector is undefined. The
        // window must be visible and its table filled with both documents before the test goes on.
        return !lists.empty() && lists.front().isVisible() &&
               win::Table{lists.front().client().child(100)}.count() == 2;
    }));
    // A second open activates the list that shows the workbasket already.
    mainClient().post(grid::kOpenSelected, 2);
    // Only an idle desktop has surely handled the second open. Counting the frames at once could
    // find one list merely because the second had not come yet.
    ASSERT_TRUE(driver.waitForIdle());
    EXPECT_EQ(framesWithClient(kListWindowClass).size(), 1U);

    driver.close(win::Frame::around(mainClient()));
    ASSERT_TRUE(awaitEnd());
    EXPECT_EQ(exitCode, 0);
    // Nobody closed the list by hand, so its absence shows that the main panel's close took it
    // along.
    EXPECT_TRUE(framesWithClient(kListWindowClass).empty());
    EXPECT_TRUE(framesWithClient(panel::kMainPanelClass).empty());
}

TEST_F(Desktop, WrongPasswordsEndAtTheAttemptLimit)
{
    // The limit is set before the start, so that it holds for the first attempt. With 2, the first
    // wrong password brings the "not right" box, and the second brings "too often" and the end.
    test::setProfileValue(profile::Name::Logon, profile::Name::AttemptLimit, 2U);
    start();
    logOn("wrong");
    const auto first = driver.waitForBox();
    ASSERT_TRUE(first);
    EXPECT_NE(first->text.find("not right"), std::string::npos) << first->text;
    driver.answerBox(win::BoxAnswer::Ok);

    logOn("Wrong");
    const auto last = driver.waitForBox();
    ASSERT_TRUE(last);
    EXPECT_NE(last->text.find("too often"), std::string::npos) << last->text;
    driver.answerBox(win::BoxAnswer::Ok);
    // No close is posted and no timer fired, because the desktop has to end by itself after the
    // last box. Its exit code is the 0 of an orderly end.
    ASSERT_TRUE(driver.waitUntil([&] { return ended.load(); }));
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(itemCount(), 0);
}

TEST_F(Desktop, ASecondDesktopShowsItsMessageAndEnds)
{
    start();
    // Waiting for the first desktop's dialog settles which of the two is first. Without it the
    // threads would race, and the message could come from the wrong one.
    driver.waitForDialog(logon::kLogonDialog);
    std::atomic<bool> secondEnded = false;
    std::thread second{[&] {
        panel::runDesktop();
        secondEnded = true;
    }};
    const auto box = driver.waitForBox();
    ASSERT_TRUE(box);
    EXPECT_NE(box->text.find("running already"), std::string::npos) << box->text;
    driver.answerBox(win::BoxAnswer::Ok);
    EXPECT_TRUE(driver.waitUntil([&] { return secondEnded.load(); }));
    // The thread writes to a local of this test by reference, so it must be joined before the test
    // returns.
    second.join();

    // The first desktop is still at its logon, untouched by the second. Cancel ends it there,
    // before there is a main panel's close to wait for.
    driver.click(driver.waitForDialog(logon::kLogonDialog).child(logon::kCancelButton));
    EXPECT_TRUE(driver.waitUntil([&] { return ended.load(); }));
}

TEST_F(Desktop, AKillSignalClosesInOrder)
{
    start();
    logOn("secret");
    ASSERT_TRUE(driver.waitUntil([&] { return itemCount() == 3; }));
    // A list is opened first, so that the signal finds a window the desktop has to close besides
    // its main panel.
    mainClient().post(grid::kOpenSelected, 2);
    ASSERT_TRUE(driver.waitUntil([&] { return !framesWithClient(kListWindowClass).empty(); }));

    // The signal goes to the test's thread, not to the desktop's, and raise returns after a
    // handler has run. The orderly end must then still happen on the desktop's thread, which is
    // what the wait checks.
    std::raise(SIGTERM);
    ASSERT_TRUE(awaitEnd());
    EXPECT_TRUE(framesWithClient(kListWindowClass).empty());
}

TEST_F(Desktop, TheLogonNeedsAUserIdHidesThePasswordAndCancelEndsTheDesktop)
{
    start();
    const win::Dialog dialog = driver.waitForDialog(logon::kLogonDialog);
    const win::Window logonButton = dialog.child(logon::kLogonButton);
    EXPECT_FALSE(logonButton.isEnabled());
    EXPECT_NE(dialog.child(logon::kPasswordField).style() & win::EntryField::kMasked, 0U);
    // The panel behind has no icons yet, and so no scroll bar.
    EXPECT_FALSE(win::Frame::around(mainClient()).verticalScrollBar().isVisible());
    // The button follows the user id alone: one letter enables it and Backspace disables it again,
    // while the password stays empty throughout.
    driver.click(dialog.child(logon::kUserIdField));
    driver.type("a");
    EXPECT_TRUE(logonButton.isEnabled());
    driver.press(win::Key::Backspace);
    EXPECT_FALSE(logonButton.isEnabled());

    // Its help is the panel on logging on, not the desktop's general one.
    driver.press(win::Key::F1);
    EXPECT_TRUE(driver.waitUntil([&] {
        // The help window may not exist at the first polls, so it is tested for being alive before
        // its text is read.
        const win::Window text = driver.find(win::MultiLineField::kClass);
        return text.alive() && text.text().starts_with("Type the user id");
    }));

    driver.click(dialog.child(logon::kCancelButton));
    ASSERT_TRUE(driver.waitUntil([&] { return ended.load(); }));
    EXPECT_EQ(grid::itemCount(mainClient()), 0);
}

TEST_F(Desktop, AnAllowedDeviceShowsOnTheMainPanelAndItsWindowEndsWithTheDesktop)
{
    ASSERT_FALSE(
        failed(kernel::Profile::system().writeText(kDeviceApplication, "DEVICE1", "7,0,1,Scanner,SCAN1")));
    const profile::Path section = profile::deviceSection("SCAN1", 1);
    test::setProfileValue(section, profile::Name::Enabled, "1");
    test::setProfileValue(section, profile::Name::AllowedUsers, "0");
    start();
    logOn("secret");
    ASSERT_TRUE(driver.waitUntil([&] { return grid::itemCount(mainClient()) == 4; }));
    EXPECT_EQ(grid::itemText(mainClient(), 3), "Scanner");

    const win::Menu menu = win::Frame::around(mainClient()).menu();
    mainClient().send(grid::kSelect, 3);
    // The menu follows the selection. The entry comes when the device, item 3, is selected and
    // goes again when the file room, item 0, is.
    ASSERT_TRUE(driver.waitUntil([&] { return menu.contains(8469); })) << "the device pull-down";
    mainClient().send(grid::kSelect, 0);
    ASSERT_TRUE(driver.waitUntil([&] { return !menu.contains(8469); }));

    mainClient().post(grid::kOpenSelected, 3);
    ASSERT_TRUE(driver.waitUntil([&] { return !framesWithClient(panel::kInputDeviceClass).empty(); }));
    // The window answers with the 7 that stands first in the profile entry, which proves that the
    // panel opened the device belonging to the item.
    EXPECT_EQ(framesWithClient(panel::kInputDeviceClass).front().client().send(panel::kQueryDeviceId).low(),
              7);

    driver.close(win::Frame::around(mainClient()));
    ASSERT_TRUE(awaitEnd());
    EXPECT_TRUE(framesWithClient(panel::kInputDeviceClass).empty());
}

TEST_F(Desktop, AScannerOfTheInputDevicesPanelScansSheetsIntoTheUsersInbox)
{
    // A failed assertion in a helper ends only the helper. The wrapper makes it end the test as
    // well, before a desktop starts with half a setup.
    ASSERT_NO_FATAL_FAILURE(setUpScanners(2));
    // Counted before the start, so that the scan can be judged by the difference. Two sheets
    // become two pages of one document, and the total rises by 1, not 2.
    const size_t objects = test::storedObjects().size();
    start();
    const auto devicesFrame = openInputDevices();
    ASSERT_TRUE(devicesFrame);
    const win::Window devices = devicesFrame->client();
    // Index 0 is the page scanner, the one with sheets in its tray.
    devices.post(grid::kOpenSelected, 0);
    ASSERT_TRUE(driver.waitUntil([&] { return !framesWithClient(panel::kInputDeviceClass).empty(); }));
    const win::Frame window = framesWithClient(panel::kInputDeviceClass).front();
    EXPECT_EQ(window.text(), "Page scanner");
    const win::Window status = window.client().child(inpt::scanwin::kStatus);
    driver.click(window.client().child(inpt::scanwin::kScan));
    ASSERT_TRUE(driver.waitUntil([&] { return status.text().starts_with("2 pages were stored"); }))
        << status.text();
    EXPECT_THAT(status.text(), ::testing::HasSubstr("ADMIN Inbox"));
    EXPECT_EQ(test::storedObjects().size(), objects + 1);
    // The device commands that are not told the user ask the panel that they were chosen in.
    EXPECT_EQ(devices.send(panel::kQueryUserNumber).as<u32>(), panel::kUserKnown | office.admin);

    driver.close(win::Frame::around(mainClient()));
    ASSERT_TRUE(awaitEnd());
    EXPECT_TRUE(framesWithClient(panel::kInputDeviceClass).empty());
}

// The panel's question before a scan is a box that the panel owns: closing the panel then ends the question
// as a No, and nothing is scanned for a panel that has gone.
TEST_F(Desktop, AnInputDevicesPanelClosedWhileItAsksWhetherToScanScansNothing)
{
    ASSERT_NO_FATAL_FAILURE(setUpScanners(1));
    const size_t objects = test::storedObjects().size();
    start();
    const auto opened = openInputDevices();
    ASSERT_TRUE(opened);
    const win::Frame devicesFrame = *opened;
    const win::Window devices = devicesFrame.client();
    // Sent, so that the scanner is selected before the posted command asks which device to run.
    devices.send(grid::kSelect, 0);
    devices.post(win::msg::kCommand, panel::kRunDevice);
    const auto question = driver.waitForBox();
    ASSERT_TRUE(question);
    EXPECT_THAT(question->text, ::testing::HasSubstr("Scan a batch from Page scanner"));

    // The box is still unanswered at this moment. The close has to end both the question and the
    // panel without the driver touching the box.
    devicesFrame.post(win::msg::kClose);
    ASSERT_TRUE(driver.waitUntil([&] { return !devicesFrame.alive(); }));
    // A scan wrongly begun by the close would have shown its window or a further box by the time
    // the desktop is idle, so the checks below come after it.
    ASSERT_TRUE(driver.waitForIdle());
    EXPECT_FALSE(driver.openBox().has_value());
    EXPECT_TRUE(framesWithClient(panel::kInputDeviceClass).empty());
    EXPECT_EQ(test::storedObjects().size(), objects);
    // The distance between the two iterators is the number of entries in the tray. One sheet was
    // put in, so 1 means that it was not taken.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator{test::trayOf("RICOH$")},
                            std::filesystem::directory_iterator{}),
              1)
        << "the sheet stays in the tray";

    // The main panel goes on as before, and still opens the panel again.
    mainClient().post(grid::kOpenSelected, 3);
    EXPECT_TRUE(driver.waitUntil([&] { return !framesWithClient(panel::kInputDevicesClass).empty(); }));
}

TEST_F(Desktop, ADevicesSettingsMoveOnceToItsSectionsNumberedOne)
{
    ASSERT_FALSE(failed(
        kernel::Profile::system().writeText(kDeviceApplication, "DEVICE1", "8,0,2,Old scanner,SCAN2")));
    // The settings are written only to the section numbered 0. This test never writes the one
    // numbered 1, so the values found there later must have been moved by the desktop.
    const profile::Path old = profile::deviceSection("SCAN2", 0);
    test::setProfileValue(old, profile::Name::Enabled, "1");
    test::setProfileValue(old, profile::Name::AllowedUsers, "0");
    start();
    logOn("secret");
    ASSERT_TRUE(driver.waitUntil([&] { return grid::itemCount(mainClient()) == 4; }));
    EXPECT_EQ(grid::itemText(mainClient(), 3), "Old scanner");
    const profile::Path moved = profile::deviceSection("SCAN2", 1);
    EXPECT_EQ(test::profileValue(moved, profile::Name::Enabled), "1");
    EXPECT_EQ(test::profileValue(moved, profile::Name::AllowedUsers), "0");
    EXPECT_EQ(test::profileValue(profile::Path{"QORTUPG"}, profile::Path{"LOCAL_SERVER_CONVERSION"}), "1");
}

// Plays a file room that refuses to close: it answers 0 when asked to close if idle, and leaves
// each other message to the default procedure.
win::Answer busyFileRoom(const win::Message& m)
{
    return m.id == fileroom::kCloseIfIdle ? win::Answer{0} : win::defaultProc(m);
}

TEST_F(Desktop, ARefusedCloseLeavesThePanelUsable)
{
    start();
    logOn("secret");
    ASSERT_TRUE(driver.waitUntil([&] { return grid::itemCount(mainClient()) == 3; }));
    win::registerClass(fileroom::kWindowClass, {busyFileRoom});
    const win::Frame fileRoom = win::createFrame({.clientClass = fileroom::kWindowClass});

    mainClient().post(win::msg::kClose);
    const auto box = driver.waitForBox();
    ASSERT_TRUE(box);
    EXPECT_NE(box->text.find("busy"), std::string::npos) << box->text;
    driver.answerBox(win::BoxAnswer::Ok);
    ASSERT_TRUE(driver.waitForIdle());
    // Whatever the close disabled on its way has to be enabled again after the refusal, in the
    // client and in the menu alike.
    EXPECT_TRUE(mainClient().isEnabled());
    EXPECT_TRUE(win::Frame::around(mainClient()).menu().isEnabled());

    // The panel still opens what it is asked to.
    mainClient().post(grid::kOpenSelected, 2);
    EXPECT_TRUE(driver.waitUntil([&] { return !framesWithClient(kListWindowClass).empty(); }));
    // Destroyed before TearDown posts its close, since a file room that goes on refusing would
    // keep the desktop from ending.
    fileRoom.destroy();
}

TEST_F(Desktop, AListThatEndsQuietlyIsLeftAloneAndOnlyAFailureIsShown)
{
    start();
    logOn("secret");
    ASSERT_TRUE(driver.waitUntil([&] { return itemCount() == 3; }));
    mainClient().post(grid::kOpenSelected, 2);
    ASSERT_TRUE(driver.waitUntil([&] {
        const auto lists = framesWithClient(kListWindowClass);
        return !lists.empty() && lists.front().isVisible();
    }));
    const win::Frame list = framesWithClient(kListWindowClass).front();

    // One way for a list to end: the code it reports, and whether the main panel has to show a box
    // for it.
    struct Case {
        u16 code;
        bool shown;
    };
    // kListEnded is the list's end code here, while the message posted below is panel::kListEnded.
    // The plain 42 has to pass as quietly as the normal end; only the stopped fill brings a box.
    for (const Case c : {Case{kListEnded, false}, Case{42, false}, Case{kListFillStopped, true}}) {
        SCOPED_TRACE(c.code);
        ListRecordPtr record = kernel::makeSegment<ListRecord>();
        ASSERT_TRUE(record);
        record->list = list.client();
        // release() gives the record up to the receiver of the message, so each round makes a new
        // one.
        mainClient().post(panel::kListEnded, c.code, record.release());
        ASSERT_TRUE(driver.waitForIdle());
        EXPECT_EQ(driver.openBox().has_value(), c.shown);
        // The box is answered within its round, so that it cannot hold up the desktop's end in
        // TearDown.
        if (c.shown)
            driver.answerBox(win::BoxAnswer::Ok);
        else
            EXPECT_TRUE(list.alive()) << "a quiet end closes nothing";
    }
}

/// The logon alone, on a thread of its own as in the desktop, with the test's own block.
class Logon : public Desktop {
protected:
    void TearDown() override
    {
        // The logon's thread writes into this fixture's block, so it has to be joined before the
        // fixture goes. The dialog may have gone already, and then there is nothing to cancel.
        if (logon.joinable()) {
            if (!logonEnded)
                if (const win::Window dialog = driver.find(logon::kLogonDialog); dialog.alive())
                    dialog.post(win::msg::kCommand, logon::kCancelButton);
            EXPECT_TRUE(driver.waitUntil([&] { return logonEnded.load(); }));
            logon.join();
        }
        Desktop::TearDown();
    }

    // Returns a dialog that is filled in with the right password but not yet sent off, so that
    // each test chooses how to press the button. The previous logon must have been joined by
    // endLogon, because assigning to a joinable thread terminates the program.
    win::Dialog startLogon()
    {
        oim::Reply{}.call(OIMLOGOFF);
        logonEnded = false;
        // A fresh block, so that no result or user id of an earlier round can pass for this one's.
        block = {.owner = win::kDesktop};
        logon = std::thread{[this] {
            // A thread needs its own anchor block and queue before it can have windows. They are
            // destroyed in reverse order, the queue first, after the logon has returned.
            const win::AnchorBlock anchor;
            const win::MessageQueue queue;
            DesktopLogon(&block, ServerCheck::Off);
            logonEnded = true;
        }};
        const win::Dialog dialog = driver.waitForDialog(logon::kLogonDialog);
        driver.click(dialog.child(logon::kUserIdField));
        driver.type("admin");
        driver.click(dialog.child(logon::kPasswordField));
        driver.type("secret");
        return dialog;
    }

    // Joins before it reads the result, since the block is plain memory that the logon's thread
    // writes.
    LogonResult endLogon()
    {
        EXPECT_TRUE(driver.waitUntil([&] { return logonEnded.load(); }));
        logon.join();
        return block.result;
    }

    std::thread logon;
    std::atomic<bool> logonEnded = false;
    LogonBlock block;
};

// True when each byte is zero, and so also for a buffer of length zero.
bool isWiped(std::span<const char> buffer)
{
    return std::ranges::all_of(buffer, [](char c) { return c == 0; });
}

// The attempt's thread reads the fields through the dialog's thread, and tells its answer by a post. The
// dialog's thread is held in a call here, where it serves those reads but takes no posted message, so that
// each press below comes while the attempt runs, and then after its answer is posted but before it is taken.
TEST_F(Logon, LogonCancelAndCloseAreIgnoredUntilTheAttemptsAnswerIsTaken)
{
    const win::MessageQueue queue;
    win::registerClass("LogonWaiter", {win::defaultProc});
    const win::Window waiter = win::createWindow({.className = "LogonWaiter"});
    // Looks on the dialog's own thread for a command waiting in its queue. The answer has to stay
    // there, as the dialog must still take it for the logon to succeed.
    const auto answerPosted = [](win::Window dialog) {
        bool posted = false;
        dialog.call([&] { posted = win::peekMessage(dialog, win::msg::kCommand).has_value(); });
        return posted;
    };

    // The window in each message is left empty because the dialog is made anew in each round. Only
    // the id and the first parameter are used.
    const std::pair<const char*, win::Message> presses[] = {
        {"Logon", {{}, win::msg::kCommand, logon::kLogonButton}},
        {"Cancel", {{}, win::msg::kCommand, logon::kCancelButton}},
        {"Escape", {{}, win::msg::kCommand, win::kDialogCancel}},
        {"close", {{}, win::msg::kClose}},
    };
    for (const auto& [name, pressed] : presses) {
        SCOPED_TRACE(name);
        const win::Message press = pressed;
        const win::Dialog dialog = startLogon();
        // Starts as true, so the check at the end fails if the call below never gets as far as
        // reading the buffer.
        bool passwordHeldMeanwhile = true;
        dialog.call([&] {
            dialog.send(win::msg::kCommand, logon::kLogonButton);
            // A second attempt would need a thread of its own.
            kernel::testing::injectFault({.site = kernel::testing::FaultSite::ThreadStart});
            dialog.send(press.id, press.first);
            // The waiter belongs to the test's thread, so the polling happens there while the
            // dialog's thread waits in this call and can still serve the attempt's reads. The
            // dialog cannot take the posted answer in the meantime.
            waiter.call([&] { EXPECT_TRUE(driver.waitUntil([&] { return answerPosted(dialog); })); });
            passwordHeldMeanwhile = !isWiped(logon::PasswordBuffer());
            dialog.send(press.id, press.first);
        });
        EXPECT_EQ(endLogon(), LogonResult::LoggedOn);
        EXPECT_FALSE(kernel::testing::faultHappened()) << "a second attempt started";
        // The fault is still armed, since nothing should have met it. Left in place, it would stop
        // the first attempt of the next round from getting its thread.
        kernel::testing::clearFault();
        EXPECT_STREQ(block.szUserId, "ADMIN");
        EXPECT_FALSE(passwordHeldMeanwhile);
    }
}

// The attempt's thread shows its box while the attempt runs. A close meanwhile is not taken, and the user
// tries again; a dialog that goes while the box is up ends the logon as a cancel would, once the attempt has
// ended, and leaves nothing behind that still writes into the block.
TEST_F(Logon, ADialogClosedOrGoneWhileItsAttemptShowsABoxEndsAsThePartsGive)
{
    // startLogon has typed the right password already, and the added "x" makes it wrong. The
    // dialog is returned while the box is still up and the attempt is still running.
    const auto wrongPassword = [&] {
        const win::Dialog dialog = startLogon();
        driver.click(dialog.child(logon::kPasswordField));
        driver.type("x");
        driver.click(dialog.child(logon::kLogonButton));
        EXPECT_TRUE(driver.waitForBox());
        return dialog;
    };
    {
        SCOPED_TRACE("closed");
        const win::Dialog dialog = wrongPassword();
        dialog.post(win::msg::kClose);
        ASSERT_TRUE(driver.waitForIdle());
        driver.answerBox(win::BoxAnswer::Ok);
        ASSERT_TRUE(driver.waitForIdle());
        EXPECT_TRUE(dialog.alive());
        EXPECT_FALSE(logonEnded);
        // The whole password is typed again because the refused attempt has emptied the field.
        driver.click(dialog.child(logon::kPasswordField));
        driver.type("secret");
        driver.click(dialog.child(logon::kLogonButton));
        EXPECT_EQ(endLogon(), LogonResult::LoggedOn);
    }
    {
        SCOPED_TRACE("gone");
        const win::Dialog dialog = wrongPassword();
        // Destroyed through a call, so that it happens on the thread that owns the dialog.
        dialog.call([&] { dialog.destroy(); });
        EXPECT_TRUE(driver.waitUntil([&] { return logonEnded.load(); }));
        EXPECT_FALSE(driver.openBox()) << "a box of a dialog that has gone";
        EXPECT_EQ(endLogon(), LogonResult::Refused);
        // The result is read a second time once everything is idle, so that a late write by a
        // leftover attempt would show.
        ASSERT_TRUE(driver.waitForIdle());
        EXPECT_EQ(block.result, LogonResult::Refused) << "written after the logon had ended";
        EXPECT_EQ(oim::Reply{}.call(OIMLOGOFF), Code::NotLoggedOn) << "the system session is left on";
    }
    {
        SCOPED_TRACE("gone while the attempt waits for the system logon");
        // Holds the matching query instead of failing it, so that the system logon stays
        // unfinished for as long as the test wants.
        kernel::testing::injectFault({.action = kernel::testing::FaultAction::Hold,
                                      .site = kernel::testing::FaultSite::Query,
                                      .pathPart = "FROM SUSPENSIONS WHERE WAKE_TIME"});
        const win::Dialog dialog = startLogon();
        // The button is pressed only when the query is known to be held. Otherwise the attempt
        // might find the system logon already done and not wait at all.
        ASSERT_TRUE(test::eventually([] { return kernel::testing::faultHappened(); }));
        driver.click(dialog.child(logon::kLogonButton));
        dialog.call([&] { dialog.destroy(); });
        ASSERT_TRUE(driver.waitForIdle());
        // The dialog has gone, but the attempt is still held, so the logon must not have returned
        // yet. Clearing the fault lets the attempt finish, and the logon after it.
        EXPECT_FALSE(logonEnded) << "the logon ended under its attempt";
        kernel::testing::clearFault();
        EXPECT_TRUE(driver.waitUntil([&] { return logonEnded.load(); }));
        EXPECT_FALSE(driver.openBox()) << "a box of a dialog that has gone";
        EXPECT_EQ(endLogon(), LogonResult::Refused);
        EXPECT_EQ(oim::Reply{}.call(OIMLOGOFF), Code::NotLoggedOn) << "the system session is left on";
    }
}

TEST_F(Logon, AWrongPasswordLeavesNoCopyOfItAndTheDialogTakesAnotherTry)
{
    const win::Dialog dialog = startLogon();
    driver.click(dialog.child(logon::kPasswordField));
    driver.type("x");
    driver.click(dialog.child(logon::kLogonButton));
    const auto box = driver.waitForBox();
    ASSERT_TRUE(box);
    // Checked while the box is still up, so the buffer must be cleared before the user is told and
    // not only when the dialog ends.
    EXPECT_TRUE(isWiped(logon::PasswordBuffer()));
    EXPECT_EQ(dialog.child(logon::kPasswordField).text(), "");
    driver.answerBox(win::BoxAnswer::Ok);

    driver.click(dialog.child(logon::kPasswordField));
    driver.type("secret");
    driver.click(dialog.child(logon::kLogonButton));
    EXPECT_EQ(endLogon(), LogonResult::LoggedOn);
    // Success has to leave the buffer as empty as the refusal did.
    EXPECT_TRUE(isWiped(logon::PasswordBuffer()));
}

} // namespace
} // namespace lumaris

/*
 * Tests the desktop library's window calls on live frames, dialogs and boxes. In the window tests
 * the fixture's driver plays the user: windows are made or shown on a driver thread while the test
 * body presses keys, clicks and checks from its own. Two tests follow a frame's placement through
 * saving, restoring and the fallbacks when nothing usable is saved. The others cover a lent menu
 * with its keys, the busy window, tabbing past a disabled button and the question a full
 * workbasket asks.
 */
#include "desktop/common/window_tools.h"
#include "outside/desktop-common/exits.h"
#include "outside/desktop-common/notices.h"
#include "outside/desktop-common/profile.h"
#include "outside/desktop-common/resource_ids.h"
#include "platform/window/driver.h"
#include "platform/window/system.h"
#include "tests/support/desktop_machine.h"

#include <gmock/gmock.h>

namespace lumaris {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

constexpr u16 kOtherUser = 77;
constexpr u16 kTemplate = 65000;
constexpr u16 kPullDown = 65001;
constexpr u16 kCommand = 65002;

// The menu template and the accelerator table share one id, so a test names kTemplate both to
// insert the pull-down and to attach its F5 key.
const ResourceSet resources{[](win::Resources& r) {
    r.addMenu(kTemplate, {win::submenu(kPullDown, "Page", {win::menuItem(kCommand, "Turn")})});
    r.addAccelerators(kTemplate, {{win::KeyEvent::of(win::Key::F5), kCommand}});
}};

// Atomic because the window procedure may add to it on the frame's thread while the test reads it
// on another. The count is never set back, so a further test that sends commands has to compare
// differences.
std::atomic<int> commands;

win::Answer countingProc(const win::Message& message)
{
    commands += message.id == win::msg::kCommand ? 1 : 0;
    return LibDefDocWindowProc(message);
}

class Windows : public test::DesktopMachine {
protected:
    static win::Frame makeFrame()
    {
        win::registerClass("Counting", {countingProc});
        return win::createFrame({.clientClass = "Counting"});
    }

    win::Driver driver;
};

TEST_F(Windows, APullDownAndItsKeysAreLentOnceAndTakenBack)
{
    win::Frame frame;
    const win::Driver::Thread ui{[&] {
        frame = makeFrame();
        frame.place(win::Rect{50, 50, 400, 300});
        frame.activate();
    }};
    frame.menu().insert(win::submenu(1, "File", {}));
    frame.menu().insert(win::submenu(2, "Help", {}));

    // The second round must succeed too and change nothing: the bar then holds the pull-down once,
    // and one F5 still gives one command.
    for (int twice = 0; twice < 2; ++twice) {
        EXPECT_TRUE(LibMenuInsert(frame, kTemplate, kPullDown));
        EXPECT_TRUE(LibFrameAttach(frame, kTemplate));
    }
    std::vector<u16> bar;
    for (const win::MenuItem& item : frame.menu().items())
        bar.push_back(item.id);
    // With two items in the bar, after the first and before the last are the same gap, so this
    // order holds for either MenuPlace.
    EXPECT_THAT(bar, ElementsAre(1, kPullDown, 2));

    driver.press(win::Key::F5);
    EXPECT_EQ(commands, 1);
    LibMenuEnableItem(frame.menu(), kCommand, true);
    EXPECT_FALSE(frame.menu().isItemEnabled(kCommand));

    LibMenuRemove(frame, kPullDown);
    // The range runs from the first command to the last inclusive, so naming kCommand twice drops
    // exactly its key, and the next F5 leaves the count at 1.
    LibFrameDetach(frame, kCommand, kCommand);
    driver.press(win::Key::F5);
    EXPECT_EQ(commands, 1);
}

TEST_F(Windows, APlacementIsKeptPerUserAndComesBackOnTheScreen)
{
    win::Frame frame;
    const win::Driver::Thread ui{[&] { frame = makeFrame(); }};
    const auto restored = [&](u16 user) {
        // Moves the frame to a rectangle no check expects, so that what is read back can come from
        // the restore alone.
        frame.place(win::Rect{1, 1, 100, 100});
        EXPECT_TRUE(LibRestorePlacement(user, "PANEL", "MAIN", frame, nullptr));
        return frame.rect();
    };

    win::Placement saved;
    ASSERT_TRUE(LibQueryPlacement(office.admin, "PANEL", "MAIN", saved, nullptr));
    EXPECT_EQ(saved.rect, kNoRect);
    const win::Rect usual = restored(office.admin);
    EXPECT_GE(usual.width, 400);

    const win::Rect chosen{30, 40, 320, 240};
    frame.place(chosen);
    // Saved while minimized, the placement must still hold the chosen rectangle and not that of
    // the minimized frame.
    frame.minimize();
    ASSERT_TRUE(LibSavePlacement(office.admin, "PANEL", "MAIN", frame, nullptr));
    frame.restore();
    EXPECT_EQ(restored(office.admin), chosen);
    const int step = win::metric::kTitleBarHeight + win::metric::menuBarHeight();
    // Without a placement of its own a frame goes below and right of the last one placed so, not over it.
    const win::Rect next = restored(kOtherUser);
    EXPECT_EQ(next.size(), usual.size());
    // The y axis points up, so a step down the screen is subtracted while a step to the right is
    // added.
    EXPECT_EQ(next.origin(), (usual.origin() + win::Point{step, -step}));

    const profile::Path key{profile::Name::Placement, "PANEL/MAIN"};
    profile::write(profile::preferencesSection(kOtherUser), key, "9000,-50,20000,300,0");
    // Whatever numbers were saved, the frame has to come back wholly inside the desktop.
    EXPECT_TRUE(win::kDesktop.bounds().contains(restored(kOtherUser)));

    // An entry that cannot be read counts as nothing saved. The restore then falls back on what
    // LibSaveWindowState noted for the client class, which is why that call gets the client and
    // not the frame.
    profile::write(profile::preferencesSection(kOtherUser), key, "spoilt");
    frame.place(chosen);
    LibSaveWindowState(frame.client());
    EXPECT_EQ(restored(kOtherUser), chosen);
}

TEST_F(Windows, AFrameWithoutAPlacementPassesOverThePlaceOfOneThatShows)
{
    win::Frame shown;
    win::Frame next;
    const win::Driver::Thread ui{[&] {
        shown = makeFrame();
        next = makeFrame();
    }};
    const auto restored = [&](win::Frame frame) {
        EXPECT_TRUE(LibRestorePlacement(kOtherUser, "PANEL", "MAIN", frame, nullptr));
        return frame.rect().origin();
    };
    const win::Point first = restored(shown);
    // A place is passed over while a visible frame holds it, so this has to come before the loop.
    shown.show();
    // The cascade comes round to the first place after five, which the shown frame holds.
    std::vector<win::Point> places;
    // Four restores use up the other places and the fifth would land on the first again, so fewer
    // rounds would prove nothing.
    for (int step = 0; step < 5; ++step)
        places.push_back(restored(next));
    EXPECT_EQ(std::ranges::count(places, first), 0);
}

TEST_F(Windows, TheBusyWindowStaysHiddenUntilAskedAndItsCancelClearsTheSemaphore)
{
    BusyPtr busy{LibBusyCreate({}, "Opening the note", nullptr)};
    // Set means carry on. The semaphore starts set, and Cancel clears it.
    EXPECT_TRUE(busy->semCancel.isSet());
    EXPECT_FALSE(driver.find(shared::kBusyDialog));

    const win::Driver::Thread ui{[&] { LibBusyShow(busy.get()); }};
    const win::Dialog dialog = driver.waitForDialog(shared::kBusyDialog);
    EXPECT_EQ(dialog.child(shared::kBusyText).text(), "Opening the note");
    driver.click(dialog.child(win::kDialogCancel));
    EXPECT_FALSE(busy->semCancel.isSet());

    // Giving up the busy object destroys its dialog; the handle kept here can still be asked
    // whether the window lives.
    busy.reset();
    EXPECT_FALSE(dialog.alive());
}

TEST_F(Windows, TabPassesOverADisabledOkButton)
{
    win::Dialog dialog;
    const win::Driver::Thread ui{[&] {
        dialog = win::loadDialog({.resources = &desktopResources(), .id = shared::kListChoiceDialog});
        LibPositionDialog(win::kDesktop, dialog);
        dialog.show();
    }};
    // Halving an odd width can put the two centres one pel apart.
    EXPECT_NEAR(dialog.rect().center().x, win::kDesktop.bounds().center().x, 1);

    const auto press = [&](win::Key key) {
        // The list stands for both the first and the last control, so Tab leaves from it and
        // Back-tab returns to it.
        return LibDlgTabKeys(dialog, win::KeyEvent::of(key), win::kDialogOk, win::kDialogCancel,
                             shared::kListChoiceList, shared::kListChoiceList);
    };
    dialog.child(shared::kListChoiceList).setFocus();
    // With OK enabled the call declines the key and leaves it to the default dialog procedure.
    EXPECT_FALSE(press(win::Key::Tab));
    dialog.child(win::kDialogOk).disable();
    EXPECT_TRUE(press(win::Key::Tab));
    EXPECT_EQ(win::focusWindow().id(), win::kDialogCancel);
    EXPECT_TRUE(press(win::Key::Backtab));
    EXPECT_EQ(win::focusWindow().id(), shared::kListChoiceList);
}

TEST_F(Windows, AFullWorkbasketIsOnlyUsedAfterAYes)
{
    const ItemId payment = test::makeWorkbasket("Payment", 0);
    // A failed lookup and a missing exit both end up as null here, so the one assertion covers
    // both.
    WorkbasketExit* exit = findWorkbasketExit(payment, nullptr).value_or(nullptr);
    ASSERT_NE(exit, nullptr);

    const win::Driver::Thread worker;
    for (const auto answer : {win::BoxAnswer::Yes, win::BoxAnswer::No, win::BoxAnswer::Cancel}) {
        ItemId choice = office.inbox;
        // The exit waits in its message box until it is answered, so it runs on the worker while
        // the test reads the box and replies.
        worker.run([&] { EXPECT_EQ(exit({}, ExitType::Forward, {}, 0, {}, payment, choice), 0); });
        EXPECT_THAT(driver.waitForBox().value().text, HasSubstr("\"Payment\" is full"));
        driver.answerBox(answer);
        // The choice starts as the inbox, which is neither outcome, so the exit must have written
        // it: the workbasket after Yes, empty after No or Cancel.
        EXPECT_TRUE(answer == win::BoxAnswer::Yes ? choice == payment : choice.empty());
    }
}

} // namespace
} // namespace lumaris

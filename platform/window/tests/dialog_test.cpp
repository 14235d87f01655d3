// Dialogs, message boxes and help.
#include "platform/window/tests/scripted.h"

#include <future>
#include <thread>

namespace lumaris::win {

namespace {

constexpr ResourceId kDialog = 500;
enum : WindowId { kName = 10, kNote, kUrgent, kToday, kLater, kFirstList, kSecondList };

// The dialogs mostly run modally on a worker, while the test's own thread plays the user through
// the driver and then collects the end code from the future.
class Dialogs : public testing::Test {
protected:
    Dialogs()
    {
        using namespace layout;
        // The tilde marks the letter that Alt reaches. A label takes no input itself, so its
        // letter leads to the entry field after it. The value beside the blank and the two lists
        // give the layout test something that grows and something that hides.
        resources.addDialog(kDialog, "Forward",
                            column({grid(2, {label("~Name"), entry(kName), blank(), value(kNote)}),
                                    checkBox(kUrgent, "~Urgent"),
                                    group("When", {radio(kToday, "~Today"), radio(kLater, "~Later")}),
                                    row({list(kFirstList), list(kSecondList)}),
                                    buttons({button(kDialogOk, "OK").asDefault(),
                                             button(kDialogCancel, "Cancel"), helpButton()})}));
        // The help topic has the same id as the dialog, which is how F1 finds it.
        resources.addHelp(kDialog, "Forwarding", "Choose <b>where</b> it goes.");
    }

    // The result points to the fixture's resources, so it must not outlive the fixture.
    DialogSpec spec(Script script = {}, Window owner = {}) const
    {
        return {&resources, kDialog, scriptedProc, owner, kDesktop, keep(std::move(script))};
    }

    /// Runs it on a worker, and gives the dialog once it shows.
    Dialog start(const DialogSpec& dialog)
    {
        // The worker gets its own copy of the spec, so a caller may pass a temporary. The old
        // future must be spent before this assignment, since replacing one whose dialog still runs
        // would block until that dialog ends.
        result = std::async(std::launch::async, runDialog, dialog);
        return driver.waitForDialog(kDialog);
    }

    Driver driver;
    Resources resources;
    // Declared last and so destroyed first: a future from std::async waits for its task, which
    // keeps the resources and the driver there until the worker is done. A test must therefore end
    // each dialog it starts, even if it does not read the result.
    std::future<int> result;
};

TEST_F(Dialogs, TheKeyboardReachesEverything)
{
    const Dialog dialog = start(spec());
    EXPECT_EQ(focusWindow().id(), kName);
    // The first tab goes to the check box, passing over the value, which takes no focus. The space
    // checks the box, and the second tab goes on to the first radio button.
    driver.type("Ann\t \t");
    EXPECT_TRUE(Button{dialog.child(kUrgent)}.isChecked());
    driver.type(" ");
    // Down moves to the next radio button and checks it in the same step, which clears the other.
    driver.press(Key::Down);
    EXPECT_FALSE(Button{dialog.child(kToday)}.isChecked());
    EXPECT_TRUE(Button{dialog.child(kLater)}.isChecked());
    // From Later straight back to the check box: the radio buttons are one stop for the tab key.
    driver.press(Key::Backtab);
    EXPECT_EQ(focusWindow().id(), kUrgent);
    driver.press('n', key::kAlt);
    // Coming back by Alt selects the old text, so "Bo" replaces "Ann".
    driver.type("Bo");
    EXPECT_EQ(dialog.child(kName).text(), "Bo");
    driver.press(Key::Newline);
    EXPECT_EQ(result.get(), kDialogOk);
}

TEST_F(Dialogs, EveryOtherEndGivesCancel)
{
    // Two ends come from the user and two from the program; the last two call the dialog from a
    // thread that does not run it.
    const std::function<void(Dialog)> ends[] = {
        [&](Dialog) { driver.press(Key::Escape); }, [&](Dialog dialog) { driver.close(dialog); },
        [](Dialog dialog) { dialog.destroy(); }, [](Dialog dialog) { dialog.post(msg::kQuit); }};
    const Window owner = scriptedFrame().client();
    for (const auto& end : ends) {
        end(start(spec({}, owner)));
        EXPECT_EQ(result.get(), kDialogCancel);
        // The focus may come back after the result is there, so it is looked at only once all is
        // quiet.
        driver.waitForIdle();
        EXPECT_EQ(focusWindow(), owner);
    }
    // No dialog has this id, so the call returns at once without showing anything, and its answer
    // differs from Cancel.
    EXPECT_EQ(runDialog({&resources, kDialog + 1}), kDialogFailed);
}

TEST_F(Dialogs, MayEndDuringInitialisationOrDestroyItself)
{
    bool shown = false;
    // Runs on the test's own thread, as the dialog ends itself without a user. Ending it during
    // kInitDialog must keep it from ever being shown, so kShow must not arrive.
    EXPECT_EQ(runDialog(spec([&](const Message& m) {
                  if (m.id == msg::kInitDialog)
                      Dialog{m.window}.end(7);
                  shown |= m.id == msg::kShow;
                  return kPass;
              })),
              7);
    EXPECT_FALSE(shown);

    // The message is posted, so it is handled after the initialisation. The result set by end()
    // has to survive the destruction that follows in the same handler; a bare destroy() would give
    // Cancel.
    EXPECT_EQ(runDialog(spec([](const Message& m) {
                  if (m.id == msg::kInitDialog)
                      m.window.post(msg::kUser);
                  if (m.id == msg::kUser && Dialog{m.window}.end(8))
                      m.window.destroy();
                  return kPass;
              })),
              8);
}

TEST_F(Dialogs, BlockTheOwnersFrameAndGiveTheFocusBack)
{
    const Window client = scriptedFrame().client();
    const auto field = addControl<EntryField>(client, 1);
    const auto box = addControl<Button>(client, 2, Button::kCheckBox, {10, 10, 100, 20});
    field.setFocus();
    // The owner given is a control, yet the whole frame around it is blocked, as the click on the
    // check box beside it shows.
    const Dialog dialog = start(spec({}, field));
    driver.click(box);
    EXPECT_FALSE(box.isChecked());
    driver.click(dialog.child(kDialogOk));
    EXPECT_EQ(result.get(), kDialogOk);
    driver.waitForIdle();
    EXPECT_EQ(focusWindow(), field);
    driver.click(box);
    EXPECT_TRUE(box.isChecked());
}

// A worker runs a dialog over a window of the main thread, and a third thread ends it by a post alone.
TEST_F(Dialogs, AWorkersDialogOverAnotherThreadsWindowEndsByAPost)
{
    constexpr MessageId kWithdraw = msg::kUser + 1;
    constexpr int kWithdrawn = 176;
    const Window client = scriptedFrame().client();
    const auto field = addControl<EntryField>(client, 1);
    const auto box = addControl<Button>(client, 2, Button::kCheckBox, {10, 10, 100, 20});
    field.setFocus();
    // The post only queues kWithdraw. The procedure handles it on the worker, so end() is called
    // on the dialog's own thread, and the 0 it returns marks the message as answered.
    const Dialog dialog = start(spec(
        [](const Message& m) -> std::optional<Answer> {
            if (m.id != kWithdraw)
                return kPass;
            Dialog{m.window}.end(kWithdrawn);
            return 0;
        },
        client));
    ASSERT_TRUE(dialog);
    EXPECT_NE(dialog.processId(), 0U);

    // Neither the clicks nor the typed x may reach the owner's frame while the dialog is open.
    driver.click(box);
    driver.click(field);
    driver.type("x");
    EXPECT_FALSE(box.isChecked());
    EXPECT_EQ(field.text(), "");
    EXPECT_TRUE(dialog.isShowing());

    std::thread{[dialog] { dialog.post(kWithdraw); }}.join();
    // The thread that made the owner's window is blocked in this wait, so the dialog has to end
    // without its help. The time limit reports a lost post here before get() could wait for it.
    ASSERT_EQ(result.wait_for(std::chrono::seconds{60}), std::future_status::ready);
    EXPECT_EQ(result.get(), kWithdrawn);
    driver.waitForIdle();
    EXPECT_EQ(focusWindow(), field);
    driver.click(field);
    driver.type("y");
    driver.click(box);
    EXPECT_TRUE(box.isChecked());
    // Only the y: the x typed earlier was dropped, not kept back for the field.
    EXPECT_EQ(field.text(), "y");
}

TEST_F(Dialogs, LayOutWithoutOverlapAndFollowTheirContents)
{
    // Loaded but not run, so the test can change the controls on its own thread without a worker.
    const Dialog dialog = loadDialog(spec());
    const int listWidth = dialog.child(kSecondList).size().width;
    dialog.child(kFirstList).hide();
    // The remaining list takes the width of the hidden one and also the gap between them, hence
    // more than double.
    EXPECT_GT(dialog.child(kSecondList).size().width, 2 * listWidth);
    dialog.child(kFirstList).show();

    const std::string text(90, 'x');
    // The value has to grow with its text and the dialog with it, so the check for overlaps below
    // runs on the layout after that growth.
    dialog.child(kNote).setText(text);
    EXPECT_GE(dialog.child(kNote).size().width, Font{}.textWidth(text));
    Region taken;
    for (const Window control : dialog.children()) {
        EXPECT_TRUE(dialog.bounds().contains(control.rect()));
        // The group's box surrounds its radio buttons and would overlap them by design.
        if (control.text() == "When")
            continue;
        // Each control is compared with those before it and then added, so every pair is checked
        // once.
        for (const Rect& other : taken.rects())
            EXPECT_FALSE(other.intersects(control.rect())) << control.id();
        taken.add(control.rect());
    }
}

/// The lengths of the runs of `first` and `second` down the middle of the picture, in order. Pixels of other
/// colours, such as a frame, end a run and are left out.
std::vector<int> bandsDownTheMiddle(const Image& picture, Color first, Color second)
{
    std::vector<int> bands;
    std::optional<Color> last;
    // Starts at the greatest y, the top of the picture. With S and P for the two colours and X for
    // another, S S P P P X S gives 2, 3 and 1.
    for (int y = picture.size().height - 1; y >= 0; --y) {
        const Color pixel = picture.at({picture.size().width / 2, y});
        if (pixel != first && pixel != second) {
            last.reset();
            continue;
        }
        // An empty optional differs from every colour, so the first wanted pixel, and the first
        // after a foreign one, opens a new band. That also keeps back() from being called on an
        // empty vector.
        if (pixel != last)
            bands.push_back(0);
        ++bands.back();
        last = pixel;
    }
    return bands;
}

TEST_F(Dialogs, ATallListShowsOnlyWholeRowsAtEveryHeight)
{
    using namespace layout;
    enum : WindowId { kText = 20, kTopics };
    resources.addDialog(1, "Topics",
                        column({row({multiLine(kText).lines(7), list(kTopics).with(ListBox::kMultiple)}),
                                buttons({button(kDialogOk, "OK")})}));
    const Dialog dialog = loadDialog({&resources, 1});
    const ListBox topics{dialog.child(kTopics)};
    // The texts are blank so that no letter breaks up a band in the middle column.
    for (int index = 0; index < 60; ++index)
        topics.insert(" ");
    // Every other row is selected, so that the rows show as bands; the last selection scrolls to the top.
    for (int index = 58; index >= 0; index -= 2)
        topics.select(index);
    dialog.show();
    const Size natural = dialog.size();
    // The colours of the first row, which is selected, and of the one below it.
    const Image first = driver.grab(topics);
    const int middle = first.size().width / 2;
    // Six pixels below the top, past the frame and inside the first row. The walk down from there
    // stops at the first change of colour, which is the unselected row.
    int y = first.size().height - 6;
    const Color selected = first.at({middle, y});
    while (y > 0 && first.at({middle, y}) == selected)
        --y;
    const Color plain = first.at({middle, y});

    for (const int taller : {0, 7, 13, 19, 31}) {
        // Each height is counted from the natural one, not from the one before, so the dialog is
        // 0, 7, 13, 19 and 31 pixels taller.
        dialog.place({dialog.rect().x, dialog.rect().y, natural.width, natural.height + taller});
        driver.waitForIdle();
        const std::vector<int> bands = bandsDownTheMiddle(driver.grab(topics), selected, plain);
        // With fewer bands the comparison below would say little. A row cut off at the bottom
        // would show as a shorter band than the first.
        ASSERT_GE(bands.size(), 4U) << taller;
        for (const int band : bands)
            EXPECT_EQ(band, bands.front()) << "a row shows in part, " << taller << " px taller";
    }
}

TEST_F(Dialogs, HoldRegisteredClasses)
{
    registerClass("Probe", {[](const Message& m) -> Answer {
                      if (m.id != msg::kCreate)
                          return defaultProc(m);
                      const CreateEvent event = CreateEvent::from(m);
                      // An answer other than 0 to kCreate refuses the window, so the comparison is
                      // true when something is wrong. The rectangle must already have a size,
                      // which means the layout is worked out before the control is made.
                      return *event.data.as<const std::vector<u16>*>() != std::vector<u16>{10, 4} ||
                             event.spec.text != "Up" || event.spec.rect.empty();
                  }});
    resources.addDialog(1, "Good", layout::column({layout::custom("Probe", 5, "Up", {10, 4})}));
    resources.addDialog(2, "Refused", layout::column({layout::custom("Probe", 5, "Down")}));
    EXPECT_TRUE(loadDialog({&resources, 1}).child(5));
    // The text "Down" is refused by the class, and one refused control makes the whole dialog fail
    // to load.
    EXPECT_FALSE(loadDialog({&resources, 2}));
}

TEST_F(Dialogs, BoxesAnswerTheirKeys)
{
    // Newline takes the default button, the first unless the style says the second. Escape gives
    // Cancel even for a box of Yes and No, which has no such button.
    const std::tuple<u32, Key, BoxAnswer> cases[] = {
        {box::kYesNo, Key::Newline, BoxAnswer::Yes},
        {box::kYesNo | box::kSecondIsDefault, Key::Newline, BoxAnswer::No},
        {box::kYesNo, Key::Escape, BoxAnswer::Cancel},
        {box::kOk | box::kError, Key::Newline, BoxAnswer::Ok},
        {box::kRetryCancel | box::kError, Key::Newline, BoxAnswer::Retry},
        {box::kRetryCancel | box::kSecondIsDefault, Key::Newline, BoxAnswer::Cancel},
        {box::kRetryCancel, Key::Escape, BoxAnswer::Cancel},
        {box::kCancel | box::kInformation, Key::Newline, BoxAnswer::Cancel}};
    for (const auto& [style, key, expected] : cases) {
        // The call blocks until the box is answered, so it runs on a worker while this thread
        // presses the key.
        auto answer = std::async(std::launch::async, messageBox, BoxSpec{.text = "Sure?", .style = style});
        EXPECT_EQ(driver.waitForBox().value().text, "Sure?");
        driver.waitForIdle();
        driver.press(key);
        EXPECT_EQ(answer.get(), expected) << style;
    }
}

TEST_F(Dialogs, AWindowDestroyedDuringItsOwnBoxOrLoopGoesOnlyOnceItsProcedureReturns)
{
    // The box or the loop ends when the frame is destroyed; the client's block must still be there after
    // it, and nothing may reach the client until it goes.
    enum : MessageId { kShowBox = msg::kUser, kWait, kLater };
    for (const MessageId nested : {kShowBox, kWait}) {
        // The log, the mutex and the frame are declared before the thread, so they are still there
        // until it has gone.
        Log log;
        std::mutex mutex;
        const auto note = [&](std::string line) {
            const std::lock_guard lock{mutex};
            log.push_back(std::move(line));
        };
        Frame frame;
        const Driver::Thread ui{[&] {
            frame = scriptedFrame([&](const Message& m) -> std::optional<Answer> {
                const Window client = m.window;
                if (m.id == kShowBox)
                    messageBox({.owner = client, .text = "Going?", .style = box::kYesNo});
                // The loop without a box: it handles messages inside the procedure until the
                // client is no longer alive.
                if (m.id == kWait)
                    dispatchUntil([client] { return !client.alive(); });
                if (m.id == kShowBox || m.id == kWait) {
                    // Tries both ways to the destroyed client from inside its own procedure.
                    // Neither may arrive, or "later" would be in the log.
                    client.post(kLater);
                    note("returned, alive " + std::to_string(client.alive()) + ", answers " +
                         std::to_string(client.send(kLater).value()));
                }
                // This kLater is the message declared in this test, and it hides the radio
                // button's id of the same name.
                if (m.id == kLater)
                    note("later");
                if (m.id == msg::kDestroy)
                    note("destroyed");
                // A delivered kLater would answer 1, so the 0 in the log shows that the send
                // reached no procedure.
                return m.id == kLater ? std::optional<Answer>{1} : kPass;
            });
        }};
        const Window client = frame.client();
        client.post(nested);
        if (nested == kShowBox) {
            ASSERT_TRUE(driver.waitForBox());
        }
        ASSERT_TRUE(driver.waitForIdle());
        frame.destroy();
        client.post(kLater);
        ASSERT_TRUE(driver.waitForIdle());
        // The order is the point: the procedure goes on after the nested call with a window that
        // is no longer alive, and kDestroy comes only once it has returned.
        EXPECT_EQ(log, (Log{"returned, alive 0, answers 0", "destroyed"})) << nested;
        EXPECT_FALSE(client.alive() || frame.alive() || driver.openBox());
    }
}

TEST_F(Dialogs, HelpIsFoundThroughTheOwner)
{
    Param missing;
    const Frame top = scriptedFrame([&](const Message& m) -> std::optional<Answer> {
        if (m.id == msg::kHelpError)
            missing = m.first;
        return m.id == msg::kQueryKeysHelp ? std::optional<Answer>{77} : kPass;
    });
    const HelpInstance help = HelpInstance::create(resources, "Help");
    help.attach(top);
    // The frame names 77 as the topic for its keys, and the resources hold no such topic. The call
    // fails, and the frame hears of it with the missing id.
    EXPECT_FALSE(help.showKeys());
    EXPECT_EQ(missing, Param{77});

    const Dialog dialog = start(spec({}, top.client()));
    driver.press(Key::F1);
    const Window text = driver.find(MultiLineField::kClass);
    // The help belongs to the frame, so F1 in the dialog finds it by way of the owner. The tags
    // are shown as they are written.
    EXPECT_EQ(text.text(), "Choose <b>where</b> it goes.");

    // The viewer's index holds every topic, help on help too, and marks the one that shows.
    const auto lists = text.parent().children();
    // Searched among the neighbours of the viewer's text, because the dialog behind it has list
    // boxes of its own.
    const auto index = std::ranges::find_if(lists, [](Window w) { return w.className() == ListBox::kClass; });
    ASSERT_NE(index, lists.end());
    const ListBox topics{*index};
    EXPECT_EQ(topics.itemText(topics.selected()), "Forwarding");
    ASSERT_TRUE(help.showIndex());
    EXPECT_EQ(text.text().substr(0, 8), "Press F1");
    EXPECT_EQ(topics.itemText(topics.selected()), "Using help");
    // Lets the worker's runDialog() return, since the fixture's future waits for it at the end of
    // the test.
    dialog.end(0);
}

} // namespace

} // namespace lumaris::win

/*
 * Works controls both as a program does, through their methods, and as a user does, through the
 * driver's keys and clicks, and checks their state, their pictures and what their owner hears. The
 * fixture supplies a scripted frame whose procedure logs the controls' notices, changes of focus
 * left out, and then hands the message to the script that a test may set. Notices pile up until a
 * test takes them, so a comparison covers all that came since the last taking. Points and pictures
 * count y from the bottom, so the first line of a list has the greatest y.
 */
#include "platform/kernel/code_page.h"
#include "platform/kernel/machine.h"
#include "platform/window/tests/scripted.h"
#include "platform/window/toolkit.h"

#include <numeric>

namespace lumaris::win {

namespace {

using Notices = std::vector<Notice>;

class Controls : public testing::Test {
protected:
    std::optional<Answer> ownerProc(const Message& m)
    {
        // Decoded before the id is known, so the value means something only once the test below
        // finds kControl.
        const Notice notice = ControlEvent::from(m).notice;
        if (m.id == msg::kControl && notice != Notice::FocusGained && notice != Notice::FocusLost)
            notices.push_back(notice);
        // The script sees a message after its notice is logged, so it cannot keep a notice out of
        // the log. Without a script, kPass leaves the message to the usual handling.
        return script ? script(m) : kPass;
    }

    // Empties the log as it hands it over, so that the next comparison starts from nothing.
    Notices takeNotices() { return std::exchange(notices, {}); }

    Driver driver;
    Notices notices;
    Script script;
    // Declared last, because the procedure uses the notices and the script, and messages can reach
    // it as soon as the frame is being made.
    Window client = scriptedFrame([this](const Message& m) { return ownerProc(m); }).client();
};

TEST_F(Controls, AnEntryFieldReportsOnlyTheUsersChangesAndKeepsItsLimit)
{
    const auto field = addControl<EntryField>(client, 1);
    field.setLimit(4);
    field.setText("\x84x");
    field.select(1, 2);
    // Neither setText() nor select() counts as the user's change.
    EXPECT_EQ(takeNotices(), Notices{});

    // The focus goes to the field and away again, which must leave the selection at 1 to 2. The
    // typed b then replaces the x instead of being added after it.
    field.setFocus();
    client.setFocus();
    driver.waitForIdle();
    EXPECT_EQ(field.selection(), (TextSelection{1, 2}));
    field.setFocus();
    driver.type("b");
    EXPECT_EQ(takeNotices(), Notices{Notice::Changed});
    // The text is two bytes long here and the limit is 4, so the paste takes only "cd" of the
    // five. It reports Overflow first and Changed after it; the h then finds no room and gives
    // Overflow alone.
    setClipboardText("cdefg");
    driver.press('v', key::kCtrl);
    driver.type("h");
    // The literal is split because b, c and d are hexadecimal digits, which the escape would
    // otherwise swallow.
    EXPECT_EQ(field.text(), "\x84"
                            "bcd");
    EXPECT_EQ(takeNotices(), (Notices{Notice::Overflow, Notice::Changed, Notice::Overflow}));
}

TEST_F(Controls, NothingLeavesAMaskedFieldOrEntersAReadOnlyOne)
{
    setClipboardText("before");
    // The masked field must come first: its cut leaves "before" on the clipboard, while the
    // read-only field's cut replaces that with "secret". Neither cut changes the field's text.
    for (const u32 style : {EntryField::kMasked, EntryField::kReadOnly}) {
        const auto field = addControl<EntryField>(client, 1, style);
        field.setText("secret");
        field.selectAll();
        field.cut();
        EXPECT_EQ(field.text(), "secret");
        EXPECT_EQ(clipboardText(), style == EntryField::kMasked ? "before" : "secret");
    }
}

TEST_F(Controls, UnusedKeysAndAllReleasesGoToTheOwner)
{
    Log keys;
    script = [&](const Message& m) {
        // The field uses up the press of a, so only its release arrives here. It has no use for a
        // tab, so both halves of that key do.
        if (const KeyEvent key = KeyEvent::from(m); m.id == msg::kKey)
            keys.push_back(std::string(1, static_cast<char>(key.character)) +
                           (key.isPress() ? " down" : " up"));
        return kPass;
    };
    addControl<EntryField>(client, 1).setFocus();
    driver.type("a\t");
    EXPECT_EQ(keys, (Log{"a up", "\t down", "\t up"}));
}

// Stands outside the fixture, whose driver would exist before the body runs, so that the code page
// is set before the driver and the field are made.
TEST(DoubleByteField, CountsBytes)
{
    ASSERT_FALSE(failed(kernel::attachToMachine()));
    ASSERT_FALSE(failed(kernel::setMachineCodePage(kernel::kJapaneseCodePage)));
    ASSERT_EQ(kernel::CodePage::current().number(), kernel::kJapaneseCodePage);
    const Driver driver;
    const auto field = addControl<EntryField>(scriptedFrame().client(), 1);
    field.setLimit(5);
    field.setFocus();
    // Three characters of two bytes each and a z. Two of them fill 4 of the 5 bytes, the third
    // would need 6 and is refused whole rather than split, and the z then fits as the fifth byte.
    driver.type("\x82\xA0\x82\xA2\x82\xA4z");
    EXPECT_EQ(field.text(), "\x82\xA0\x82\xA2z");
    EXPECT_EQ(field.selection().cursor, 5);
}

TEST_F(Controls, AMultiLineFieldGivesBackItsBytes)
{
    const auto field = addControl<MultiLineField>(client, 1);
    // Holds each byte value once, zero included, so a field that stops at a null or converts a
    // byte cannot give the text back.
    std::string bytes(256, '\0');
    std::iota(bytes.begin(), bytes.end(), '\0');
    bytes += "one\r\ntwo\n\r\nthree";
    field.setText(bytes);
    EXPECT_EQ(field.text(), bytes);
    // Four breaks make five lines: the line feed among the 256 bytes, the one after "one", the one
    // after "two" and the one of the empty line. The lone carriage return among the bytes breaks
    // nothing.
    EXPECT_EQ(field.lineCount(), 5);

    ASSERT_TRUE(field.find("TWO", Case::Ignored));
    // The 256 bytes and "one" with its two-byte break come first, so "two" starts at 256 + 5 =
    // 261.
    EXPECT_EQ(field.selection(), (TextSelection{261, 264}));
    field.setFocus();
    // The 2 replaces the found word, and the typed newline goes in as a carriage return and a line
    // feed. Delete then removes the bare line feed that stood after "two".
    driver.type("2\n");
    driver.press(Key::Delete);
    EXPECT_EQ(field.text(), bytes.substr(0, 261) + "2\r\n\r\nthree");
    // The word still stands at 256, but the search runs on from the selection and does not wrap
    // round.
    EXPECT_FALSE(field.find("one", Case::Ignored));
}

TEST_F(Controls, TheProgramEditsAReadOnlyFieldAndTheUserUndoes)
{
    const auto field = addControl<MultiLineField>(client, 1, EntryField::kReadOnly);
    // The cursor stands after "bc". Inserting "a" in front has to move it along, or "def" would
    // land inside the text; the result is "abcdef". The erase reaches far past the end and stops
    // there, leaving "abcd".
    field.insert("bc");
    field.insertAt(0, "a");
    field.insert("def");
    field.erase(4, 99999);
    field.setFocus();
    driver.type("x\b");
    EXPECT_EQ(field.text(), "abcd");
    // The program's own edits leave nothing to undo, and the refused keys add nothing.
    EXPECT_EQ(field.undoKind(), UndoKind::None);

    field.setReadOnly(false);
    field.select(1, 3);
    field.cut();
    EXPECT_EQ(field.undoKind(), UndoKind::Cut);
    field.undo();
    EXPECT_EQ(field.text(), "abcd");
    // Undoing the cut brings the text back but does not clear the mark of a change.
    EXPECT_TRUE(field.isChanged());
}

TEST_F(Controls, AListSortsSearchesAndSelects)
{
    const auto list = addControl<ListBox>(client, 1, ListBox::kMultiple);
    // Each item carries its own literal as its handle, so the handle at index 1 shows that handles
    // move along with their texts. The order is Apple, fig, pear.
    for (const char* text : {"pear", "Apple", "fig"})
        list.insert(text, ListBox::kAscending, text);
    EXPECT_STREQ(list.itemHandle(1).as<const char*>(), "fig");
    EXPECT_EQ(list.find("apple"), ListBox::kNone);
    EXPECT_EQ(list.find("apple", Case::Ignored), 0);

    list.select(0);
    driver.click(list, driver.itemPosition(list, 2));
    EXPECT_EQ(takeNotices(), Notices{Notice::Selected});
    // The inner call gives the first selected index, 0, and the outer one the next after it. The
    // click thus added item 2 without dropping item 0.
    EXPECT_EQ(list.selected(list.selected()), 2);
    driver.doubleClick(list, driver.itemPosition(list, 1));
    EXPECT_EQ(takeNotices().back(), Notice::Enter);
    EXPECT_EQ(list.selected(0), 1);
}

TEST_F(Controls, TheOwnerDrawsLines)
{
    constexpr Color kGreen = Color::rgb(0x00AA00);
    // Set before the list exists, so that the height is ready whenever the list first asks for it.
    script = [&](const Message& m) -> std::optional<Answer> {
        // The pointer is followed only after the id matches, since other messages carry something
        // else in their second parameter.
        if (auto* item = m.second.as<DrawItem*>(); m.id == msg::kDrawItem && item->text == "green")
            item->painter.fill(item->rect, kGreen);
        return m.id == msg::kMeasureItem ? std::optional{Param::words(30, 100)} : kPass;
    };
    const auto list = addControl<ListBox>(client, 1, ListBox::kOwnerDrawn);
    list.insert("plain");
    list.insert("green");
    EXPECT_EQ(driver.itemPosition(list, 0).y - driver.itemPosition(list, 1).y, 30);
    EXPECT_EQ(driver.grab(list).at(driver.itemPosition(list, 1)), kGreen);
}

TEST_F(Controls, ACombinationBoxClosesItsListThroughItsProcedure)
{
    const auto combo = addControl<ComboBox>(client, 1);
    // Static, so that the lambda below can reach it without a capture.
    static Log requests;
    combo.subclass([](const Message& m) {
        if (m.id == msg::kShowList)
            requests.push_back(m.first ? "open" : "close");
        // Passes the request on to the class's own procedure; without that the list would neither
        // open nor close.
        return findClass(ComboBox::kClass)->procedure(m);
    });
    combo.insert("Invoices");
    combo.insert("Letters");
    combo.select(0);
    EXPECT_EQ(combo.text(), "Invoices");
    EXPECT_EQ(combo.children().front().size().height, metric::controlHeight());

    driver.click(combo, Point{195, 110});
    ASSERT_TRUE(combo.isListShowing());
    driver.click(combo, driver.itemPosition(combo, 1));
    EXPECT_EQ(combo.text(), "Letters");
    EXPECT_EQ(takeNotices(), (Notices{Notice::ListShowing, Notice::Selected, Notice::Changed}));

    // F4 opens the list and a click elsewhere closes it, then Alt+Down opens it and the loss of
    // the focus closes it. With the two earlier clicks that makes three pairs of requests.
    driver.press(Key::F4);
    driver.click(client, Point{400, 10});
    driver.press(Key::Down, key::kAlt);
    client.setFocus();
    EXPECT_EQ(requests, (Log{"open", "close", "open", "close", "open", "close"}));
}

TEST_F(Controls, AScrollBarLeavesStepsToItsOwner)
{
    std::vector<ScrollEvent> events;
    script = [&](const Message& m) {
        if (m.id == msg::kVerticalScroll)
            events.push_back(ScrollEvent::from(m));
        return kPass;
    };
    const auto bar = addControl<ScrollBar>(client, 1, ScrollBar::kVertical, {0, 0, 14, 300});
    // A position of 100,000 does not fit in 16 bits, so the reports have to carry it whole. It
    // puts the slider a fifth of the way down, and a press at y 40 falls well below it, which asks
    // for a page forward.
    bar.set(100'000, 0, 500'000);
    bar.setThumbSize(1000, 501'000);
    const auto button = [&](MessageId id) {
        Message message = PointerEvent{{7, 40}}.message(id);
        message.window = bar;
        host::pointer(message);
    };

    // The release of a click is on its way before the bar sees the press, however long the bar then takes.
    button(msg::kButton1Down);
    button(msg::kButton1Up);
    driver.waitForIdle();
    ASSERT_EQ(events.size(), 2U);
    EXPECT_EQ(events[0].command, ScrollCommand::PageForward);
    EXPECT_EQ(events[1].command, ScrollCommand::End);
    EXPECT_EQ(events[1].position, 100'000);
    // The owner never calls set() in answer, so the bar stays where it was.
    EXPECT_EQ(bar.position(), 100'000);

    // Held, the bar asks again and again until the release.
    events.clear();
    button(msg::kButton1Down);
    driver.waitUntil([&] { return events.size() >= 2; });
    button(msg::kButton1Up);
    driver.waitForIdle();
    ASSERT_GE(events.size(), 3U);
    // The last event is left out, being the End that the release brings. The size check above
    // keeps the range valid.
    EXPECT_TRUE(std::all_of(events.begin(), events.end() - 1,
                            [](const ScrollEvent& e) { return e.command == ScrollCommand::PageForward; }));
    EXPECT_EQ(events.back().command, ScrollCommand::End);
    EXPECT_EQ(bar.position(), 100'000);
}

// One owner works several bars, and tells them apart by the id that each report carries beside the slider.
TEST_F(Controls, EachScrollBarSaysWhichItIs)
{
    std::vector<ScrollEvent> events;
    script = [&](const Message& m) {
        if (m.id == msg::kHorizontalScroll)
            events.push_back(ScrollEvent::from(m));
        return kPass;
    };
    const auto left = addControl<ScrollBar>(client, 3110, 0, {0, 0, 300, 14});
    const auto width = addControl<ScrollBar>(client, 3111, 0, {0, 40, 300, 14});
    left.set(-70'000, -100'000, 100'000);
    width.set(70'000, 0, 100'000);

    // As a real click arrives, the release is on its way before the bar sees the press, so that a bar on a
    // busy machine does not take the click for a held button and step again.
    const auto click = [&](Window bar) {
        for (const MessageId id : {msg::kButton1Down, msg::kButton1Up}) {
            Message message = PointerEvent{{290, 7}}.message(id);
            message.window = bar;
            host::pointer(message);
        }
        // Lets the first bar finish its two reports before the next is clicked, so that the events
        // come in pairs.
        driver.waitForIdle();
    };
    click(width);
    click(left);
    ASSERT_EQ(events.size(), 4U);
    // Two reports for each click, the step and its End. Cut to 16 bits, 70,000 would read as
    // 4,464, and the negative position also tests the sign.
    const std::pair<WindowId, i32> expected[] = {
        {3111, 70'000}, {3111, 70'000}, {3110, -70'000}, {3110, -70'000}};
    for (size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].id, expected[i].first) << i;
        EXPECT_EQ(events[i].position, expected[i].second) << i;
    }
    EXPECT_EQ(events[1].command, ScrollCommand::End);
}

TEST_F(Controls, ATableAsksOnlyForWhatIsInView)
{
    std::vector<RowKey> asked;
    script = [&](const Message& m) {
        if (m.id == msg::kQueryRowText)
            asked.push_back(m.second.as<RowText*>()->row);
        return kPass;
    };
    const auto table = addControl<Table>(client, 1, 0, {0, 0, 400, 300});
    table.setColumns({{"Title"}, {"Pages", 6, true}});
    std::vector<RowKey> keys(100'000);
    std::iota(keys.begin(), keys.end(), 1);
    table.append(keys);
    // Index 1 holds key 2, since the keys start at 1. Shift+Down extends the selection to key 3,
    // and the click with Ctrl adds index 5, which is key 6.
    driver.click(table, driver.itemPosition(table, 1));
    driver.press(Key::Down, key::kShift);
    driver.click(table, driver.itemPosition(table, 5), key::kCtrl);
    EXPECT_EQ(table.selectedRows(), (std::vector<RowKey>{2, 3, 6}));

    // Takes out keys 3 and 4. The selection follows keys and not places, so 6 stays selected
    // though its row moves up by two.
    table.remove(std::span{keys}.subspan(2, 2));
    EXPECT_EQ(table.selectedRows(), (std::vector<RowKey>{2, 6}));
    driver.press(Key::End);
    takeNotices();
    driver.press(Key::Newline);
    EXPECT_EQ(takeNotices(), Notices{Notice::Enter});
    EXPECT_EQ(table.selectedRows(), std::vector<RowKey>{100'000});
    driver.grab(table);
    // One request serves both columns, and later drawing uses the remembered text.
    EXPECT_EQ(std::count(asked.begin(), asked.end(), 100'000), 1);
    EXPECT_LT(asked.size(), 60U);

    asked.clear();
    // Makes the table forget this one row, so the next picture asks for it and for none of its
    // neighbours.
    table.refresh(std::span{keys}.last(1));
    driver.grab(table);
    EXPECT_EQ(asked, std::vector<RowKey>{100'000});
    driver.press('a', key::kCtrl);
    // Keys 3 and 4 are in this range but already gone, which does no harm. Of the 100,000 rows the
    // upper 50,000 are left, all still selected.
    table.remove(std::span{keys}.first(50'000));
    EXPECT_EQ(table.selectedRows().size(), 50'000U);
}

TEST_F(Controls, ARightAlignedHeadingKeepsClearOfTheHeadingAfterIt)
{
    // A narrow column is as wide as its heading, which then ends right at the line before the next.
    const auto table = addControl<Table>(client, 1, 0, {0, 0, 400, 200});
    table.setColumns({{"Priority", 1, true}, {"State", 10}});
    const Image picture = driver.grab(table);
    // The rows are empty, so the only dark pixels at the top are the headings' letters.
    const auto inked = [&](int x) {
        for (int y = picture.size().height - 40; y < picture.size().height; ++y) {
            const Color c = picture.at({x, y});
            if (c.red + c.green + c.blue < 3 * 96)
                return true;
        }
        return false;
    };
    int widestGap = 0;
    int lastInk = -1;
    for (int x = 0; x < picture.size().width; ++x) {
        if (!inked(x))
            continue;
        // Counts only blank columns between two inked ones: ink at 50 and then at 61 gives a gap
        // of 10. The margins at both sides are left out, so the widest gap is the one between the
        // headings.
        if (lastInk >= 0)
            widestGap = std::max(widestGap, x - lastInk - 1);
        lastInk = x;
    }
    EXPECT_GE(widestGap, 10);
}

} // namespace

} // namespace lumaris::win

// One story, told off screen through the driver and on an X server with real keys and clicks.
#include "platform/window/tests/scripted.h"
#include "tests/support/helper_process.h"

#include <atomic>
#include <future>

namespace lumaris::win {

namespace {

constexpr u16 kFrameId = 1;
constexpr u16 kFileMenu = 10;
constexpr u16 kEditMenu = 20;
constexpr u16 kErase = 21;
constexpr u16 kAsk = 22;
constexpr u16 kDialog = 30;
constexpr u16 kAccept = 31;

Answer lettersOnlyProc(const Message& message)
{
    if (message.id == msg::kKey && std::isdigit(KeyEvent::from(message).character))
        return true;
    return findClass(EntryField::kClass)->procedure(message);
}

class Input : public testing::TestWithParam<Driver::Screen> {
protected:
    void SetUp() override
    {
        if (isReal()) {
            server_ = test::Process::program("Xvfb",
                                             {"-displayfd", "1", "-screen", "0", "1024x768x24", "-noreset"});
            setenv("DISPLAY", (":" + server_->readLine()).c_str(), 1);
            setenv("QT_QPA_PLATFORM", "xcb", 1);
            unsetenv(kUnattendedVariable);
        }
        resources.addMenu(
            kFrameId, {submenu(kFileMenu, "~File", {menuItem(11, "~Nothing")}),
                       submenu(kEditMenu, "~Edit", {menuItem(kErase, "~Erase"), menuItem(kAsk, "~Ask")})});
        resources.addAccelerators(kFrameId, {{KeyEvent::of('e', key::kCtrl), kErase}});
        resources.addDialog(kDialog, "Question", layout::column({layout::button(kAccept, "Accept")}));
    }

    static bool isReal() { return GetParam() == Driver::Screen::Host; }

    void xdotool(const kernel::Arguments& arguments) const
    {
        driver.waitForIdle();
        ASSERT_EQ(test::run("xdotool", arguments).exitCode, 0);
    }

    void moveTo(Window window, Point point) const
    {
        const Point at = window.mapTo(kDesktop, point);
        xdotool({"mousemove", std::to_string(at.x), std::to_string(kDesktop.size().height - 1 - at.y)});
    }

    void click(Window window) const
    {
        if (!isReal())
            return driver.click(window);
        moveTo(window, window.bounds().center());
        xdotool({"click", "1"});
    }

    void doubleClick(Window window, Point at) const
    {
        if (!isReal())
            return driver.doubleClick(window, at);
        moveTo(window, at);
        xdotool({"click", "--repeat", "2", "--delay", "80", "1"});
    }

    void type(const std::string& text) const { isReal() ? xdotool({"type", text}) : driver.type(text); }

    void press(char letter, u16 modifier) const
    {
        isReal() ? xdotool({"key", std::string{modifier == key::kCtrl ? "ctrl+" : "alt+"} + letter})
                 : driver.press(letter, modifier);
    }

    Driver driver{GetParam()};
    Resources resources;

private:
    /// It must outlive Qt's connection, so it is left to be ended with the test's other processes.
    static inline std::optional<test::Process>& server_ = *new std::optional<test::Process>;
};

TEST_P(Input, ReachesControlsMenusAndAWorkersDialog)
{
    std::atomic<int> erased = 0;
    std::future<int> answer;
    EntryField field;
    const Driver::Thread ui{[&] {
        const Script script = [&](const Message& m) {
            if (m.id == msg::kInitMenu)
                Menu{m.second.as<Window>()}.enableItem(kErase, field.text().size() > 3);
            erased += m.id == msg::kCommand && m.first.low() == kErase;
            if (m.id == msg::kCommand && m.first.low() == kAsk)
                answer = std::async(std::launch::async, runDialog,
                                    DialogSpec{&resources, kDialog, nullptr, m.window});
            return kPass;
        };
        field =
            addControl<EntryField>(scriptedFrame(script, {.resources = &resources, .id = kFrameId}).client(),
                                   1, 0, {10, 10, 200, 26});
        field.subclass(lettersOnlyProc);
    }};

    click(field);
    type("a1B2c");
    press('e', key::kCtrl);
    type("d");
    ASSERT_TRUE(driver.waitUntil([&] { return field.text() == "aBcd"; })) << field.text();
    EXPECT_EQ(erased, 0);
    press('e', key::kCtrl);
    ASSERT_TRUE(driver.waitUntil([&] { return erased == 1; }));

    press('e', key::kAlt);
    type("a");
    const Dialog dialog = driver.waitForDialog(kDialog);
    ASSERT_TRUE(dialog);
    click(dialog.child(kAccept));
    ASSERT_TRUE(driver.waitUntil([&] { return !dialog.alive(); }));
    EXPECT_EQ(answer.get(), kAccept);
    EXPECT_TRUE(driver.waitUntil([&] { return focusWindow() == field; }));
}

TEST_P(Input, ADoubleClickOnATableRowEntersIt)
{
    std::atomic<int> entered = 0;
    Table table;
    const Driver::Thread ui{[&] {
        const Script script = [&](const Message& m) {
            entered += m.id == msg::kControl && ControlEvent::from(m).notice == Notice::Enter;
            return kPass;
        };
        table = addControl<Table>(scriptedFrame(script).client(), 1, 0, {0, 0, 400, 300});
        table.setColumns({{"Title"}});
        table.append(std::vector<RowKey>{1, 2, 3});
    }};

    doubleClick(table, driver.itemPosition(table, 1));
    ASSERT_TRUE(driver.waitUntil([&] { return entered == 1; })) << entered;
    EXPECT_EQ(table.selectedRows(), std::vector<RowKey>{2});
}

INSTANTIATE_TEST_SUITE_P(OffScreenAndReal, Input, testing::Values(Driver::Screen::Off, Driver::Screen::Host));

using RealInput = Input;

TEST_P(RealInput, DragsAndSizesAnInnerFrame)
{
    Frame inner;
    const Driver::Thread ui{[&] {
        inner = scriptedFrame({}, {.parent = scriptedFrame().client()}, {50, 100, 200, 150});
    }};
    const auto drag = [&](Point from, Rect expected) {
        moveTo(inner, from);
        xdotool({"mousedown", "1", "mousemove_relative", "30", "20", "mouseup", "1"});
        EXPECT_TRUE(driver.waitUntil([&] { return inner.rect() == expected; }));
    };
    drag({60, 135}, {80, 80, 200, 150});
    drag({198, 1}, {80, 60, 230, 170});
}

INSTANTIATE_TEST_SUITE_P(Real, RealInput, testing::Values(Driver::Screen::Host));

} // namespace

} // namespace lumaris::win

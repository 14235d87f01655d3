// One story, told off screen through the driver and on an X server with real keys and clicks.
#include "platform/window/tests/scripted.h"
#include "tests/support/helper_process.h"

#include <atomic>
#include <cstdlib>
#include <future>
#include <mutex>

#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace lumaris::win {

namespace {

constexpr u16 kFrameId = 1;
constexpr u16 kFileMenu = 10;
constexpr u16 kEditMenu = 20;
constexpr u16 kErase = 21;
constexpr u16 kAsk = 22;
constexpr u16 kDialog = 30;
constexpr u16 kAccept = 31;

/// Stands in for a window manager that is slow to show new windows. The X server hands it the requests of
/// every other client to show or place a top-level window: it carries out the placements at once, but shows
/// the windows only when the test says so.
HELPER_PROCESS(showNewWindowsLate)
{
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    const u32 redirect = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
    if (xcb_generic_error_t* error = xcb_request_check(
            x, xcb_change_window_attributes_checked(x, root, XCB_CW_EVENT_MASK, &redirect))) {
        std::free(error);
        test::tellParent("refused");
        return 1;
    }
    test::tellParent("holding");
    std::vector<xcb_window_t> held;
    const auto handleEvents = [&] {
        while (xcb_generic_event_t* event = xcb_poll_for_event(x)) {
            if ((event->response_type & 0x7F) == XCB_MAP_REQUEST) {
                held.push_back(reinterpret_cast<xcb_map_request_event_t*>(event)->window);
            } else if ((event->response_type & 0x7F) == XCB_CONFIGURE_REQUEST) {
                const auto* request = reinterpret_cast<xcb_configure_request_event_t*>(event);
                // The values go in the order of their bits.
                const std::array<std::pair<u16, u32>, 7> fields{{
                    {XCB_CONFIG_WINDOW_X, static_cast<u32>(request->x)},
                    {XCB_CONFIG_WINDOW_Y, static_cast<u32>(request->y)},
                    {XCB_CONFIG_WINDOW_WIDTH, request->width},
                    {XCB_CONFIG_WINDOW_HEIGHT, request->height},
                    {XCB_CONFIG_WINDOW_BORDER_WIDTH, request->border_width},
                    {XCB_CONFIG_WINDOW_SIBLING, request->sibling},
                    {XCB_CONFIG_WINDOW_STACK_MODE, request->stack_mode},
                }};
                std::vector<u32> values;
                for (const auto& [bit, value] : fields)
                    if (request->value_mask & bit)
                        values.push_back(value);
                xcb_configure_window(x, request->window, request->value_mask, values.data());
            }
            std::free(event);
        }
        xcb_flush(x);
    };
    std::array<pollfd, 2> waits{pollfd{xcb_get_file_descriptor(x), POLLIN, 0},
                                pollfd{STDIN_FILENO, POLLIN, 0}};
    while ((waits[1].revents & (POLLIN | POLLHUP)) == 0) {
        handleEvents();
        if (::poll(waits.data(), waits.size(), -1) < 0)
            return 1;
    }
    test::awaitParent();
    // The test may speak before the request to show its last window has reached this connection. Once the
    // redirection is given up, a request that the server took before comes ahead of the round trip's reply,
    // and a later one shows its window at once, so that none is lost.
    const u32 none = 0;
    xcb_change_window_attributes(x, root, XCB_CW_EVENT_MASK, &none);
    std::free(xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr));
    handleEvents();
    for (const xcb_window_t window : held)
        xcb_map_window(x, window);
    // A round trip, so that the server has shown them before the test looks.
    std::free(xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr));
    xcb_disconnect(x);
    return 0;
}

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

// A key says where it lies on the keyboard, whether the host's keyboard or the driver pressed it, and also
// when it types no character.
TEST_P(Input, EveryKeyCarriesItsScanCode)
{
    struct Case {
        std::string hostName;
        char character;
        Key virtualKey;
        u16 modifiers;
        u16 scanCode;
    };
    const Case cases[] = {
        {"a", 'a', Key::None, 0, 30},
        {"shift+q", 'Q', Key::None, key::kShift, 16},
        {"m", 'm', Key::None, 0, 50},
        {"1", '1', Key::None, 0, 2},
        {"9", '9', Key::None, 0, 10},
        {"0", '0', Key::None, 0, 11},
        {"ctrl+a", 'a', Key::None, key::kCtrl, 30},
        {"alt+z", 'z', Key::None, key::kAlt, 44},
        {"shift+F1", 0, Key::F1, key::kShift, 59}, // F1 alone asks for help
        {"ctrl+F10", 0, Key::F10, key::kCtrl, 68},
        {"F11", 0, Key::F11, 0, 87},
        {"shift+F12", 0, Key::F12, key::kShift, 88},
        {"Home", 0, Key::Home, 0, 102},
        {"Escape", 0, Key::Escape, 0, 1},
    };
    std::vector<KeyEvent> presses;
    std::mutex mutex;
    Window client;
    const Driver::Thread ui{[&] {
        client = scriptedFrame([&](const Message& m) -> std::optional<Answer> {
                     const KeyEvent key = KeyEvent::from(m);
                     const bool modifier = key.virtualKey == Key::Shift || key.virtualKey == Key::Ctrl ||
                                           key.virtualKey == Key::Alt;
                     if (m.id != msg::kKey || !key.isPress() || modifier)
                         return kPass;
                     const std::lock_guard lock{mutex};
                     presses.push_back(key);
                     return true;
                 }).client();
    }};
    ASSERT_TRUE(driver.waitUntil([&] { return focusWindow() == client; }));
    const auto expectPressed = [&](const Case& pressed, const std::string& how) {
        ASSERT_TRUE(driver.waitUntil([&] {
            const std::lock_guard lock{mutex};
            return !presses.empty();
        })) << how
            << pressed.hostName;
        const std::lock_guard lock{mutex};
        ASSERT_EQ(presses.size(), 1U) << how << pressed.hostName;
        const KeyEvent key = std::exchange(presses, {}).front();
        EXPECT_EQ(key.scanCode, pressed.scanCode) << how << pressed.hostName;
        EXPECT_EQ(key.modifiers(), pressed.modifiers) << how << pressed.hostName;
        // A key with Ctrl or Alt types nothing, so only its place can say which it was.
        EXPECT_EQ(key.has(key::kCharacter), pressed.character != 0 && pressed.modifiers <= key::kShift)
            << how << pressed.hostName;
    };
    for (const Case& pressed : cases) {
        if (pressed.character != 0)
            driver.press(pressed.character, pressed.modifiers);
        else
            driver.press(pressed.virtualKey, pressed.modifiers);
        expectPressed(pressed, "driver: ");
        if (isReal()) {
            xdotool({"key", pressed.hostName});
            expectPressed(pressed, "keyboard: ");
        }
    }
    // The keypad's End is the main End to the layer, but the host knows which key it was.
    if (isReal()) {
        xdotool({"key", "KP_End"});
        expectPressed({"KP_End", 0, Key::End, 0, 79}, "keyboard: ");
    }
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

// The host is asked to activate a frame that it has yet to show, and the layer moves on to another before the
// host shows it. Once shown, the late frame must not take the activation: the host would report that as the
// user's choice, and the layer would follow it.
TEST_P(RealInput, AFrameThatTheHostShowsLateTakesNoActivationAskedForBefore)
{
    const auto hostFocus = [] { return test::run("xdotool", {"getwindowfocus", "getwindowname"}).output; };
    Frame first;
    Frame second;
    const Driver::Thread ui{[&] { first = scriptedFrame({}, {.title = "First"}); }};
    ASSERT_TRUE(driver.waitUntil([&] { return hostFocus() == "First\n"; })) << hostFocus();

    test::Process late = test::Process::helper("showNewWindowsLate");
    ASSERT_EQ(late.readLine(), "holding");
    // Each step ends when all is idle, and so after the host has been asked for the step's frame.
    ui.run([&] { second = scriptedFrame({}, {.title = "Second"}, {300, 200, 300, 200}); });
    ui.run([&] { first.activate(); });
    late.writeLine();
    EXPECT_EQ(late.wait(), 0);

    ASSERT_TRUE(driver.waitUntil([&] {
        return test::run("xdotool", {"search", "--onlyvisible", "--name", "^Second$"}).exitCode == 0;
    }));
    EXPECT_TRUE(driver.waitForIdle());
    EXPECT_EQ(hostFocus(), "First\n");
    EXPECT_EQ(Frame::around(focusWindow()), first);
}

INSTANTIATE_TEST_SUITE_P(Real, RealInput, testing::Values(Driver::Screen::Host));

} // namespace

} // namespace lumaris::win

// The word processor's hot key: the key table, and a key installed by one process that acts in another.
#include "codeddata/hotkeys/key_table.h"
#include "outside/word-processor/writer.h"
#include "platform/kernel/directory.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/file.h"
#include "platform/kernel/machine.h"
#include "platform/window/driver.h"
#include "platform/window/system.h"
#include "tests/support/base_machine.h"
#include "tests/support/eventually.h"
#include "tests/support/helper_process.h"
#include "tests/support/real_input.h"

#include <atomic>

namespace lumaris::test {
namespace {

using coded::kAltState;
using coded::kCtrlState;
using coded::kShiftState;

TEST(HotKeyTable, ANameIsTakenWholeAndItsMaskDecidesWhichModifiersCount)
{
    EXPECT_EQ(coded::keyTable().size(), 110U);
    constexpr u16 kA = 30;
    constexpr u16 kF10 = 68;
    constexpr u16 kF12 = 88;
    const struct {
        const char* name;
        u16 scanCode;
        u8 state;
        bool matches;
    } cases[] = {
        {"S-F12", kF12, kShiftState, true},
        {"S-F12", kF12, 0, false},
        {"S-F12", kF12, kShiftState | kCtrlState, false},
        {"C-F10", kF10, kCtrlState, true},
        {"C-F1", kF10, kCtrlState, false},
        {"F12", kF12, 0, true},
        {"F12", kF12, kShiftState, false},
        {"C-A", kA, kCtrlState | kShiftState, true},
        {"C-A", kA, kCtrlState | kAltState, false},
        {"A-A", kA, kCtrlState | kAltState, true},
        {"A-0", 11, kAltState, true},
        {"A-1", 2, kAltState | kShiftState, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int row = coded::findKey(c.name);
        ASSERT_GE(row, 0);
        EXPECT_EQ(coded::matches(coded::keyTable()[static_cast<size_t>(row)], c.scanCode, 'x', c.state),
                  c.matches);
    }
    EXPECT_NE(coded::findKey("C-F10"), coded::findKey("C-F1"));
    for (const char* unknown : {"C-F13", "c-a", "", "S-F12X", "CTRL"})
        EXPECT_EQ(coded::findKey(unknown), -1) << unknown;
}

constexpr const char* kWork = "C:\\WORK";
constexpr const char* kKept = "C:\\OUT\\FORM.TXT";

class HotKeys : public BaseMachine {
protected:
    void SetUp() override
    {
        BaseMachine::SetUp();
        for (const char* directory : {kWork, "C:\\OUT"})
            ASSERT_EQ(kernel::makeDirectories(directory), kernel::Error::None);
        ASSERT_EQ(kernel::writeWholeFile("C:\\KEEP.CMD", std::string{"COPY %1 "} + kKept + "\n"),
                  kernel::Error::None);
        ASSERT_EQ(kernel::setCurrentDrive('C'), kernel::Error::None);
        ASSERT_EQ(kernel::setCurrentDirectory(kWork), kernel::Error::None);
        ui.emplace([this] { writer = writer::openWriter(); });
    }

    void TearDown() override
    {
        ui.reset();
        BaseMachine::TearDown();
    }

    /// A hot-key host for the writer's document, which says whether its key is installed.
    static Process install(const char* key, const std::string& filter = "writer*")
    {
        return Process::program("WPHOTKEY", {key, filter, "INVOICE*", "C:\\KEEP"});
    }

    static size_t formFiles() { return kernel::listDirectory(kWork).valueOr({}).size(); }

    /// Presses the key in the writer's form: whether the hot key wrote a form's file.
    bool pressActs(win::Key key, u16 modifiers)
    {
        const size_t before = formFiles();
        driver.press(key, modifiers);
        return formFiles() > before;
    }

    win::Driver driver;
    std::optional<win::Driver::Thread> ui;
    win::Frame writer;
};

TEST_F(HotKeys, TheKeyInAnotherProcessWritesTheFormsFileAndStartsTheCommand)
{
    Process host = install("C-F10");
    ASSERT_EQ(host.readLine(), "C-F10 installed");
    EXPECT_FALSE(pressActs(win::Key::F9, win::key::kCtrl));
    EXPECT_FALSE(pressActs(win::Key::F10, 0));
    ASSERT_TRUE(pressActs(win::Key::F10, win::key::kCtrl));
    // The command copies the form's file in its own time: what it has copied so far may be seen.
    constexpr std::string_view kForm =
        "\"Customer\",\"ACME Ltd\"\r\n\"Number\",\"4711\"\r\n\"Amount\",\"99.50\"\r\n\x1A";
    EXPECT_TRUE(eventually([&] { return kernel::readWholeFile(kKept).valueOr("") == kForm; }))
        << kernel::readWholeFile(kKept).valueOr("");

    // A second installation is refused while the first holds.
    Process second = install("S-F12");
    EXPECT_EQ(second.readLine(), "S-F12 not installed");
    EXPECT_EQ(second.wait(), 1);
    EXPECT_FALSE(pressActs(win::Key::F12, win::key::kShift));
    host.signal(15);
    host.wait();
}

TEST_F(HotKeys, ARemovedKeyIsGoneAndAKilledHostsKeyEndsEverywhere)
{
    {
        Process first = install("C-F10");
        ASSERT_EQ(first.readLine(), "C-F10 installed");
        // Asked to end, the host removes its key.
        first.signal(15);
        first.wait();
    }
    Process second = install("S-F12");
    ASSERT_EQ(second.readLine(), "S-F12 installed");
    EXPECT_FALSE(pressActs(win::Key::F10, win::key::kCtrl)) << "the removed key";
    EXPECT_TRUE(pressActs(win::Key::F12, win::key::kShift));

    second.kill();
    second.wait();
    EXPECT_FALSE(pressActs(win::Key::F12, win::key::kShift)) << "its host was killed";
    Process third = install("C-F10", "no such title");
    ASSERT_EQ(third.readLine(), "C-F10 installed") << "a killed host holds nothing";
    EXPECT_FALSE(pressActs(win::Key::F10, win::key::kCtrl)) << "the filter does not match";
    third.signal(15);
    third.wait();
}

/// The writer on an X server, in a process of its own; the key is pressed there with the host's keyboard.
HELPER_PROCESS(pressHotKeyOnScreen)
{
    kernel::attachToMachine();
    kernel::setCurrentDrive('C');
    kernel::setCurrentDirectory(kWork);
    win::Driver driver{win::Driver::Screen::Host};
    std::atomic<bool> shown = false;
    win::Frame writer;
    win::Window entry;
    win::Driver::Thread ui{[&] {
        writer = writer::openWriter();
        entry = win::focusWindow();
        shown = true;
    }};
    driver.waitUntil([&] { return shown.load(); });
    tellParent("shown");
    awaitParent();
    // Without a window manager the keys go to the window under the pointer.
    clickAt(driver, entry, {4, 4});
    const auto files = [] { return kernel::listDirectory(kWork).valueOr({}).size(); };
    const size_t before = files();
    pressKeys(driver, {"ctrl+F9", "F10", "ctrl+F10"});
    tellParent(driver.waitUntil([&] { return files() > before; }) ? "acted" : "did nothing");
    tellParent(std::to_string(files() - before) + " file");
    return 0;
}

TEST_F(HotKeys, RealKeysOnAnXServerActInTheWritersProcess)
{
    Process server = Process::program("Xvfb", {"-displayfd", "1", "-screen", "0", "1024x768x24", "-noreset"});
    const std::string display = server.readLine();
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";
    Process host = install("C-F10");
    ASSERT_EQ(host.readLine(), "C-F10 installed");
    Process writer = Process::helper("pressHotKeyOnScreen", {},
                                     {.environment = {"DISPLAY=:" + display, "QT_QPA_PLATFORM=xcb",
                                                      "WAYLAND_DISPLAY", win::kUnattendedVariable}});
    ASSERT_EQ(writer.readLine(), "shown");
    writer.writeLine();
    EXPECT_EQ(writer.readLine(), "acted");
    EXPECT_EQ(writer.readLine(), "1 file") << "only the hot key itself acts";
    EXPECT_EQ(writer.wait(), 0);
    constexpr std::string_view kForm =
        "\"Customer\",\"ACME Ltd\"\r\n\"Number\",\"4711\"\r\n\"Amount\",\"99.50\"\r\n\x1A";
    EXPECT_TRUE(eventually([&] { return kernel::readWholeFile(kKept).valueOr("") == kForm; }))
        << kernel::readWholeFile(kKept).valueOr("");
    host.signal(15);
    host.wait();
    server.signal(15);
    server.wait();
}

} // namespace
} // namespace lumaris::test

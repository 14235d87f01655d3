// Works the windows of this process as a user would, for tests. Any thread.
//
// Input takes the road of real input, so disabled and blocked windows ignore it. Every action returns when
// all threads with windows have nothing more to do; a thread that waits in a modal dialog or box counts as
// idle.
//
// The calling thread's own windows are served meanwhile, so a simple test needs no second thread. But an
// action that opens a modal dialog on the calling thread could not return: give such windows to a
// Driver::Thread.
//
//     win::Driver driver;                     // before the first window: selects the off-screen display
//     win::Frame frame;
//     win::Driver::Thread ui{[&] { frame = createMyFrame(); }};
//     driver.chooseMenuItem(frame, kDelete);
//     EXPECT_EQ(driver.waitForBox()->text, "Delete the page?");
//     driver.answerBox(win::BoxAnswer::Yes);
#pragma once

#include "platform/window/dialog.h"

#include <thread>

namespace lumaris::win {

struct OpenBox {
    Window window;
    std::string title;
    std::string text;
    u32 style = 0;
    WindowId id = 0;
};

class Driver {
public:
    enum class Screen { Off, Host };

    /// A thread with a queue and a message loop. The constructor returns when `start` has run or waits in a
    /// modal loop. The destructor ends its loops and destroys its windows.
    class Thread {
    public:
        explicit Thread(std::function<void()> start = {});
        ~Thread();
        Thread(const Thread&) = delete;
        Thread& operator=(const Thread&) = delete;

        /// Runs `work` there; returns as the constructor does.
        void run(std::function<void()> work) const;

    private:
        Window door_;
        std::thread thread_;
    };

    explicit Driver(Screen screen = Screen::Off);

    /// False if some thread is still busy after a generous time, as with all waits here.
    bool waitForIdle() const;
    /// For what worker threads bring about. The condition is asked on the calling thread, again and again.
    bool waitUntil(const std::function<bool()>& condition) const;

    /// To the focus window, each a press and a release. '\t' and '\n' are Tab and Newline.
    void type(std::string_view text) const;
    void press(Key virtualKey, u16 modifiers = 0) const;
    void press(char character, u16 modifiers = 0) const;

    /// In the window's coordinates; without a point, in its middle.
    void click(Window window, std::optional<Point> at = {}, u16 modifiers = 0) const;
    void doubleClick(Window window, std::optional<Point> at = {}) const;
    void movePointer(Window window, Point to) const;
    void turnWheel(Window window, int notches) const;
    /// The middle of an item of a list, a table or a combination box's open list, which is brought into view.
    Point itemPosition(Window control, int index) const;
    /// Presses the frame's close button.
    void close(Window frame) const;

    /// Opens the item's pull-down and picks it with the pointer. False if it is then absent or greyed.
    bool chooseMenuItem(Window frame, u16 id) const;
    /// Makes a running timer due now. False if it is not running.
    bool fireTimer(Window window, u16 id) const;
    /// Announces the end of the host's session. False if a thread cancelled it.
    bool endSession() const;

    /// The topmost showing window with that id or class, at any depth. Null if there is none.
    Window find(WindowId id) const;
    Window find(std::string_view className) const;
    /// Waits until the dialog with that template shows.
    Dialog waitForDialog(ResourceId id) const;

    /// The newest open message box.
    std::optional<OpenBox> openBox() const;
    std::optional<OpenBox> waitForBox() const;
    /// Waits for a box and answers it.
    bool answerBox(BoxAnswer answer) const;
    /// How many alarms and beeps the process has sounded.
    int alarmCount() const;

    /// What the window and its children look like, in real pixels. A top-level frame comes without its
    /// decoration.
    Image grab(Window window) const;
    /// What the screen shows of the window once every thread is idle, as painted there and not drawn anew:
    /// what was left unpainted shows as it was. On a host's screen, windows above it show too.
    Image grabShown(Window window) const;
    /// The same as a PNG file at a path of the host.
    bool saveScreenshot(Window window, const std::string& hostPath) const;
};

} // namespace lumaris::win

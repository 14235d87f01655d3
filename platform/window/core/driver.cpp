/*
 * Plays the part of a user at the keyboard and pointer for the windows under test. Keys, pointer
 * events, menu picks and system commands go to the host layer, and then awaitIdle dispatches this
 * thread's messages until the threads with windows have run out of work, so that the caller sees a
 * settled result. That wait is built on poll, which gives up after kPatience, and on
 * activityIfIdle, which judges the mailboxes in the tree. Driver::Thread adds a worker with a
 * message loop of its own, reached through actions queued to its door window.
 */
#include "platform/window/driver.h"

#include "platform/kernel/code_page.h"
#include "platform/window/core/core.h"

#include <climits>
#include <future>

namespace lumaris::win {

using namespace core;
using namespace std::chrono_literals;

namespace {

/// In the host's time, whatever a test does to the machine's clock.
constexpr auto kPatience = 60s;
constexpr auto kPollInterval = 200us;
constexpr std::string_view kDoorClass = "Driver door";

/// How much was ever queued, or nothing while some thread with windows has work.
std::optional<u64> activityIfIdle()
{
    Tree tree;
    const Mailbox* own = &tree.ownMailbox();
    for (const auto& [thread, mailbox] : tree->mailboxes) {
        // A quit message at the head of this thread's own queue would otherwise count as work for
        // as long as it stays there, and the wait would run into its time limit.
        const bool quitting =
            &mailbox == own && !mailbox.posted.empty() && mailbox.posted.front().message.id == msg::kQuit;
        // An empty queue is not enough for another thread: until it waits, it may be inside a
        // handler that is about to post more. This thread is running the check, so it cannot be
        // waiting itself.
        if (mailbox.windowCount > 0 && !quitting &&
            (hasWork(tree, mailbox) || (&mailbox != own && !mailbox.waiting)))
            return std::nullopt;
    }
    return tree->activity;
}

// The condition is tested after each round of dispatching, and before the clock, so one that comes
// true late still counts as success. It runs on the calling thread.
bool poll(const std::function<bool()>& condition)
{
    const auto end = std::chrono::steady_clock::now() + kPatience;
    for (dispatchPending(); !condition(); dispatchPending()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(kPollInterval);
    }
    return true;
}

bool awaitIdle()
{
    return poll([] {
        const std::optional<u64> before = activityIfIdle();
        // Updating the screen may bring rows into view, which makes more work.
        if (Toolkit* kit = loadedToolkit(); kit && before)
            kit->settle();
        // Idle means two equal readings with the settling in between. If the first reads 41 and
        // settling queues one more message, the second gives 42 or nothing, and poll goes round
        // again.
        return before && before == activityIfIdle();
    });
}

// Press and release are separate steps, and the active window is asked for anew each time: if the
// press opens a dialog, the release goes to whatever is active by then.
void strike(const KeyEvent& event)
{
    for (const KeyEvent& step : {event, event.released()}) {
        host::key(host::activeTopLevel(), step);
        awaitIdle();
    }
}

// The target is fixed before the first message, so a handler that moves the window between down
// and up does not shift the later events. A window that is not showing gets nothing.
void point(Window window, std::optional<Point> at, u16 modifiers, std::initializer_list<MessageId> ids)
{
    if (!window.isShowing())
        return;
    // The middle of a closed combination box would be the middle of its list.
    const bool combo = window.className() == ComboBox::kClass;
    const Rect target = combo ? window.children().front().rect() : window.bounds();
    for (const MessageId id : ids) {
        Message message = PointerEvent{at.value_or(target.center()), modifiers}.message(id);
        message.window = window;
        host::pointer(message);
        awaitIdle();
    }
}

/// Drawing a table makes it ask for its texts, so the first picture is thrown away.
bool prepareForPicture(Window window)
{
    return awaitIdle() && toolkit() && !toolkit()->grab(window).empty() && awaitIdle();
}

// Depth first, and a match wins over its own children. An invisible window hides its whole subtree
// from the search, and the starting window itself is not tested.
Window search(Window parent, const std::function<bool(Window)>& wanted)
{
    for (const Window child : parent.children()) {
        if (!child.isVisible())
            continue;
        if (const Window found = wanted(child) ? child : search(child, wanted))
            return found;
    }
    return {};
}

} // namespace

Driver::Thread::Thread(std::function<void()> start)
{
    // The door must be created on the new thread to belong to its queue. The promise hands it
    // back, and the constructor blocks until then, so run can rely on door_.
    std::promise<Window> ready;
    std::future<Window> door = ready.get_future();
    thread_ = std::thread{[ready = std::move(ready)]() mutable {
        const MessageQueue queue;
        registerClass(kDoorClass, {defaultProc});
        const Window window = createWindow({.className = kDoorClass});
        ready.set_value(window);
        // Other quit messages are the business of the windows under test.
        while (runMessageLoop().window != window) {
        }
    }};
    door_ = door.get();
    if (start)
        run(std::move(start));
}

Driver::Thread::~Thread()
{
    door_.post(msg::kQuit);
    // Polling keeps this thread dispatching while the worker winds down, so a last message sent
    // from there to a window here can be answered. A bare join would dispatch nothing.
    poll([this] { return !door_.alive(); });
    thread_.join();
}

void Driver::Thread::run(std::function<void()> work) const
{
    // Returns once things are idle, not once the work has ended. Work that sits in a nested
    // message loop counts as idle, which lets the caller go on to answer a box it has opened.
    queueAction(door_, std::move(work));
    awaitIdle();
}

Driver::Driver(Screen screen)
{
    if (screen == Screen::Off)
        preferOffScreen();
}

bool Driver::waitForIdle() const
{
    return awaitIdle();
}

bool Driver::waitUntil(const std::function<bool()>& condition) const
{
    return poll(condition);
}

void Driver::type(std::string_view text) const
{
    for (size_t i = 0; i < text.size(); ++i) {
        KeyEvent event = KeyEvent::of(text[i]);
        // Both bytes of a double-byte character travel in one keystroke, the lead byte low: 0x82
        // followed by 0xA0 becomes 0xA082. A lead byte at the very end of the text is struck
        // alone.
        if (kernel::CodePage::current().isLeadByte(text[i]) && i + 1 < text.size())
            event.character |= static_cast<u8>(text[++i]) << CHAR_BIT;
        strike(event);
    }
}

void Driver::press(Key virtualKey, u16 modifiers) const
{
    strike(KeyEvent::of(virtualKey, modifiers));
}

void Driver::press(char character, u16 modifiers) const
{
    strike(KeyEvent::of(character, modifiers));
}

void Driver::click(Window window, std::optional<Point> at, u16 modifiers) const
{
    point(window, at, modifiers, {msg::kButton1Down, msg::kButton1Up});
}

void Driver::doubleClick(Window window, std::optional<Point> at) const
{
    click(window, at);
    // Together with the click before it, the window sees down, up, down, double-click, up.
    point(window, at, 0, {msg::kButton1Down, msg::kButton1DoubleClick, msg::kButton1Up});
}

void Driver::movePointer(Window window, Point to) const
{
    point(window, to, 0, {msg::kPointerMove});
}

void Driver::turnWheel(Window window, int notches) const
{
    Message message = WheelEvent{.position = window.bounds().center(), .notches = notches}.message();
    message.window = window;
    host::pointer(message);
    awaitIdle();
}

Point Driver::itemPosition(Window control, int index) const
{
    return unpackPoint(control.send(msg::kQueryItemPosition, index));
}

void Driver::close(Window frame) const
{
    host::systemCommand(frame, SystemCommand::Close);
    awaitIdle();
}

bool Driver::chooseMenuItem(Window frame, u16 id) const
{
    const Menu menu = Frame{frame}.menu();
    bool picked = false;
    menu.call([&] {
        // The item may appear only when its pull-down is initialised.
        for (int index = 0; !pullDownOf(menu, id) && beginMenu(menu, index);)
            ++index;
        // Looked up again, since the loop may have ended for want of further pull-downs. Opening
        // the right one comes before the enabled test, because its initialisation may enable or
        // disable the item.
        const std::optional<int> index = pullDownOf(menu, id);
        picked = index && beginMenu(menu, *index) && menu.isItemEnabled(id);
    });
    // As with a user, what the opening has posted is handled before the pick.
    awaitIdle();
    // Reported even when nothing was picked, so that the opened menu is closed again.
    host::menuClosed(menu, picked ? std::optional{id} : std::nullopt, true);
    awaitIdle();
    return picked;
}

bool Driver::fireTimer(Window window, u16 id) const
{
    const bool running = read(window, [&](const Node& node) {
        for (Timer& timer : node.mailbox->timers) {
            if (timer.window == window && timer.id == id) {
                // A due time far in the past makes the timer ripe at once. The notification wakes
                // the owning thread, which may be sleeping until the old due time.
                timer.due = INT32_MIN;
                node.mailbox->changed.notify_one();
                return true;
            }
        }
        return false;
    });
    awaitIdle();
    return running;
}

bool Driver::endSession() const
{
    host::endSession();
    awaitIdle();
    return !host::isSessionEndCancelled();
}

Window Driver::find(WindowId id) const
{
    return search(kDesktop, [&](Window window) { return window.id() == id; });
}

Window Driver::find(std::string_view className) const
{
    return search(kDesktop, [&](Window window) { return window.className() == className; });
}

Dialog Driver::waitForDialog(ResourceId id) const
{
    Window dialog;
    poll([&] {
        dialog = search(kDesktop, [&](Window w) { return w.id() == id && w.className() == kDialogClass; });
        return static_cast<bool>(dialog);
    });
    awaitIdle();
    return Dialog{dialog};
}

std::optional<OpenBox> Driver::openBox() const
{
    const Window box = search(kDesktop, [](Window w) { return w.className() == kBoxClass && !w.word(0); });
    return read(box, [box](const Node& node) {
        return std::optional{OpenBox{box, node.text, node.boxText, node.style & UINT16_MAX, node.id}};
    });
}

std::optional<OpenBox> Driver::waitForBox() const
{
    std::optional<OpenBox> box;
    // The assignment inside the condition keeps the box that ended the wait; after a timeout the
    // result is empty.
    poll([&] { return (box = openBox()).has_value(); });
    return box;
}

bool Driver::answerBox(BoxAnswer answer) const
{
    const std::optional<OpenBox> box = waitForBox();
    return box && box->window.post(msg::kCommand, answer) && awaitIdle();
}

int Driver::alarmCount() const
{
    return Tree { } -> alarms; }

Image Driver::grab(Window window) const
{
    return prepareForPicture(window) ? toolkit()->grab(window) : Image{};
}

Image Driver::grabShown(Window window) const
{
    return awaitIdle() && toolkit() ? toolkit()->grabShown(window) : Image{};
}

bool Driver::saveScreenshot(Window window, const std::string& hostPath) const
{
    // The toolkit needs no test of its own here, as prepareForPicture fails without one.
    return prepareForPicture(window) && toolkit()->saveScreenshot(window, hostPath);
}

} // namespace lumaris::win

/*
 * Runs one window on a thread of its own and keeps the picture it shows. openSimulatedDisplay
 * starts the thread and waits on a promise until runDisplay has made the window;
 * closeSimulatedDisplay posts kSwitchOff and joins the thread. Both sides share the Display
 * record: a caller puts a picture there and invalidates the window, and displayProc draws it when
 * the paint message comes. Where both locks are needed, `switching` is taken before `mutex`.
 */
#include "outside/imaging/page-image/simulated_display.h"

#include "outside/imaging/page_display.h"
#include "platform/kernel/scope.h"
#include "platform/kernel/text.h"
#include "platform/kernel/thread.h"
#include "platform/window/frame.h"
#include "platform/window/painter.h"
#include "platform/window/queue.h"

#include <future>
#include <mutex>

namespace lumaris::imaging {
namespace {

constexpr u32 kLongestSetting = 32;
constexpr int kLargestSide = 8192;
constexpr win::Color kUnlit = win::Color::rgb(0x404040);
constexpr win::MessageId kSwitchOff = win::msg::kUser;

struct Display {
    std::mutex switching; // held while the display is opened or closed
    // Joinable while the display counts as open; used only under `switching`.
    kernel::Thread thread;

    std::mutex mutex; // guards what follows, and is never held while waiting for the display's thread
    win::Window client;
    win::Size size;
    win::Image picture;
};

Display& display()
{
    static kernel::Immortal<Display> instance;
    return *instance;
}

void paint(win::Window window)
{
    auto painter = win::Painter::beginPaint(window);
    painter.fill(painter.area(), kUnlit);
    // Held through the drawing, since another thread may replace the shared picture at any time.
    const std::lock_guard lock{display().mutex};
    if (!display().picture.empty())
        painter.drawImage(win::Rect::at({}, display().size), display().picture.view());
}

win::Answer displayProc(const win::Message& message)
{
    switch (message.id) {
    case win::msg::kPaint:
        paint(message.window);
        return 0;
    case kSwitchOff:
        win::postQuit();
        return 0;
    default:
        return win::defaultProc(message);
    }
}

void runDisplay(win::Size size, std::promise<win::Window> opened)
{
    // These locals end in reverse order: the frame before the queue, the queue before the anchor.
    const win::AnchorBlock anchor;
    const win::MessageQueue queue;
    win::registerClass(kSimulatedDisplayClass, {displayProc});
    const win::Frame frame = win::createFrame({.flags = win::frame::kTitleBar | win::frame::kBorder,
                                               .title = "Image Display",
                                               .clientClass = kSimulatedDisplayClass});
    frame.place(win::Rect::at({}, frame.sizeForClient(size)));
    opened.set_value(frame.client());
    // Without a frame nothing could receive kSwitchOff, and the loop would not end.
    if (frame)
        win::runMessageLoop();
}

// Changes client, size and picture under one lock, so that a new window is never seen with an old
// picture. Empty arguments mark the display as closed.
win::Window exchangeClient(win::Window client, win::Size size)
{
    const std::lock_guard lock{display().mutex};
    display().size = size;
    display().picture = {};
    return std::exchange(display().client, client);
}

} // namespace

std::optional<win::Size> simulatedDisplaySize()
{
    std::string setting;
    LmsStatus status;
    readConfigText(kMachineSettings, kSimulatedDisplayKey, kLongestSetting, setting, &status);
    const auto sides = splitText(trimmed(setting), 'x');
    // "800x600" gives two parts, "800X600" one and "800x600x2" three. A side that is no number
    // becomes 0 and fails the range check below.
    if (sides.size() != 2)
        return std::nullopt;
    const win::Size size{parseNumber<int>(sides[0]).value_or(0), parseNumber<int>(sides[1]).value_or(0)};
    if (std::min(size.width, size.height) < 1 || std::max(size.width, size.height) > kLargestSide)
        return std::nullopt;
    return size;
}

bool openSimulatedDisplay(win::Size size)
{
    const std::lock_guard lock{display().switching};
    // An open display keeps its size; the one asked for is ignored.
    if (display().thread.joinable())
        return true;

    std::promise<win::Window> opened;
    std::future<win::Window> answer = opened.get_future();
    auto thread = kernel::Thread::start(
        [size, opened = std::move(opened)]() mutable { runDisplay(size, std::move(opened)); });
    const win::Window client = thread ? answer.get() : win::Window{};
    if (!client)
        return false;
    display().thread = std::move(*thread);
    exchangeClient(client, size);
    return true;
}

bool closeSimulatedDisplay()
{
    const std::lock_guard lock{display().switching};
    const win::Window client = exchangeClient({}, {});
    client.post(kSwitchOff);
    // `mutex` is free here. Were it held, a paint on the display's thread would wait for it while
    // this thread waits for the paint.
    display().thread.join();
    return static_cast<bool>(client);
}

win::Image blankSimulatedDisplay()
{
    const std::lock_guard lock{display().mutex};
    return win::Image{display().size, kUnlit};
}

bool showOnSimulatedDisplay(win::Image picture)
{
    std::unique_lock lock{display().mutex};
    const win::Window client = display().client;
    if (!client)
        return false;
    display().picture = std::move(picture);
    // The paint that follows takes this lock on the display's thread.
    lock.unlock();
    client.invalidate();
    return true;
}

} // namespace lumaris::imaging

/*
 * Runs a batch scan behind a small status window. The window's state is made when its client is
 * created and deleted when that is destroyed; in between, the batch reports to the client by
 * message after pages and at its end. The end message collects the result and destroys the frame,
 * while an owner that closes early makes the window stop the batch and wait for it. Since the
 * scanning thread uses the state, it must not be deleted while the batch runs.
 */
#include "outside/input-devices/batch_window.h"

#include "outside/input-devices/scanner_use.h"
#include "platform/window/all.h"

namespace lumaris::inpt {
namespace {

constexpr std::string_view kBatchWindowClass = "INPTBATCH";
// Both ids are handed to the batch at its start, which sends them back to the client window.
constexpr win::MessageId kPageScanned = win::msg::kUser + 2;
constexpr win::MessageId kBatchDone = win::msg::kUser + 3;

// Lives on the stack of runBatchWindow and is read only while the window is being created, so the
// window copies what it needs from it.
struct Start {
    win::Window owner;
    u16 userNumber;
    const DeviceEntry* entry;
    std::string workbasket;
};

/// The scanning thread reads `entry` while it runs.
struct BatchWindow {
    win::Window owner;
    u16 userNumber = 0;
    DeviceEntry entry;
    std::string workbasket;
    std::string status;
    WindowBatch batch;
};

// Only stores the text and asks for a repaint; the paint message draws it.
void setStatus(win::Window client, BatchWindow& w, std::string text)
{
    w.status = std::move(text);
    client.invalidate();
}

/// The window goes; a failure is told in a box of the desktop's window.
void batchDone(win::Window client, BatchWindow& w)
{
    // The result is taken before the frame goes, because destroying the frame deletes `w`. Nothing
    // may touch `w` after that.
    const BatchResult result = w.batch.finish();
    const win::Frame frame = win::Frame::around(client);
    frame.hide();
    // A batch that was stopped on purpose also has no object, but it needs no warning. The box
    // belongs to the owner, as the frame is already hidden.
    if (result.object == 0 && !result.stopped)
        win::messageBox({.owner = w.owner,
                         .title = w.entry.device.title,
                         .text = result.failure + " Nothing was stored.",
                         .style = win::box::kWarning});
    frame.destroy();
}

void destroyed(win::Window client, BatchWindow* w)
{
    if (!w)
        return;
    // Ended with its owner: the batch stops after the page under way and stores nothing. The window says
    // so, and takes no input, while the desktop waits for that page.
    if (w->batch.running()) {
        w->batch.stop();
        const win::Window frame = client.parent();
        frame.setText(w->entry.device.title + ": stopping after this page");
        frame.disable();
        w->batch.finish();
    }
    delete w;
    // Messages that still arrive find null here, which is why the handlers test `w`.
    client.setWord(0, nullptr);
}

win::Answer batchWindowProc(const win::Message& m)
{
    // Null until the create message has stored the state, and again after the destroy message.
    auto* w = m.window.data<BatchWindow>();
    switch (m.id) {
    case win::msg::kCreate: {
        const Start& start = *win::CreateEvent::from(m).data.as<const Start*>();
        m.window.setWord(0, new BatchWindow{.owner = start.owner,
                                            .userNumber = start.userNumber,
                                            .entry = *start.entry,
                                            .workbasket = start.workbasket,
                                            .status = "Scanning into " + start.workbasket + "..."});
        return 0;
    }
    case win::msg::kPaint: {
        auto painter = win::Painter::beginPaint(m.window);
        painter.erase();
        if (w)
            painter.drawWrappedText(m.window.bounds().inset(16, 16), w->status);
        return 0;
    }
    case kPageScanned:
        if (w)
            setStatus(m.window, *w,
                      "Page " + std::to_string(m.first.low()) + " scanned into " + w->workbasket + "...");
        return 0;
    case kBatchDone:
        if (w)
            batchDone(m.window, *w);
        return 0;
    // Closing is swallowed, so the window stays until the batch ends or the owner goes.
    case win::msg::kClose:
        return 0;
    case win::msg::kDestroy:
        destroyed(m.window, w);
        return 0;
    default:
        return win::defaultProc(m);
    }
}

void tell(win::Window owner, const DeviceEntry& entry, const std::string& text)
{
    win::messageBox({.owner = owner, .title = entry.device.title, .text = text, .style = win::box::kWarning});
}

} // namespace

bool runBatchWindow(win::Window owner, u16 userNumber, const DeviceEntry& entry)
{
    win::registerClass(kBatchWindowClass, {batchWindowProc, 0, 4});
    const Start start{owner, userNumber, &entry, inboxOf(userNumber)};
    const win::Frame frame = win::createFrame({.owner = owner,
                                               .flags = win::frame::kTitleBar | win::frame::kDialogBorder,
                                               .title = entry.device.title,
                                               .clientClass = kBatchWindowClass,
                                               .data = &start});
    auto* w = frame ? frame.client().data<BatchWindow>() : nullptr;
    // A frame can exist without state in its client, so it is destroyed here if there is one.
    if (!w) {
        if (frame)
            frame.destroy();
        tell(owner, entry,
             win::lastError() == win::Error::NoDisplay
                 ? "The scan cannot be shown: there is no display."
                 : "The scan cannot be shown: its window cannot be made.");
        return false;
    }
    // The batch gets the window's own copy of the entry, because the caller's may be gone once
    // this function has returned.
    if (const auto failed =
            w->batch.start(frame.client(), w->entry, {.userNumber = userNumber, .workbasket = w->workbasket},
                           kPageScanned, kBatchDone)) {
        // This deletes `w` as well, so the message below uses the caller's entry.
        frame.destroy();
        tell(owner, entry, "The scan could not be started: " + *failed);
        return false;
    }
    const win::Font font{};
    const int width = 48 * font.metrics().averageWidth;
    const int height = 5 * font.metrics().lineHeight;
    // The client measures 48 average characters by 5 lines, and the frame is centred: 400 wide on
    // a screen of 1024, it starts at 312.
    const win::Size size = frame.sizeForClient({width, height});
    const win::Size screen = win::Window{win::kDesktop}.size();
    frame.place(win::Rect{(screen.width - size.width) / 2, (screen.height - size.height) / 2, size.width,
                          size.height});
    // True says that the scan has started, not that anything was stored; the outcome arrives later
    // with kBatchDone.
    return true;
}

} // namespace lumaris::inpt

/*
 * Shows a scanner's window, in which the user picks a workbasket and starts a batch that a
 * WindowBatch scans on a thread of its own. openScanWindow creates and activates the frame and
 * then asks whether the scanner has a feeder, which decides the controls; after that
 * scanWindowProc takes the user's commands. startScan hands the batch two message ids, and its
 * progress and its end come back through the same procedure. The state is one ScanWindow hung on
 * the client: create makes it, destroyed deletes it, and a close during a scan waits for the
 * batch's last message.
 */
#include "outside/input-devices/scan_window.h"

#include "desktop/panel/messages.h"
#include "outside/input-devices/scanner_use.h"
#include "platform/kernel/text.h"
#include "platform/window/all.h"

namespace lumaris::inpt {
namespace {

using namespace scanwin;

constexpr std::string_view kScanWindowClass = panel::kInputDeviceClass;
constexpr win::MessageId kPageScanned = win::msg::kUser + 2;
constexpr win::MessageId kBatchDone = win::msg::kUser + 3;
constexpr u32 kMostPages = 999;
// As many digits as kMostPages has; the two change together, and with them the text in startScan
// that names 999.
constexpr int kPagesChars = 3;

/// What the window knows; the scanning thread reads `entry` while it runs.
struct ScanWindow {
    win::Window owner;
    u16 userNumber = 0;
    DeviceEntry entry;
    // Stays true until askFeeder has asked, and also when the driver cannot be taken.
    bool feeder = true;
    std::vector<Workbasket> workbaskets;

    // Set from startScan until batchDone; meanwhile no second batch and no settings dialog starts.
    bool scanning = false;
    bool ending = false;
    win::Window endOwner; ///< Told that the window ended, after an InptEnd.
    std::string workbasket;
    u32 pages = 0;
    WindowBatch batch;
};

/// Rows of controls from the top of the client, in the system font's measures.
struct Measures {
    int margin;
    int gap;
    int labelWidth;
    int fieldHeight;
    int buttonHeight;
    int buttonWidth;
    int width;
    int lineHeight;
};

// All sizes follow from the system font. With a line height of 16 and an average width of 6, the
// margin is 16, the gap 8, a field 28 high, a button 32 high, and the width at least 300.
Measures measures()
{
    const win::Font font{};
    const win::FontMetrics metrics = font.metrics();
    const int line = metrics.lineHeight;
    const int labelWidth =
        std::max(font.textWidth("Workbasket"), font.textWidth("Pages")) + metrics.averageWidth;
    const int buttonWidth =
        std::max(font.textWidth("Settings..."), font.textWidth("Scan")) + 4 * metrics.averageWidth;
    return {.margin = line,
            .gap = line / 2,
            .labelWidth = labelWidth,
            .fieldHeight = line + line / 2 + 4,
            .buttonHeight = line + line / 2 + 8,
            .buttonWidth = buttonWidth,
            .width = std::max(50 * metrics.averageWidth, 2 * buttonWidth + labelWidth),
            .lineHeight = line};
}

// Must add up to what arrange lays out. With a line height of 16, one row gives 32 + 36 + 8 + 32 +
// 8 + 32 = 148, and the pages row adds 36.
int clientHeight(const Measures& m, bool pagesRow)
{
    const int rows = pagesRow ? 2 : 1;
    return 2 * m.margin + rows * (m.fieldHeight + m.gap) + m.gap + 2 * m.lineHeight + m.gap + m.buttonHeight;
}

win::Window control(win::Window client, std::string_view className, win::WindowId id, u32 style,
                    std::string_view text = {})
{
    return win::createWindow({.className = className,
                              .parent = client,
                              .owner = client,
                              .id = id,
                              .text = text,
                              .style = win::style::kVisible | style});
}

/// Places the controls, top down; the layer's origin is the lower left.
void arrange(win::Window client, const ScanWindow& w)
{
    const Measures m = measures();
    const int width = client.size().width;
    // The lower edge of what has been placed so far. In a client 148 high it starts at 132; the
    // workbasket field then lies at 104 and the status text at 56, one gap above the buttons,
    // which reach from 16 to 48.
    int top = client.size().height - m.margin;
    const auto row = [&](win::WindowId labelId, win::WindowId fieldId, int fieldWidth, int listHeight) {
        top -= m.fieldHeight;
        const int labelTop = top + (m.fieldHeight - m.lineHeight) / 2;
        client.child(labelId).place(win::Rect{m.margin, labelTop, m.labelWidth, m.lineHeight});
        // A combination box reaches down over its list, which shows only while it is open.
        client.child(fieldId).place(
            win::Rect{m.margin + m.labelWidth, top - listHeight, fieldWidth, m.fieldHeight + listHeight});
        top -= m.gap;
    };
    const int fieldWidth = width - 2 * m.margin - m.labelWidth;
    row(kWorkbasketLabel, kWorkbasketList, fieldWidth, 6 * m.lineHeight);
    if (!w.feeder)
        row(kPagesLabel, kPages, (kPagesChars + 3) * win::Font{}.metrics().averageWidth, 0);
    top -= m.gap + 2 * m.lineHeight;
    client.child(kStatus).place(win::Rect{m.margin, top, width - 2 * m.margin, 2 * m.lineHeight});
    const int buttonsTop = m.margin;
    client.child(kSettings).place(
        win::Rect{width - m.margin - m.buttonWidth, buttonsTop, m.buttonWidth, m.buttonHeight});
    client.child(kScan).place(
        win::Rect{width - m.margin - 2 * m.buttonWidth - m.gap, buttonsTop, m.buttonWidth, m.buttonHeight});
}

void setStatus(win::Window client, std::string_view text)
{
    client.child(kStatus).setText(text);
}

void showIdle(win::Window client, const ScanWindow& w)
{
    // Settings is in this loop too, so the line after it must come last: without a workbasket,
    // Settings alone stays enabled.
    for (const win::WindowId id : {kScan, kSettings, kWorkbasketList, kPages})
        client.child(id).enable(!w.scanning && !w.workbaskets.empty());
    client.child(kSettings).enable(!w.scanning);
}

bool create(win::Window client, const ScanWindow& start)
{
    // The start data lies on openScanWindow's stack and ends with that call, so the window keeps a
    // copy of its own.
    auto* w = new ScanWindow{.owner = start.owner, .userNumber = start.userNumber, .entry = start.entry};
    client.setWord(0, w);
    w->workbaskets = userWorkbaskets(w->userNumber);

    control(client, win::StaticControl::kClass, kWorkbasketLabel, win::StaticControl::kText, "Workbasket");
    const win::ComboBox list{control(client, win::ComboBox::kClass, kWorkbasketList,
                                     win::style::kTabStop | win::ComboBox::kChoiceOnly)};
    const std::string inbox = inboxOf(w->userNumber);
    for (const Workbasket& basket : w->workbaskets)
        list.insert(basket.name);
    if (!w->workbaskets.empty()) {
        // The user's inbox is chosen beforehand, whatever its case; if the list lacks it, the
        // first workbasket is.
        const int own = list.find(inbox, win::Case::Ignored);
        const int first = own == win::ItemList::kNone ? 0 : own;
        list.select(first);
        // startScan reads the text of the box and not its selection, so both are set.
        list.setText(list.itemText(first));
    }
    control(client, win::StaticControl::kClass, kStatus,
            win::StaticControl::kText | win::StaticControl::kWrapped);
    control(client, win::Button::kClass, kScan,
            win::style::kTabStop | win::Button::kPush | win::Button::kDefault, "Scan");
    control(client, win::Button::kClass, kSettings, win::style::kTabStop | win::Button::kPush, "Settings...");
    return true;
}

/// A driver starts only while a frame is active, so the window asks whether the scanner has a feeder once
/// it shows; without one it gets a page count.
void askFeeder(win::Window client, ScanWindow& w)
{
    // The driver is held for this question only. If it cannot be taken, the window goes on as for
    // a scanner with a feeder.
    if (const auto use = DriverUse::take(scannerModuleOf(w.entry)))
        w.feeder = hasFeeder(use->driver(), w.entry.device.name);
    if (!w.feeder) {
        control(client, win::StaticControl::kClass, kPagesLabel, win::StaticControl::kText, "Pages");
        const win::EntryField pages{
            control(client, win::EntryField::kClass, kPages, win::style::kTabStop, "1")};
        pages.setLimit(kPagesChars);
    }
    setStatus(client, w.workbaskets.empty() ? "You may work in no workbasket, so nothing can be scanned."
                      : w.feeder            ? "Put the sheets into the feeder and choose Scan."
                                            : "Give the number of pages and choose Scan.");
    showIdle(client, w);
}

void startScan(win::Window client, ScanWindow& w)
{
    if (w.scanning || w.workbaskets.empty())
        return;
    const win::ComboBox list{client.child(kWorkbasketList)};
    w.workbasket = list.text();
    if (list.find(w.workbasket) == win::ItemList::kNone) {
        setStatus(client, "Choose the workbasket that gets the pages.");
        return;
    }
    // With a feeder the count stays 0 and there is no field to read. Otherwise "12" gives 12,
    // while 0 or text that is no number puts the focus back into the field.
    w.pages = 0;
    if (!w.feeder) {
        const auto pages = parseNumber<u32>(trimmed(client.child(kPages).text()));
        if (!pages || *pages == 0 || *pages > kMostPages) {
            setStatus(client, "Give the number of pages to scan, from 1 to 999.");
            client.child(kPages).setFocus();
            return;
        }
        w.pages = *pages;
    }
    // A failed start takes this mark back. As showIdle has not run yet, the controls are still
    // enabled for another try.
    w.scanning = true;
    if (const auto failed = w.batch.start(
            client, w.entry,
            {.userNumber = w.userNumber, .workbasket = w.workbasket, .pageLimit = w.feeder ? 0 : w.pages},
            kPageScanned, kBatchDone)) {
        w.scanning = false;
        setStatus(client, "The scan could not be started: " + *failed);
        return;
    }
    setStatus(client, "Scanning into " + w.workbasket + "...");
    showIdle(client, w);
}

void batchDone(win::Window client, ScanWindow& w)
{
    const BatchResult result = w.batch.finish();
    w.scanning = false;
    if (w.ending) {
        // This leads to destroyed, which deletes the state, so w must not be used afterwards.
        win::Frame::around(client).destroy();
        return;
    }
    // A stopped batch is told as such before its object is looked at; an object of 0 means that
    // nothing was stored, and failure says why.
    if (result.stopped)
        setStatus(client, "The scan was stopped; nothing was stored.");
    else if (result.object == 0)
        setStatus(client, result.failure + " Nothing was stored.");
    else
        setStatus(client, std::to_string(result.pages) + (result.pages == 1 ? " page was" : " pages were") +
                              " stored as one document in " + result.workbasket + ".");
    showIdle(client, w);
}

/// Ends the window now, or once the batch under way has stopped after its page.
void end(win::Window client, ScanWindow& w, win::Window endOwner)
{
    // Nothing sets this back: from here on page messages leave the status line alone, and
    // batchDone ends the window.
    w.ending = true;
    // A plain close names no window and must not wipe out the one that an earlier InptEnd named,
    // which still waits for its answer.
    if (endOwner)
        w.endOwner = endOwner;
    if (!w.scanning) {
        win::Frame::around(client).destroy();
        return;
    }
    // The window stays until kBatchDone arrives; batchDone then destroys it.
    w.batch.stop();
    setStatus(client, "Stopping after this page; nothing will be stored.");
}

void destroyed(win::Window client, ScanWindow* w)
{
    if (!w)
        return;
    // The scanning thread reads the entry in this state, so the batch must be finished before the
    // delete below. After batchDone this is a second finish.
    w->batch.stop();
    w->batch.finish();
    if (w->endOwner)
        w->endOwner.post(panel::kDeviceEndAnswered, panel::DeviceEnd::Ended, client);
    w->owner.post(panel::kDeviceWindowEnded, w->entry.device.usDeviceId);
    delete w;
    client.setWord(0, nullptr);
}

win::Answer scanWindowProc(const win::Message& m)
{
    // Null before create has run and after destroyed, so the cases below test it.
    auto* w = m.window.data<ScanWindow>();
    switch (m.id) {
    case win::msg::kCreate:
        return create(m.window, *win::CreateEvent::from(m).data.as<const ScanWindow*>()) ? 0 : 1;
    case win::msg::kSize:
        if (w)
            arrange(m.window, *w);
        return 0;
    case win::msg::kPaint: {
        auto painter = win::Painter::beginPaint(m.window);
        painter.erase();
        return 0;
    }
    case win::msg::kCommand:
        if (!w)
            return 0;
        if (win::CommandEvent::from(m).id == kScan) {
            startScan(m.window, *w);
        } else if (win::CommandEvent::from(m).id == kSettings && !w->scanning) {
            bool accepted = false;
            if (editSettings(m.window, w->entry, w->userNumber, &accepted) == 0 && accepted)
                setStatus(m.window, "The settings are kept for your next scans.");
        }
        return 0;
    case kPageScanned:
        // Once the window is ending, a late page message must not overwrite the text that says it
        // is stopping.
        if (w && !w->ending)
            setStatus(m.window, "Page " + std::to_string(m.first.low()) + " scanned...");
        return 0;
    case kBatchDone:
        if (w)
            batchDone(m.window, *w);
        return 0;
    case panel::kQueryDeviceId:
        return w ? w->entry.device.usDeviceId : 0;
    case win::msg::kClose:
        if (w)
            end(m.window, *w, {});
        return 0;
    case kEnd:
        if (w)
            end(m.window, *w, m.first.as<win::Window>());
        return 0;
    case win::msg::kDestroy:
        destroyed(m.window, w);
        return 0;
    default:
        return win::defaultProc(m);
    }
}

} // namespace

win::Window openScanWindow(win::Window owner, u16 userNumber, const DeviceEntry& entry)
{
    // A driver starts only while the active frame's thread has an anchor block.
    const win::AnchorBlock anchor;
    // The windows of input_devices.cpp use the same class name with other procedures, so it is
    // registered here right before the frame is created.
    win::registerClass(kScanWindowClass, {scanWindowProc, 0, 4});
    const ScanWindow start{.owner = owner, .userNumber = userNumber, .entry = entry};
    const win::Frame frame =
        win::createFrame({.flags = win::frame::kTitleBar | win::frame::kSystemMenu |
                                   win::frame::kDialogBorder | win::frame::kMinimizeButton,
                          .title = entry.device.title,
                          .clientClass = kScanWindowClass,
                          .data = &start});
    if (!frame)
        return {};
    const win::Window client = frame.client();
    auto* w = client.data<ScanWindow>();
    if (!w)
        return {};
    const Measures m = measures();
    const win::Size screen = win::Window{win::kDesktop}.size();
    // Reads the feeder mark at each call, so the second call makes the frame taller by the pages
    // row and centres it again.
    const auto placeFrame = [&] {
        const win::Size size = frame.sizeForClient({m.width, clientHeight(m, !w->feeder)});
        frame.place(win::Rect{(screen.width - size.width) / 2, (screen.height - size.height) / 2, size.width,
                              size.height});
    };
    placeFrame();
    // The frame must be active before askFeeder takes the driver.
    frame.activate();
    askFeeder(client, *w);
    if (!w->feeder)
        placeFrame();
    // Done here in any case, so that the layout does not depend on a size message coming after the
    // last control was made.
    arrange(client, *w);
    client.child(kScan).setFocus();
    return client;
}

} // namespace lumaris::inpt

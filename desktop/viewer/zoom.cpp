// Zooming in scale steps, fitting, picking the point to zoom at, and the dedicated image display.
#include "desktop/common/window_tools.h"
#include "desktop/viewer/view.h"
#include "outside/desktop-common/memory.h"
#include "platform/window/events.h"
#include "platform/window/system.h"
#include "platform/window/tracking.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace lumaris::viewer {
namespace {

constexpr int kTrackingBorder = 3;
constexpr int kTrackingStep = 10;

win::Point centreOf(const ViewWindow& view)
{
    const win::Size size = view.client.size();
    return {size.width / 2, size.height / 2};
}

/// Where a zoom failed: its entry, and the document that it belongs to.
struct Failed {
    const PageEntry* entry;
    u32 page;
    u32 document;
};

Failed failedAt(const ViewWindow& view, const PageEntry& entry)
{
    return {&entry, entry.page, view.hDocument};
}

/// A zoom that failed leaves the page at an unknown step, so it is fetched again. Its box dispatched
/// messages meanwhile, which may have closed the window, opened another document or moved the table.
void showAgain(ViewWindow& view, const Failed& failed)
{
    if (!view.client.alive() || view.hDocument != failed.document)
        return;
    PageEntry* entry = entryAgain(view, failed.entry, failed.page);
    if (!entry)
        return;
    if (entry == &view.single) {
        // A given page is in no store to fetch it from; a prepare puts it back at the first step.
        if (!entry->record)
            return;
        entry->step = 1;
        entry->state = EntryState::Fetched;
        preparePage(view, *entry, false);
        return;
    }
    releasePage(view, failed.page);
    entry->step = 1;
    showPage(view, Step::Given, failed.page, true);
}

bool setScale(PageEntry& entry, win::Point point, u32 step, LmsStatus& status)
{
    const WaitPointer wait;
    return callSync(LmsSetPageScale, &status, entry.record, &point, step, u16{0}, kSmooth) == Code::Ok;
}

void endDisplay()
{
    TheDisplay& shown = display();
    if (!shown.present())
        return;
    LmsStatus status;
    callSync(LmsClearDisplay, &status, shown.handle);
    callSync(LmsEndDisplay, &status, shown.handle);
}

enum class Edge : u8 { None, Left, Right, Bottom, Top };

/// Where the rectangle stands, so that the whole of it lies on the page.
win::Point keptOnPage(win::Point point, win::Size rectangle, const PageEntry& entry, const PageSizeInfo& page,
                      win::Size window)
{
    const i32 halfWidth = rectangle.width / 2;
    const i32 halfHeight = rectangle.height / 2;
    const i32 across =
        std::clamp(point.x + entry.horizontal, halfWidth, std::max(page.width - halfWidth, halfWidth));
    const i32 down = std::clamp(window.height - point.y + entry.vertical, halfHeight,
                                std::max(page.height - halfHeight, halfHeight));
    return {across - entry.horizontal, window.height - (down - entry.vertical)};
}

/// The point to zoom at, or nothing when the user cancelled or the page has gone meanwhile.
std::optional<win::Point> pickPoint(ViewWindow& view, const PageEntry& asked)
{
    const u32 pageNumber = asked.page;
    const win::Size window = view.client.size();
    const double s = asked.step;
    const win::Size rectangle{static_cast<int>(std::trunc(window.width - window.width / (s + 1))),
                              static_cast<int>(std::trunc(window.height - window.height / (s + 1)))};
    const win::Point pointer = win::kDesktop.mapTo(view.client, win::pointerPosition());
    const win::Point start = view.client.bounds().contains(pointer) ? pointer : centreOf(view);
    const win::Window client = view.client;
    win::Tracking tracking{.origin = {start.x - rectangle.width / 2, start.y - rectangle.height / 2},
                           .size = rectangle,
                           .border = kTrackingBorder,
                           .keyboardStep = kTrackingStep,
                           .movePointer = true,
                           .filter = [client](const win::Message& moved) {
                               if (moved.id == win::msg::kPointerMove)
                                   client.post(kPointerOutside, moved.first, client);
                           }};
    view.tracking = true;
    std::optional<win::Rect> chosen;
    for (;;) {
        chosen = win::trackRectangle(view.client, tracking);
        if (!chosen || !blockOf(client) || !view.autoScroll)
            break;
        win::Point at = win::kDesktop.mapTo(view.client, win::pointerPosition());
        Edge edge = Edge::None;
        if (at.x <= 0) {
            at.x = 1;
            edge = Edge::Left;
        } else if (at.x >= window.width) {
            at.x = window.width - 1;
            edge = Edge::Right;
        }
        if (at.y <= 0) {
            at.y = 1;
            edge = Edge::Bottom;
        } else if (at.y >= window.height) {
            at.y = window.height - 1;
            edge = Edge::Top;
        }
        tracking.origin = {at.x - rectangle.width / 2, at.y - rectangle.height / 2};
        win::setPointerPosition(view.client.mapTo(win::kDesktop, at));
        const bool vertical = edge == Edge::Top || edge == Edge::Bottom;
        const auto command = edge == Edge::Top || edge == Edge::Left ? win::ScrollCommand::PageBack
                                                                     : win::ScrollCommand::PageForward;
        const win::MessageId id = vertical ? win::msg::kVerticalScroll : win::msg::kHorizontalScroll;
        if (edge != Edge::None) {
            view.client.send(win::ScrollEvent{command, 0}.message(id));
            view.client.send(win::ScrollEvent{win::ScrollCommand::End, 0}.message(id));
        }
        view.autoScroll = false;
    }
    if (!blockOf(client))
        return std::nullopt;
    view.tracking = false;
    view.autoScroll = false;
    if (!chosen)
        return std::nullopt;

    const PageEntry* again = entryAgain(view, &asked, pageNumber);
    if (!again || !again->record)
        return std::nullopt;
    LmsStatus status;
    if (callSync(LmsQueryPageSize, &status, again->record) != Code::Ok)
        return chosen->center();
    const PageSizeInfo page = *status.valueAs<PageSizeInfo>();
    LibSegFree(status.valueAs<void>());
    return keptOnPage(chosen->center(), rectangle, *again, page, window);
}

} // namespace

TheDisplay& display()
{
    static TheDisplay theDisplay;
    return theDisplay;
}

void setUpDisplay(ViewWindow& view)
{
    ErrorLog log{fn::kCreateWindow, &view.chain};
    TheDisplay& shown = display();
    shown.setUp = true;
    LmsStatus status;
    if (callSync(LmsQueryDisplay, &status) != Code::Ok) {
        shown.description.present = 0;
        log.failure(6, {called::kLmsQueryDisplay, status}, text::kNoDisplay)
            .box(view.client, text::kNoDisplay, text::kNoDisplay, {}, win::box::kInformation);
        return;
    }
    shown.description = *status.valueAs<DisplayDescription>();
    LibSegFree(status.valueAs<void>());
    if (shown.description.present == 0)
        return;
    if (shown.description.kind != 1 && shown.description.kind != 2) {
        shown.description.present = 0;
        log.failure(5, called::kLmsQueryDisplay, text::kNoDisplay);
        return;
    }
    if (callSync(LmsOpenDisplay, &status, &shown.description) != Code::Ok) {
        shown.description.present = 0;
        log.failure(4, {called::kLmsOpenDisplay, status}, text::kDisplayNotOpened)
            .box(view.client, text::kDisplayNotOpened, text::kDisplayNotOpened, {}, win::box::kInformation);
        return;
    }
    shown.handle = status.ulValue;
    callSync(LmsClearDisplay, &status, shown.handle);
    std::atexit(endDisplay);
}

void clearDisplay()
{
    LmsStatus status;
    callSync(LmsClearDisplay, &status, display().handle);
}

void zoomIn(ViewWindow& view, PageEntry* entry, bool atPoint)
{
    ErrorLog log{fn::kZoomIn, &view.chain};
    if (!entry || !entry->record || entry->step >= kHighestStep)
        return;
    std::optional<win::Point> point = centreOf(view);
    if (atPoint) {
        const u32 page = entry->page;
        point = pickPoint(view, *entry);
        if (!point || !view.client.alive())
            return;
        entry = entryAgain(view, entry, page);
        if (!entry || !entry->record || entry->step >= kHighestStep)
            return;
    }
    LmsStatus status;
    if (!setScale(*entry, *point, entry->step + 1, status)) {
        const Failed failed = failedAt(view, *entry);
        showFailure(view, log.failure(0, {called::kLmsSetPageScale, status}), status.usReturnCode,
                    text::kNotZoomedIn);
        showAgain(view, failed);
        return;
    }
    ++entry->step;
    view.resetScroll = true;
    view.fit = false;
    repaint(view);
}

void zoomOut(ViewWindow& view, PageEntry* entry, bool toNormal)
{
    ErrorLog log{fn::kZoomOut, &view.chain};
    if (!entry || !entry->record || entry->step <= 1)
        return;
    const u32 step = toNormal ? 1 : entry->step - 1;
    LmsStatus status;
    if (!setScale(*entry, centreOf(view), step, status)) {
        const Failed failed = failedAt(view, *entry);
        showFailure(view, log.failure(0, {called::kLmsSetPageScale, status}), status.usReturnCode,
                    text::kNotZoomedOut);
        showAgain(view, failed);
        return;
    }
    entry->step = step;
    view.resetScroll = true;
    repaint(view);
}

void displayZoom(ViewWindow& view, PageEntry* entry, bool in)
{
    ErrorLog log{in ? fn::kZoomIn : fn::kZoomOut, &view.chain};
    if (!entry || !entry->record || (!in && entry->step < 2))
        return;
    const u32 step = in ? entry->step + 1 : entry->step - 1;
    LmsStatus status;
    const bool done = [&] {
        const WaitPointer wait;
        return callSync(LmsSetScaleStep, &status, entry->record, step, u16{0}, kSmooth) == Code::Ok;
    }();
    if (!done) {
        const Failed failed = failedAt(view, *entry);
        showFailure(view, log.failure(1, {called::kLmsSetScaleStep, status}), status.usReturnCode,
                    in ? text::kNotZoomedIn : text::kNotZoomedOut);
        showAgain(view, failed);
        return;
    }
    if (in) {
        // The picture point at the top left corner stays there.
        const double growth = static_cast<double>(step) / entry->step;
        const auto more = [growth](i32 position) {
            return static_cast<i32>(std::trunc(position * growth)) - position;
        };
        LmsStatus ignored;
        if (entry->horizontal != 0)
            callSync(LmsScrollPage, &ignored, entry->record, -more(entry->horizontal), 0);
        if (entry->vertical != 0)
            callSync(LmsScrollPage, &ignored, entry->record, 0, -more(entry->vertical));
        view.fit = false;
    }
    entry->step = step;
    view.resetScroll = true;
    repaint(view);
}

void toggleFit(ViewWindow& view)
{
    view.fit = !view.fit;
    view.fitWhileMinimised = view.fit && view.frame.isMinimized();
    if (view.mode != Mode::Document) {
        if (view.single.step > 1) {
            LmsStatus status;
            callSync(LmsSetPageScale, &status, view.single.record, static_cast<const win::Point*>(nullptr),
                     u32{1}, u16{0}, kSmooth);
            view.single.step = 1;
        }
        if (view.single.record) {
            view.single.state = EntryState::Fetched;
            preparePage(view, view.single, false);
        }
        return;
    }
    for (PageEntry& entry : view.table)
        releasePage(view, entry.page);
    if (view.current != 0)
        showPage(view, Step::Given, view.current, true);
    updateMenu(view);
}

win::Answer pointerOutside(ViewWindow& view, const win::Message& message)
{
    const win::Point at = win::kDesktop.mapTo(view.client, win::unpackPoint(message.first));
    const win::Size size = view.client.size();
    const bool inside = at.x > 0 && at.y > 0 && at.x < size.width && at.y < size.height;
    if (view.tracking && !inside && !view.autoScroll) {
        view.autoScroll = true;
        const win::KeyEvent enter = win::KeyEvent::of(win::Key::Newline);
        message.second.as<win::Window>().post(enter.message());
    } else if (inside) {
        view.autoScroll = false;
    }
    return 0;
}

} // namespace lumaris::viewer

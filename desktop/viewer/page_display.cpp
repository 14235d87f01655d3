// Preparing a page for the window, painting it, and the scroll bars that move it.
#include "desktop/viewer/view.h"
#include "outside/desktop-common/memory.h"
#include "outside/imaging/page_image.h"
#include "platform/window/color.h"
#include "platform/window/events.h"
#include "platform/window/painter.h"

#include <algorithm>

namespace lumaris::viewer {
namespace {

// A failed query also gives 0, so preparePage then chooses the display mode by the fit setting
// alone.
u16 attributeWord(PageMemory* record)
{
    LmsStatus status;
    if (callSync(LmsQueryPageAttrs, &status, record) != Code::Ok)
        return 0;
    const u16 word = status.valueAs<NormPageAttrs>()->textOnly;
    LibMemFree(status.valueAs<void>());
    return word;
}

// The library answers with an allocated block. It is copied out and freed here, so the caller has
// nothing to release; a failure is logged under the caller's function and sequence.
std::optional<PageSizeInfo> pageSize(ViewWindow& view, PageMemory* record, StringId function, u16 sequence)
{
    LmsStatus status;
    if (callSync(LmsQueryPageSize, &status, record) != Code::Ok) {
        ErrorLog{function, &view.chain}.failure(sequence, {called::kLmsQueryPageSize, status});
        return std::nullopt;
    }
    const PageSizeInfo info = *status.valueAs<PageSizeInfo>();
    LibSegFree(status.valueAs<void>());
    return info;
}

// Positive amounts move the page image right and down, towards a smaller bar position, which is
// why scroll passes -step for a step forward.
bool scrollBy(ViewWindow& view, PageMemory* record, i32 dx, i32 dy, StringId function, u16 sequence)
{
    LmsStatus status;
    if (callSync(LmsScrollPage, &status, record, dx, dy) != Code::Ok) {
        ErrorLog{function, &view.chain}.failure(sequence, {called::kLmsScrollPage, status});
        return false;
    }
    return true;
}

// A page 1000 wide in a window 600 wide has maximum 400 and a thumb of 600 in 1000. A page that
// fits has maximum 0, and its bar is disabled.
void setBar(const win::ScrollBar& bar, i32 position, i32 maximum, i32 visible, i32 total)
{
    bar.set(std::min(position, maximum), 0, maximum);
    bar.setThumbSize(visible, total);
    bar.enable(maximum > 0);
}

} // namespace

// At actual size, rotation and invert are brought up to date only when the page is drawn. If
// either call fails, the applied state stays as it was, so the next drawing tries again.
bool drawPage(ViewWindow& view, PageEntry& entry, win::Painter& painter, LmsStatus& status)
{
    if (!view.fit) {
        if (entry.rotationWanted != entry.rotationApplied) {
            // The library turns relative to the present state: applied 90 and wanted 270 give a
            // turn of 180.
            const i32 turn = static_cast<i32>(entry.rotationWanted) - static_cast<i32>(entry.rotationApplied);
            if (callSync(LmsSetDisplayRotation, &status, entry.record, turn) == Code::Ok)
                entry.rotationApplied = entry.rotationWanted;
        }
        // The call names no wanted state and works as a toggle, so it may run only while the two
        // flags differ.
        if (entry.invertWanted != entry.inverted) {
            if (callSync(LmsSetInvert, &status, entry.record) == Code::Ok)
                entry.inverted = entry.invertWanted;
        }
    }
    if (display().present())
        return callSync(LmsDisplayPageOnDisplay, &status, entry.record, display().handle) == Code::Ok;
    return callSync(LmsDisplayPage, &status, &painter, entry.record, view.client,
                    static_cast<const win::Rect*>(nullptr)) == Code::Ok;
}

// Starts loading a page for display. Once a request exists its end arrives as kPagePrepared,
// whether the load ran, could not start or was not needed.
void preparePage(ViewWindow& view, PageEntry& entry, bool alreadyPrepared)
{
    // No request is made here, so a caller gets no kPagePrepared for this call.
    if (view.busy[kPages] != 0 || !entry.record)
        return;
    const win::Size size = viewSize(view);
    const bool isTarget = entry.page == view.target || entry.page == kSinglePageNumber;
    Request* request = newRequest(view, entry.page, isTarget);
    if (isTarget || view.mode == Mode::ShowPages || view.mode == Mode::StorePages) {
        beginBusy(view, kPages);
    }
    // Loads of other pages are counted apart, and outside the ShowPages and StorePages modes they
    // do not make the window busy.
    if (!isTarget) {
        request->background = true;
        ++view.backgroundLoads;
    }
    // An actual-size page does not depend on the window size, so an earlier load still holds;
    // posting the message keeps the one path of completion.
    if (!view.fit && alreadyPrepared) {
        view.client.post(kPagePrepared, 0, request);
        return;
    }
    // A nonzero attribute word takes precedence over the fit setting.
    const u16 mode = attributeWord(entry.record) != 0 ? view.markedPageMode
                     : view.fit                       ? kDisplayModeFit
                                                      : kDisplayModeActualSize;
    const Code code = display().present() ? LmsLoadPageOnDisplay(entry.record, kAsynchronous, notifyOf(view),
                                                                 kPagePrepared, request)
                                          : LmsLoadPage(entry.record, mode, &size, kSmooth, 0, kAsynchronous,
                                                        notifyOf(view), kPagePrepared, request);
    if (code != Code::Ok) {
        request->usReturnCode = code;
        view.client.post(kPagePrepared, 0, request);
    }
}

// Draws the current page, or the target once it is prepared. The target becomes the current page
// only after it was really drawn, so until then the old page stays in the window.
void paint(ViewWindow& view)
{
    ErrorLog log{fn::kPaint, &view.chain};
    PageEntry* entry = currentEntry(view);
    // Invalidating before beginPaint makes a fitted page be painted whole, not just in the part
    // that was uncovered.
    if (view.fit && entry)
        view.client.invalidate();

    LmsStatus status;
    bool drawn = false;
    {
        // The painter lives only in this block, so it is gone before a failure is shown or layOut
        // scrolls the page.
        auto painter = win::Painter::beginPaint(view.client);
        painter.fill(painter.area(), win::systemColor(win::SystemColor::Workspace));
        if (display().present() && display().shown != view.client) {
            view.frame.setText(view.initialTitle);
            return;
        }
        if (view.target != 0 && view.target != view.current && view.busy[kPages] == 0) {
            PageEntry* target = entryOf(view, view.target);
            if (!target) {
                log.failure(0, fn::kPageTable, text::kNotInTable, {view.target});
                return;
            }
            if (target->state == EntryState::Prepared)
                entry = target;
        }
        // With nothing prepared the window keeps the plain fill from above, and there is nothing
        // the bars could move.
        if (!entry || entry->state != EntryState::Prepared) {
            if (view.current == 0)
                view.frame.setText(view.initialTitle);
            view.frame.verticalScrollBar().disable();
            view.frame.horizontalScrollBar().disable();
            return;
        }
        if (view.busy[kPages] != 0)
            return;
        drawn = drawPage(view, *entry, painter, status);
    }
    if (!drawn) {
        const LoggedFailure failure = log.failure(
            2, {display().present() ? called::kLmsDisplayPageOnDisplay : called::kLmsDisplayPage, status});
        showFailure(view, failure, status.usReturnCode, text::kPageNotShown, {entry->page});
        return;
    }
    if (view.target == entry->page) {
        view.current = entry->page;
        view.target = 0;
        updateMenu(view);
    }
    // A fitted page is laid out only after a change of the fit setting or a requested reset. An
    // actual-size page is laid out after each drawing, with the reset forced so that layOut takes
    // the position from the library's offsets and not from the bars.
    if (view.fit != view.fitOfLastLayout || view.resetScroll || !view.fit) {
        if (!view.fit)
            view.resetScroll = true;
        layOut(view, entry, view.client.size());
        view.fitOfLastLayout = view.fit;
    }
    setTitle(view, view.current, view.pageCount);
}

// Fits the scroll bars to the page and pulls the page back where it leaves a gap. The resulting
// position goes into the entry, where scroll and rotate read it.
void layOut(ViewWindow& view, PageEntry* entry, win::Size size)
{
    if (!entry || entry->page == 0 || !entry->record)
        return;
    const auto info = pageSize(view, entry->record, fn::kLayout, 0);
    if (!info)
        return;
    const win::ScrollBar vertical = view.frame.verticalScrollBar();
    const win::ScrollBar horizontal = view.frame.horizontalScrollBar();
    i32 across = horizontal.position();
    i32 down = vertical.position();
    if (display().present())
        size = {display().description.width, display().description.height};

    // The furthest scroll position: a page 1700 wide in a window 800 wide gives 900, and one 600
    // wide gives 0.
    const i32 maxAcross = std::max(info->width - size.width, 0);
    const i32 maxDown = std::max(info->height - size.height, 0);
    // A scrolled page has negative offsets: xOffset -120 means position 120.
    if (view.resetScroll) {
        across = std::max(-info->xOffset, 0);
        down = std::max(-info->yOffset, 0);
        view.resetScroll = false;
    }
    bool scrolled = false;
    // A positive offset is a gap before the page's edge; xOffset 30 is closed by scrolling -30.
    if (info->xOffset > 0 || info->yOffset > 0) {
        scrollBy(view, entry->record, -std::max(info->xOffset, 0), -std::max(info->yOffset, 0), fn::kLayout,
                 1);
        scrolled = true;
    }
    // After the window grew, the old position can lie past the new end: position 500 with a
    // maximum of 300 moves the page back by 200.
    if (!view.fit && (across > maxAcross || down > maxDown)) {
        const i32 backAcross = std::max(across - maxAcross, 0);
        const i32 backDown = std::max(down - maxDown, 0);
        if (!scrollBy(view, entry->record, backAcross, backDown, fn::kLayout, 2))
            return;
        scrolled = true;
    }
    across = std::min(across, maxAcross);
    down = std::min(down, maxDown);
    setBar(horizontal, across, maxAcross, size.width, info->width);
    setBar(vertical, down, maxDown, size.height, info->height);
    // paint calls this function again for an actual-size page, so repainting without a move would
    // start an endless round.
    if (scrolled)
        repaint(view);
    entry->horizontal = across;
    entry->vertical = down;
}

void scroll(ViewWindow& view, PageEntry* entry, const win::Message& message)
{
    if (!entry || !entry->record || entry->state != EntryState::Prepared)
        return;
    const bool vertical = message.id == win::msg::kVerticalScroll;
    const StringId function = vertical ? fn::kScrollVertically : fn::kScrollHorizontally;
    // Only success matters here: a page whose size cannot be queried is not scrolled.
    if (!pageSize(view, entry->record, function, 0))
        return;
    const win::ScrollBar bar = vertical ? view.frame.verticalScrollBar() : view.frame.horizontalScrollBar();
    const win::Size size = view.client.size();
    const i32 page = (vertical ? size.height : size.width) / (view.autoScroll ? kAutoScrollPart : 1);
    // A reference, so that the addition below updates the entry itself.
    i32& position = vertical ? entry->vertical : entry->horizontal;

    const win::ScrollEvent event = win::ScrollEvent::from(message);
    i32 step = 0;
    switch (event.command) {
    case win::ScrollCommand::LineBack:
        step = -kLineStep;
        break;
    case win::ScrollCommand::LineForward:
        step = kLineStep;
        break;
    case win::ScrollCommand::PageBack:
        step = -page;
        break;
    case win::ScrollCommand::PageForward:
        step = page;
        break;
    case win::ScrollCommand::SliderTrack:
    case win::ScrollCommand::SliderPosition:
        // While the slider is dragged its bar still holds the old value; only the report says where it is.
        step = event.position - position;
        break;
    default:
        break;
    }
    // Cuts the step at both ends: position 80, step 50 and maximum 100 leave a step of 20. At the
    // end the step is 0 and nothing is redrawn.
    step = std::clamp(position + step, 0, std::max(bar.state().maximum, 0)) - position;
    if (step == 0)
        return;
    // The page moves first; if that fails, the entry and the bar keep the old position and still
    // agree with it.
    if (!scrollBy(view, entry->record, vertical ? 0 : -step, vertical ? -step : 0, function, 1))
        return;
    position += step;
    bar.setPosition(position);
    repaint(view);
    view.client.update();
}

void relayout(ViewWindow& view, const win::Message& message)
{
    const win::PositionChangedEvent event = win::PositionChangedEvent::from(message);
    if (view.frame.isMinimized() || (event.flags & win::place::kSize) == 0)
        return;
    // Outside Document mode the page shown is view.single, not an entry of the table.
    const bool single = view.mode != Mode::Document;
    PageEntry* entry = single ? (view.single.record ? &view.single : nullptr) : currentEntry(view);
    if (!entry || !entry->record) {
        repaint(view);
        return;
    }
    // Several size changes during one load become one later layout. Only the first stores its old
    // size, so the layout starts from the size before them all.
    if (view.busy[kPages] != 0) {
        if (!view.relayoutPending)
            view.relayoutOldSize = message.second;
        scheduleRelayout(view);
        return;
    }
    // An old size of 0 by 0 means the window had no size yet, so a fitted page is prepared again
    // only if fitWhileMinimised asks for it.
    const bool hadSize = event.oldSize.width != 0 || event.oldSize.height != 0;
    if (view.fit && (hadSize || view.fitWhileMinimised)) {
        view.fitWhileMinimised = false;
        if (single) {
            view.single.state = EntryState::Fetched;
        } else {
            // The neighbours were fitted into the old size too.
            for (PageEntry& other : view.table)
                if (other.state == EntryState::Prepared)
                    other.state = EntryState::Fetched;
            // Makes preparePage treat this page as the target and not as a background load.
            view.target = view.current;
        }
        preparePage(view, *entry, false);
        return;
    }
    repaint(view);
    layOut(view, entry, view.client.size());
}

} // namespace lumaris::viewer

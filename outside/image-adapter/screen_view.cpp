#include "outside/image-adapter/screen_view.h"

#include "drivers/adapter/adapter.h"
#include "outside/image-adapter/engine.h"
#include "platform/window/controls.h"
#include "platform/window/events.h"
#include "platform/window/frame.h"
#include "platform/window/message.h"
#include "platform/window/painter.h"
#include "platform/window/queue.h"

#include <algorithm>
#include <vector>

namespace lumaris::adapter {
namespace {

// The window's words: the page, and how far it is scrolled across and down.
constexpr unsigned kPlaneWord = 0;
constexpr unsigned kWidthWord = 4;
constexpr unsigned kLinesWord = 8;
constexpr unsigned kAcrossWord = 12;
constexpr unsigned kDownWord = 16;
constexpr u16 kWordBytes = 20;
constexpr i32 kLineStep = 20;
/// The repaint puts the plane's corner at the corner of the painted window's parent: the page is painted into
/// a canvas that fills the view, so that the corner is the view's and no frame part hides the page's edges.
constexpr std::string_view kCanvasClass = "AdapterScreenCanvas";
constexpr win::WindowId kCanvasId = 1;

i32 wordOf(win::Window window, unsigned offset)
{
    return static_cast<i32>(window.word(offset).value());
}

/// The part of the adapter's screen under `area` of the window, one bit a pel, the top row first.
std::vector<u8> screenUnder(win::Window window, const win::Rect& area, size_t rowBytes)
{
    std::vector<u8> pels(rowBytes * static_cast<size_t>(area.height), 0);
    const EngineState* engine = engineState();
    if (engine == nullptr || engine->screenWidth == 0)
        return pels;
    const Frame screen = screenFrame();
    const win::Point corner = window.mapTo(win::kDesktop, area.origin());
    for (int row = 0; row < area.height; ++row) {
        const int screenRow = static_cast<int>(screen.height) - (corner.y + area.height) + row;
        if (screenRow < 0 || screenRow >= static_cast<int>(screen.height))
            continue;
        for (int x = 0; x < area.width; ++x) {
            const int screenX = corner.x + x;
            if (screenX < 0 || screenX >= static_cast<int>(screen.width))
                continue;
            const size_t at =
                static_cast<size_t>(screenRow) * screen.rowBytes() + static_cast<size_t>(screenX) / 8;
            if ((screen.pels[at] & (0x80 >> (screenX % 8))) != 0)
                pels[static_cast<size_t>(row) * rowBytes + static_cast<size_t>(x) / 8] |=
                    static_cast<u8>(0x80 >> (x % 8));
        }
    }
    return pels;
}

/// The canvas's part of the screen, put there by the repaint of the view's page as far as it is scrolled.
void paint(win::Window canvas)
{
    auto painter = win::Painter::beginPaint(canvas);
    const win::Rect area = painter.area();
    if (area.empty())
        return;
    const win::Window view = canvas.parent();
    const u32 plane = static_cast<u32>(wordOf(view, kPlaneWord));
    const DssPaintRect rect{area.left(), area.bottom(), area.right(), area.top()};
    (void)DSSSHPAINTWINDOW(plane, canvas.handle(), &rect, static_cast<u16>(wordOf(view, kAcrossWord)),
                           static_cast<u16>(wordOf(view, kDownWord)));
    const size_t rowBytes = (static_cast<size_t>(area.width) + 7) / 8;
    const std::vector<u8> pels = screenUnder(canvas, area, rowBytes);
    painter.drawImage(area, {pels.data(), area.size(), rowBytes, win::PixelFormat::Mono});
}

win::Answer canvasProcedure(const win::Message& message)
{
    if (message.id == win::msg::kPaint) {
        paint(message.window);
        return 0;
    }
    return win::defaultProc(message);
}

win::ScrollBar barOf(win::Window window, bool vertical)
{
    const win::Frame frame{window.parent()};
    return vertical ? frame.verticalScrollBar() : frame.horizontalScrollBar();
}

/// The bars reach as far as the page is larger than the window; what lay beyond the new reach is scrolled
/// back.
void fitBars(win::Window window, win::Size size)
{
    for (const bool vertical : {false, true}) {
        const i32 page = wordOf(window, vertical ? kLinesWord : kWidthWord);
        const i32 shown = vertical ? size.height : size.width;
        const i32 reach = std::max(page - shown, 0);
        const unsigned word = vertical ? kDownWord : kAcrossWord;
        const i32 position = std::min(wordOf(window, word), reach);
        window.setWord(word, position);
        const win::ScrollBar bar = barOf(window, vertical);
        bar.set(position, 0, reach);
        bar.setThumbSize(shown, std::max(page, shown));
    }
    const win::Window canvas = window.child(kCanvasId);
    canvas.resize(size);
    canvas.invalidate();
}

void scroll(win::Window window, bool vertical, const win::ScrollEvent& event)
{
    const win::ScrollBar bar = barOf(window, vertical);
    const unsigned word = vertical ? kDownWord : kAcrossWord;
    const i32 position = wordOf(window, word);
    const i32 page = vertical ? window.size().height : window.size().width;
    i32 target = position;
    switch (event.command) {
    case win::ScrollCommand::LineBack:
        target -= kLineStep;
        break;
    case win::ScrollCommand::LineForward:
        target += kLineStep;
        break;
    case win::ScrollCommand::PageBack:
        target -= page;
        break;
    case win::ScrollCommand::PageForward:
        target += page;
        break;
    case win::ScrollCommand::SliderTrack:
    case win::ScrollCommand::SliderPosition:
        target = event.position;
        break;
    default:
        return;
    }
    target = std::clamp(target, 0, std::max(bar.state().maximum, 0));
    if (target == position)
        return;
    window.setWord(word, target);
    bar.setPosition(target);
    window.child(kCanvasId).invalidate();
}

win::Answer procedure(const win::Message& message)
{
    switch (message.id) {
    case win::msg::kCreate:
        if (const auto* page = win::CreateEvent::from(message).data.as<const ScreenViewPage*>()) {
            message.window.setWord(kPlaneWord, page->plane);
            message.window.setWord(kWidthWord, page->width);
            message.window.setWord(kLinesWord, page->lines);
        }
        return win::createWindow({.className = kCanvasClass,
                                  .parent = message.window,
                                  .owner = message.window,
                                  .id = kCanvasId,
                                  .style = win::style::kVisible})
                   ? 0
                   : 1;
    case win::msg::kSize:
        fitBars(message.window, win::SizeEvent::from(message).size);
        return 0;
    case win::msg::kHorizontalScroll:
    case win::msg::kVerticalScroll:
        scroll(message.window, message.id == win::msg::kVerticalScroll, win::ScrollEvent::from(message));
        return 0;
    case win::msg::kClose:
        win::postQuit();
        return 0;
    default:
        return win::defaultProc(message);
    }
}

} // namespace

bool registerScreenView()
{
    return win::registerClass(kCanvasClass, {canvasProcedure}) &&
           win::registerClass(kScreenViewClass, {procedure, 0, kWordBytes});
}

} // namespace lumaris::adapter

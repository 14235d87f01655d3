#include "outside/image-adapter/screen_view.h"

#include "drivers/adapter/adapter.h"
#include "outside/image-adapter/engine.h"
#include "platform/window/events.h"
#include "platform/window/message.h"
#include "platform/window/painter.h"
#include "platform/window/queue.h"

#include <vector>

namespace lumaris::adapter {
namespace {

constexpr unsigned kPlaneWord = 0;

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

void paint(win::Window window)
{
    auto painter = win::Painter::beginPaint(window);
    const win::Rect area = painter.area();
    if (area.empty())
        return;
    const u32 plane = static_cast<u32>(window.word(kPlaneWord).value());
    const DssPaintRect rect{area.left(), area.bottom(), area.right(), area.top()};
    (void)DSSSHPAINTWINDOW(plane, window.handle(), &rect, 0, 0);
    const size_t rowBytes = (static_cast<size_t>(area.width) + 7) / 8;
    const std::vector<u8> pels = screenUnder(window, area, rowBytes);
    painter.drawImage(area, {pels.data(), area.size(), rowBytes, win::PixelFormat::Mono});
}

win::Answer procedure(const win::Message& message)
{
    switch (message.id) {
    case win::msg::kCreate:
        message.window.setWord(kPlaneWord, win::CreateEvent::from(message).data);
        return 0;
    case win::msg::kPaint:
        paint(message.window);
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
    return win::registerClass(kScreenViewClass, {procedure, 0, 4});
}

} // namespace lumaris::adapter

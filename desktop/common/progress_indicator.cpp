#include "desktop/common/progress_indicator.h"

#include "platform/window/events.h"
#include "platform/window/painter.h"

namespace lumaris {
namespace {

constexpr u16 kTimer = 0;
constexpr std::chrono::milliseconds kInterval{250};
constexpr int kSteps = 18;
constexpr double kDegreesPerStep = 20;
constexpr double kSliceDegrees = 90;
constexpr double kRadius = 10;

/// The window word that counts from kSteps down to 1.
constexpr unsigned kStepWord = 0;
/// The centre of the circle, kept from the first size that the window has: a later resize leaves it.
constexpr unsigned kCenterWord = 4;
/// Nonzero once kCenterWord holds the centre. A control of a dialog template may be made without a size.
constexpr unsigned kCenterKnownWord = 8;
constexpr unsigned kWordBytes = 12;

void keepCenter(win::Window window, win::Size size)
{
    if (window.word(kCenterKnownWord).as<int>() != 0 || size.width <= 0 || size.height <= 0)
        return;
    window.setWord(kCenterWord, win::packPoint({size.width / 2, size.height / 2}));
    window.setWord(kCenterKnownWord, 1);
}

void paint(win::Window window)
{
    keepCenter(window, window.size());
    const win::Point center = win::unpackPoint(window.word(kCenterWord));
    auto painter = win::Painter::beginPaint(window);
    painter.setColor(win::systemColor(win::SystemColor::Highlight));
    painter.drawCircle(center, kRadius);
    painter.fillSector(center, kRadius, window.word(kStepWord).as<int>() * kDegreesPerStep, kSliceDegrees);
}

void turn(win::Window window)
{
    const int step = window.word(kStepWord).as<int>();
    window.setWord(kStepWord, step > 1 ? step - 1 : kSteps);
    window.invalidate();
}

} // namespace

win::Answer progressIndicatorProc(const win::Message& message)
{
    switch (message.id) {
    case win::msg::kCreate:
        message.window.setWord(kStepWord, kSteps);
        keepCenter(message.window, win::CreateEvent::from(message).spec.rect.size());
        message.window.startTimer(kTimer, kInterval);
        return 0;
    case win::msg::kTimer:
        turn(message.window);
        return 0;
    case win::msg::kSize:
        keepCenter(message.window, win::SizeEvent::from(message).size);
        return win::defaultProc(message);
    case win::msg::kPaint:
        paint(message.window);
        return 0;
    case win::msg::kDestroy:
        message.window.stopTimer(kTimer);
        return 0;
    default:
        return win::defaultProc(message);
    }
}

bool registerProgressIndicator(win::WindowProc procedure)
{
    return win::registerClass(kProgressIndicatorClass, {procedure, win::style::kSizeRedraw, kWordBytes});
}

} // namespace lumaris

#include "desktop/common/progress_indicator.h"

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

void paint(win::Window window)
{
    // The dialog's layout sizes a control after its creation, so the centre is taken afresh.
    const win::Point center = window.bounds().center();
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
        message.window.startTimer(kTimer, kInterval);
        return 0;
    case win::msg::kTimer:
        turn(message.window);
        return 0;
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
    return win::registerClass(kProgressIndicatorClass, {procedure, win::style::kSizeRedraw, sizeof(u32)});
}

} // namespace lumaris

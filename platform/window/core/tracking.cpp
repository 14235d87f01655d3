#include "platform/window/tracking.h"

#include "platform/kernel/scope.h"
#include "platform/window/core/core.h"

namespace lumaris::win {

using namespace core;

namespace {

class Tracker {
public:
    enum class Outcome { Pending, Accepted, Cancelled };

    Tracker(Window window, const Tracking& tracking)
        : window_(window), tracking_(tracking), rect_(Rect::at(tracking.origin, tracking.size))
    {}

    Rect rect() const { return rect_; }

    void show() const
    {
        const Area area{rect_.x, window_.size().height - rect_.top(), rect_.width, rect_.height};
        toolkit()->showTrackingRect(window_, area, tracking_.border);
    }

    Outcome handle(const Message& message)
    {
        switch (message.id) {
        case msg::kKey:
            return handleKey(KeyEvent::from(message));
        case msg::kPointerMove:
            moveTo(message.window.mapTo(window_, PointerEvent::from(message).position));
            return Outcome::Pending;
        case msg::kButton1Down:
            pressed_ = true;
            return Outcome::Pending;
        case msg::kButton1Up:
            // The release of the click that began the tracking does not end it.
            return pressed_ ? Outcome::Accepted : Outcome::Pending;
        default:
            dispatch(message);
            return Outcome::Pending;
        }
    }

private:
    Outcome handleKey(const KeyEvent& event)
    {
        if (event.isEnter())
            return Outcome::Accepted;
        if (event.pressed() == Key::Escape)
            return Outcome::Cancelled;
        const auto axis = [&](Key less, Key more) {
            return ((event.pressed() == more) - (event.pressed() == less)) * tracking_.keyboardStep;
        };
        if (const Point step{axis(Key::Left, Key::Right), axis(Key::Down, Key::Up)}; step != Point{}) {
            const Point center = rect_.center() + step;
            setPointerPosition(window_.mapTo(kDesktop, center));
            moveTo(center);
        }
        return Outcome::Pending;
    }

    void moveTo(Point center)
    {
        rect_ = rect_.moved(center - rect_.center());
        show();
        if (tracking_.filter)
            tracking_.filter({window_, msg::kPointerMove, packPoint(window_.mapTo(kDesktop, center))});
    }

    Window window_;
    const Tracking& tracking_;
    Rect rect_;
    bool pressed_ = false;
};

} // namespace

std::optional<Rect> trackRectangle(Window window, const Tracking& tracking)
{
    if (!window.isShowing() || !window.capturePointer())
        return std::nullopt;
    const kernel::ScopeExit end{[window] {
        releasePointer();
        toolkit()->showTrackingRect(window, std::nullopt, 0);
    }};
    Tracker tracker{window, tracking};
    if (tracking.movePointer)
        setPointerPosition(window.mapTo(kDesktop, tracker.rect().center()));
    tracker.show();

    auto outcome = Tracker::Outcome::Pending;
    while (outcome == Tracker::Outcome::Pending && window.alive()) {
        Message message;
        const Step step = nextMessage(message, Wait::Yes);
        if (step == Step::Quit)
            break;
        if (step == Step::Got)
            outcome = tracker.handle(message);
    }
    return outcome == Tracker::Outcome::Accepted ? std::optional{tracker.rect()} : std::nullopt;
}

} // namespace lumaris::win

// The peers that hold next to no state of their own: painted windows, static controls, buttons and scroll
// bars.
#include "platform/window-qt/display.h"
#include "platform/window-qt/icons.h"

#include <QCheckBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyleOption>

namespace lumaris::win::qt {

namespace {

class CustomPeer : public PeerOf<PaintedWidget> {
public:
    CustomPeer(Window window, Display& display) : PeerOf(window)
    {
        widget().paint = [this, canvas = display.canvas(window)](QPainter& painter) {
            painter.fillRect(widget().rect(), widget().palette().window());
            painter.drawImage(0, 0, canvas->shown());
        };
    }
};

/// Paints through the style rather than being a QLabel, since its kind can change.
class StaticPeer : public PeerOf<PaintedWidget> {
public:
    explicit StaticPeer(Window window) : PeerOf(window)
    {
        widget().paint = [this](QPainter& painter) { paint(painter); };
    }

private:
    bool has(u32 bits) const { return (view().style & bits) != 0; }

    void refresh(const View&) override
    {
        widget().setAccessibleName(toQt(view().text));
        widget().setAutoFillBackground(view().colors[static_cast<size_t>(ColorRole::Background)] != Color{});
        widget().update();
    }

    void paint(QPainter& painter) const
    {
        const QRect rect = widget().rect();
        const int side = std::min(rect.width(), rect.height());
        switch (view().style & StaticControl::kKindMask) {
        case StaticControl::kGroupBox:
            return paintBox(painter);
        case StaticControl::kRule:
            return painter.fillRect(0, 0, rect.width(), 1, widget().palette().mid());
        case StaticControl::kIcon:
            if (view().icon)
                paintIcon(painter, QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, {side, side}, rect),
                          *view().icon);
            return;
        case StaticControl::kImage:
            return paintImage(painter);
        default:
            return paintText(painter, rect);
        }
    }

    void paintText(QPainter& painter, const QRect& rect) const
    {
        constexpr double kHeadingScale = 1.5;
        QFont font = widget().font();
        font.setBold(has(StaticControl::kBold | StaticControl::kHeading));
        if (has(StaticControl::kHeading))
            font.setPixelSize(qRound(QFontInfo{font}.pixelSize() * kHeadingScale));
        painter.setFont(font);

        int flags = has(StaticControl::kWrapped) ? int{Qt::TextWordWrap} : int{Qt::AlignVCenter};
        flags |= has(StaticControl::kCentered)       ? Qt::AlignHCenter
                 : has(StaticControl::kRightAligned) ? Qt::AlignRight
                                                     : Qt::AlignLeft;
        flags |= has(StaticControl::kMnemonic) ? Qt::TextShowMnemonic : 0;
        const QString text = has(StaticControl::kMnemonic) ? toLabel(view().text) : toQt(view().text);
        widget().style()->drawItemText(&painter, rect, flags, widget().palette(), view().enabled, text,
                                       QPalette::WindowText);
    }

    void paintBox(QPainter& painter) const
    {
        constexpr double kRadius = 4;
        const QPalette& palette = widget().palette();
        const int titleHeight = widget().fontMetrics().height() + 3;
        paintText(painter, {0, 0, widget().width(), titleHeight - 2});
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(blend(palette.window().color(), palette.windowText().color(), 0.2F));
        painter.drawRoundedRect(QRectF{widget().rect()}.adjusted(0.5, titleHeight + 0.5, -0.5, -0.5), kRadius,
                                kRadius);
    }

    void paintImage(QPainter& painter) const
    {
        if (!view().image)
            return;
        const QImage image = toQt(view().image->view());
        const QSize size = image.size().boundedTo(image.size().scaled(widget().size(), Qt::KeepAspectRatio));
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, widget().rect()),
                          image);
    }
};

class ButtonPeer : public PeerOf<QAbstractButton> {
public:
    ButtonPeer(Window window, QAbstractButton* button) : PeerOf(window, button)
    {
        button->setAutoExclusive(false);
    }

private:
    void refresh(const View&) override
    {
        widget().setText(toLabel(view().text));
        widget().setDown(view().pressed);
        widget().setChecked(view().checked);
        if (auto* push = qobject_cast<QPushButton*>(&widget()))
            push->setDefault((view().style & Button::kDefault) != 0);
    }
};

class ScrollBarPeer : public PeerOf<QScrollBar> {
public:
    explicit ScrollBarPeer(Window window) : PeerOf(window)
    {
        widget().setRange(0, 0);
        widget().setTracking(false);
        connect(&widget(), &QScrollBar::actionTriggered, this, [this](int action) { step(action); });
        connect(&widget(), &QScrollBar::sliderMoved, this, [this] { report(ScrollCommand::SliderTrack); });
        connect(&widget(), &QScrollBar::sliderReleased, this,
                [this] { report(ScrollCommand::SliderPosition); });
    }

    Reply handle(const Message& message) override
    {
        switch (message.id) {
        case msg::kSetScrollRange:
            widget().setRange(message.first.as<i32>(), message.second.as<i32>());
            sizeThumb();
            break;
        case msg::kSetScrollPosition:
            if (!widget().isSliderDown())
                widget().setValue(message.first.as<i32>());
            break;
        case msg::kSetThumbSize:
            visible_ = message.first.as<i32>();
            total_ = message.second.as<i32>();
            sizeThumb();
            break;
        case msg::kQueryScroll:
            *message.first.as<ScrollState*>() = {widget().value(), widget().minimum(), widget().maximum()};
            break;
        case msg::kWheel:
            turnWheel(WheelEvent::from(message).notches);
            break;
        case msg::kButton1Down:
        case msg::kPointerMove:
            replayPointer(message);
            break;
        case msg::kButton1Up:
            replayPointer(message);
            report(ScrollCommand::End);
            break;
        default:
            return {};
        }
        return {true};
    }

private:
    bool isVertical() const { return (view().style & ScrollBar::kVertical) != 0; }
    i64 range() const { return i64{widget().maximum()} - widget().minimum(); }

    void refresh(const View&) override
    {
        widget().setOrientation(isVertical() ? Qt::Vertical : Qt::Horizontal);
    }

    void sizeThumb()
    {
        if (total_ > visible_)
            widget().setPageStep(
                static_cast<int>(std::clamp<i64>(range() * visible_ / (total_ - visible_), 1, INT32_MAX)));
    }

    void report(ScrollCommand command) const
    {
        const MessageId id = isVertical() ? msg::kVerticalScroll : msg::kHorizontalScroll;
        window().owner().post(ScrollEvent{command, widget().sliderPosition()}.message(id));
    }

    void step(int action)
    {
        constexpr std::pair<QAbstractSlider::SliderAction, ScrollCommand> kSteps[] = {
            {QAbstractSlider::SliderSingleStepSub, ScrollCommand::LineBack},
            {QAbstractSlider::SliderSingleStepAdd, ScrollCommand::LineForward},
            {QAbstractSlider::SliderPageStepSub, ScrollCommand::PageBack},
            {QAbstractSlider::SliderPageStepAdd, ScrollCommand::PageForward}};
        for (const auto& [theirs, ours] : kSteps) {
            if (theirs != action)
                continue;
            // Only the owner knows how far a step goes, and it may refuse it.
            widget().setSliderPosition(widget().value());
            report(ours);
        }
    }

    void turnWheel(int notches)
    {
        // A short range counts rows, and a long one pixels, of which a line is only a few.
        constexpr int kLongRange = 100;
        constexpr int kLinesInLongRange = 5;
        const i64 room = notches > 0 ? i64{widget().value()} - widget().minimum()
                                     : i64{widget().maximum()} - widget().value();
        const i64 lines =
            std::min<i64>(std::abs(notches) * (range() > kLongRange ? kLinesInLongRange : 1), room);
        for (i64 line = 0; line < lines; ++line)
            report(notches > 0 ? ScrollCommand::LineBack : ScrollCommand::LineForward);
        if (lines > 0)
            report(ScrollCommand::End);
    }

    i64 visible_ = 0;
    i64 total_ = 0;
};

} // namespace

Peer* makeCustomPeer(Window window, Display& display)
{
    return new CustomPeer{window, display};
}

Peer* makeStaticPeer(Window window)
{
    return new StaticPeer{window};
}

Peer* makeButtonPeer(Window window, u32 style)
{
    switch (style & Button::kKindMask) {
    case Button::kCheckBox:
        return new ButtonPeer{window, new QCheckBox};
    case Button::kRadio:
        return new ButtonPeer{window, new QRadioButton};
    default:
        return new ButtonPeer{window, new QPushButton};
    }
}

Peer* makeScrollBarPeer(Window window)
{
    return new ScrollBarPeer{window};
}

} // namespace lumaris::win::qt

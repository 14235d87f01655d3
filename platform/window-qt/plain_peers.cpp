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
#include <cstring>

namespace lumaris::win::qt {

namespace {

/// The rows of a picture that covers the upper left of a widget, whose background shows beyond it.
class Backdrop {
public:
    explicit Backdrop(const QImage& picture) : picture_(picture) {}

    /// Null below the picture.
    const QRgb* row(int y) const
    {
        return y < picture_.height() ? reinterpret_cast<const QRgb*>(picture_.constScanLine(y)) : nullptr;
    }
    int width(const QRgb* row) const { return row ? picture_.width() : 0; }

private:
    const QImage& picture_;
};

/// True if both pictures show the same in `area`, in the widget's coordinates, on a background of `fill`.
bool samePixels(const QImage& before, const QImage& after, const QRect& area, QRgb fill)
{
    const QImage& sized = after.isNull() ? before : after;
    const bool comparable = (before.isNull() || before.depth() == 32) &&
                            (after.isNull() || after.depth() == 32) &&
                            (before.isNull() || before.devicePixelRatio() == sized.devicePixelRatio());
    if (!comparable)
        return false;
    const double density = sized.isNull() ? 1 : sized.devicePixelRatio();
    const QRect pixels =
        QRectF{QPointF{area.topLeft()} * density, QSizeF{area.size()} * density}.toAlignedRect();
    const std::vector<QRgb> background(static_cast<size_t>(std::max(pixels.width(), 0)), fill);
    // Compares the columns [from, to) of two rows; a null row is the background.
    const auto same = [&](const QRgb* one, const QRgb* other, int from, int to) {
        if (from >= to || (!one && !other))
            return true;
        const QRgb* first = one ? one + from : background.data();
        const QRgb* second = other ? other + from : background.data();
        return std::memcmp(first, second, sizeof(QRgb) * static_cast<size_t>(to - from)) == 0;
    };
    const Backdrop old{before};
    const Backdrop now{after};
    const int left = pixels.left();
    const int right = pixels.right() + 1;
    for (int y = pixels.top(); y < pixels.top() + pixels.height(); ++y) {
        const QRgb* oldRow = old.row(y);
        const QRgb* newRow = now.row(y);
        const int oldWidth = std::clamp(old.width(oldRow), left, right);
        const int newWidth = std::clamp(now.width(newRow), left, right);
        const int both = std::min(oldWidth, newWidth);
        const int either = std::max(oldWidth, newWidth);
        const QRgb* longer = oldWidth > newWidth ? oldRow : newRow;
        if (!same(oldRow, newRow, left, both) || !same(longer, nullptr, both, either))
            return false;
    }
    return true;
}

class CustomPeer : public PeerOf<PaintedWidget> {
public:
    CustomPeer(Window window, Display& display) : PeerOf(window), canvas_(display.canvas(window))
    {
        // It paints every pixel, so nothing behind it needs painting first.
        widget().setAttribute(Qt::WA_OpaquePaintEvent);
        widget().paint = [this](QPainter& painter) {
            painted_ = true;
            // Not the newest picture: a later one is compared with what shows, and would otherwise leave a
            // control over a change that it undoes unpainted.
            if (picture_.isNull())
                picture_ = canvas_->shown();
            const QRegion beyond =
                QRegion{widget().rect()} - QRect{{}, picture_.deviceIndependentSize().toSize()};
            for (const QRect& rect : beyond)
                painter.fillRect(rect, widget().palette().window());
            painter.drawImage(0, 0, picture_);
        };
    }

private:
    /// Repaints the controls on the window only where the picture behind them has changed, since most of
    /// them cover all of it.
    void pictureChanged() override
    {
        ImageCanvas::Picture now = canvas_->takePicture();
        const QImage before = std::exchange(picture_, std::move(now.image));
        // Its first paint is still to come, and will show the new picture.
        if (!painted_)
            return;
        const QRgb fill = widget().palette().window().color().rgb();
        QRegion region = now.changed & widget().rect();
        for (const QObject* object : widget().children()) {
            const auto* child = qobject_cast<const QWidget*>(object);
            if (!child || child->isWindow() || child->isHidden() || !region.intersects(child->geometry()))
                continue;
            if (child->testAttribute(Qt::WA_OpaquePaintEvent) ||
                samePixels(before, picture_, child->geometry() & region.boundingRect(), fill))
                region -= child->geometry();
        }
        widget().update(region);
    }

    std::shared_ptr<ImageCanvas> canvas_;
    /// The picture that the widget shows where it paints.
    QImage picture_;
    bool painted_ = false;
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
        // Blanks, as on an empty error marker, show nothing but would still be laid out.
        if (view().text.find_first_not_of(' ') == std::string::npos)
            return;
        QFont font = widget().font();
        font.setBold(has(StaticControl::kBold | StaticControl::kHeading));
        if (has(StaticControl::kHeading))
            font.setPixelSize(qRound(QFontInfo{font}.pixelSize() * StaticControl::kHeadingScale));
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

/// Qt repeats a step while the button is held, and takes the release from the widget's own input. That
/// comes only when the window's thread has handled it, which may be long after the user let go; the host
/// knows at once.
class RepeatingScrollBar : public QScrollBar {
private:
    void timerEvent(QTimerEvent* event) override
    {
        if (repeatAction() != SliderNoAction && !host::isButton1Down())
            setRepeatAction(SliderNoAction);
        QScrollBar::timerEvent(event);
    }
};

class ScrollBarPeer : public PeerOf<RepeatingScrollBar> {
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
        window().owner().post(ScrollEvent{command, widget().sliderPosition(), window().id()}.message(id));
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

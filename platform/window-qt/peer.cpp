/*
 * Keeps a Qt widget in step with its window. The constructor marks the widget with a pointer to
 * its peer, by which the widget, or one inside it, leads back to the peer. An update swaps in the
 * new view, then applies parent and geometry, palette, the kind's own settings, enabling and
 * visibility. Replayed pointer messages become Qt events for the part that took the last press or
 * wheel turn.
 */
#include "platform/window-qt/peer.h"

#include "platform/window-qt/keys.h"

#include <QCoreApplication>
#include <QPainter>

namespace lumaris::win::qt {

namespace {

constexpr const char* kPeerProperty = "lumarisPeer";

QEvent::Type mouseEventType(MessageId id)
{
    switch (id) {
    case msg::kButton1Down:
        return QEvent::MouseButtonPress;
    case msg::kButton1Up:
        return QEvent::MouseButtonRelease;
    case msg::kButton1DoubleClick:
        return QEvent::MouseButtonDblClick;
    default:
        return QEvent::MouseMove;
    }
}

} // namespace

Peer::Peer(Window window, QWidget* widget) : QObject(widget), window_(window)
{
    // The lookup must ask for this exact type, or QVariant yields null. The guarded pointer reads
    // as null once the peer is destroyed.
    widget->setProperty(kPeerProperty, QVariant::fromValue(QPointer<QObject>{this}));
    // The layer alone moves the focus.
    widget->setFocusPolicy(Qt::NoFocus);
    widget->setContextMenuPolicy(Qt::PreventContextMenu);
    widget->setAcceptDrops(false);
    // Or it would inherit the sizing cursors of a frame.
    if (!widget->testAttribute(Qt::WA_SetCursor))
        widget->setCursor(Qt::ArrowCursor);
}

Peer* Peer::of(const QWidget* widget)
{
    for (; widget; widget = widget->parentWidget()) {
        if (QObject* peer = widget->property(kPeerProperty).value<QPointer<QObject>>())
            return static_cast<Peer*>(peer);
    }
    return nullptr;
}

void Peer::update(View view, QWidget* parentWidget)
{
    const View before = std::exchange(view_, std::move(view));
    place(before, parentWidget);
    if (view_.colors != before.colors)
        applyColors();
    refresh(before);
    // A disabled container takes no input, but what is in it does not turn grey.
    if (view_.kind != Kind::Custom && view_.kind != Kind::Frame)
        widget().setEnabled(view_.enabled);
    // Last, because setParent hides a widget, and so that it appears only when the rest is set.
    widget().setVisible(view_.visible);
}

void Peer::place(const View&, QWidget* parentWidget)
{
    // Only on a real change: setParent hides the widget and moves it to the origin, which is why
    // the geometry follows.
    if (widget().parentWidget() != parentWidget)
        widget().setParent(parentWidget);
    widget().setGeometry(toQt(view_.area));
}

QRegion Peer::ownArea() const
{
    QRegion area{widget().rect()};
    for (const QObject* object : widget().children()) {
        const auto* child = qobject_cast<const QWidget*>(object);
        // A child window has screen coordinates and covers nothing here. In a widget of 100 by 50,
        // a child over the left 40 columns leaves 60 by 50.
        if (child && !child->isWindow() && !child->isHidden())
            area -= child->geometry();
    }
    return area;
}

void Peer::applyColors()
{
    // Starts afresh each time, so that a role whose colour went back to Color{} loses its earlier
    // override.
    QPalette palette;
    const auto apply = [&](ColorRole ours, std::initializer_list<QPalette::ColorRole> theirs) {
        for (const QPalette::ColorRole role : theirs) {
            if (const Color color = view_.colors[static_cast<size_t>(ours)]; color != Color{})
                palette.setColor(role, toQt(color));
        }
    };
    apply(ColorRole::Foreground, {QPalette::WindowText, QPalette::Text, QPalette::ButtonText});
    apply(ColorRole::Background, {QPalette::Window, QPalette::Base, QPalette::Button});
    widget().setPalette(palette);
}

void Peer::replayPointer(const Message& message, QWidget* part)
{
    const PointerEvent pointer = PointerEvent::from(message);
    const QPoint position = toWidget(pointer.position);
    const QEvent::Type type = mouseEventType(message.id);
    // A press or wheel turn chooses the part. Moves, releases and double clicks go to that same
    // part, even when the pointer has left it.
    if (type == QEvent::MouseButtonPress || message.id == msg::kWheel) {
        part = part ? part : widget().childAt(position);
        pressedPart_ = part ? part : &widget();
    }
    // No press came before, or the part has since been destroyed, which clears the QPointer.
    if (!pressedPart_)
        return;

    const QPointF global = widget().mapToGlobal(position);
    const QPointF local = pressedPart_->mapFromGlobal(global);
    const Qt::KeyboardModifiers modifiers = toQtModifiers(pointer.modifiers);
    if (message.id == msg::kWheel) {
        // Qt counts 120 to a step, so -2 notches give an angle of -240.
        const QPoint angle{0, WheelEvent::from(message).notches * QWheelEvent::DefaultDeltasPerStep};
        QWheelEvent event{local, global, {}, angle, Qt::NoButton, modifiers, Qt::NoScrollPhase, false};
        QCoreApplication::sendEvent(pressedPart_, &event);
        return;
    }
    // The first button is the one that changed, the second what is still held: left and none for a
    // release, none and left for a move.
    QMouseEvent event{type,
                      local,
                      global,
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      modifiers};
    QCoreApplication::sendEvent(pressedPart_, &event);
}

void PaintedWidget::paintEvent(QPaintEvent*)
{
    QPainter painter{this};
    paint(painter);
}

} // namespace lumaris::win::qt

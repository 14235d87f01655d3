/*
 * Watches the events of the whole application and turns keys, mouse and wheel into messages for
 * the layer. Events are caught at the host's window, before Qt picks a widget, so the filter finds
 * the widget and its peer by itself. A result of true ends an event here, and false lets Qt go on
 * with it. The peer under the first pressed button, the last press and the remainder of the wheel
 * are remembered from one event to the next.
 */
#include "platform/window-qt/input_filter.h"

#include "platform/window-qt/keys.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QLineEdit>
#include <QStyleHints>
#include <QWindow>

namespace lumaris::win::qt {

namespace {

// Events arrive at the QWindow, but peers belong to widgets, so this looks for the top-level
// widget behind it. Null if there is none.
QWidget* widgetOf(const QObject* window)
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->windowHandle() == window)
            return top;
    }
    return nullptr;
}

QWidget& widgetAt(QWidget& top, const QSinglePointEvent& event)
{
    QWidget* child = top.childAt(event.position().toPoint());
    // A point outside all children belongs to the top widget itself.
    return child ? *child : top;
}

std::optional<MessageId> messageFor(const QMouseEvent& event)
{
    const bool down = event.type() == QEvent::MouseButtonPress;
    // Moves come first because they carry no button, and would otherwise end up as nothing below.
    if (event.type() == QEvent::MouseMove)
        return msg::kPointerMove;
    // The filter tells double clicks from the presses itself.
    if (event.type() == QEvent::MouseButtonDblClick)
        return std::nullopt;
    switch (event.button()) {
    case Qt::LeftButton:
        return down ? msg::kButton1Down : msg::kButton1Up;
    case Qt::RightButton:
        return down ? msg::kButton2Down : msg::kButton2Up;
    case Qt::MiddleButton:
        return down ? msg::kButton3Down : msg::kButton3Up;
    default:
        return std::nullopt;
    }
}

void deliver(const Peer& peer, Message message)
{
    message.window = peer.window();
    host::pointer(message);
}

/// Composed text, from a dead key or an input method, arrives as if it had been typed.
bool filterComposedText(const QWidget& widget, const QInputMethodEvent& event)
{
    const Peer* top = Peer::of(widget.window());
    for (const QChar character : event.commitString()) {
        const std::optional<KeyEvent> key = translateCharacter(character);
        if (!key || !top) {
            alarm(Alarm::Warning);
            continue;
        }
        host::key(top->window(), *key);
        host::key(top->window(), key->released());
    }
    return true;
}

} // namespace

InputFilter::InputFilter(Display& display) : display_(display)
{
    QCoreApplication::instance()->installEventFilter(this);
}

bool InputFilter::eventFilter(QObject* receiver, QEvent* event)
{
    // Only noted here: the event goes on, since Qt has to paint the window.
    if (event->type() == QEvent::Expose && receiver->isWindowType())
        display_.exposed(static_cast<QWindow&>(*receiver));
    if (event->type() == QEvent::InputMethod && receiver->isWidgetType())
        return filterComposedText(static_cast<QWidget&>(*receiver), static_cast<QInputMethodEvent&>(*event));
    // A line of text without the focus would take this as its cue to drop its selection.
    if (event->type() == QEvent::WindowActivate && qobject_cast<QLineEdit*>(receiver))
        return true;
    const bool dragged = event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove ||
                         event->type() == QEvent::Drop;
    if (!receiver->isWindowType() || !(event->isInputEvent() || dragged) || QApplication::activePopupWidget())
        return false;
    QWidget* top = widgetOf(receiver);
    const Peer* peer = Peer::of(top);
    if (!peer || peer->view().kind == Kind::Box || peer->view().kind == Kind::MenuBar)
        return false;
    // Refuses the drag. The true below also keeps it from widgets that would accept a drop by
    // themselves.
    if (dragged)
        event->ignore();
    return dragged || filterWindowEvent(*top, *event);
}

bool InputFilter::filterWindowEvent(QWidget& top, QEvent& event)
{
    switch (event.type()) {
    case QEvent::ShortcutOverride:
        // Or Qt would act on the mnemonics of its buttons by itself.
        event.accept();
        return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        if (const std::optional<KeyEvent> key = translateKey(static_cast<QKeyEvent&>(event)))
            host::key(Peer::of(&top)->window(), *key);
        else if (event.type() == QEvent::KeyPress)
            alarm(Alarm::Warning);
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        return filterMouse(top, static_cast<QMouseEvent&>(event));
    case QEvent::Wheel:
        return filterWheel(top, static_cast<QWheelEvent&>(event));
    default:
        // Swallows Qt's own request for a context menu and leaves other events to Qt.
        return event.type() == QEvent::ContextMenu;
    }
}

bool InputFilter::filterMouse(QWidget& top, const QMouseEvent& event)
{
    // The target is chosen anew while no button is held, when the old one is gone, or when the
    // first button goes down. With the left button held on one control, a right press over another
    // has two buttons down, so the first control keeps the pointer until a later hover or first
    // press.
    const bool hovering = event.type() == QEvent::MouseMove && event.buttons() == Qt::NoButton;
    if (hovering || !pressed_ ||
        (event.type() == QEvent::MouseButtonPress && event.buttons() == event.button()))
        pressed_ = Peer::of(&widgetAt(top, event));
    Peer& peer = *pressed_;

    const QPoint position = peer.widget().mapFromGlobal(event.globalPosition().toPoint());
    // The order matters: during tracking, or if the window takes no input, the peer is not asked
    // at all, and the message goes out as usual.
    const bool taken =
        !display_.isTracking() && host::takesInput(peer.window()) && peer.takePointer(event, position);
    // Asked even if the peer took the event, because the call also records the press for the next
    // comparison.
    const bool doubleClick = isDoubleClick(event);
    const PointerEvent pointer{peer.toWindow(position), fromQt(event.modifiers())};
    if (const std::optional<MessageId> id = messageFor(event); id && !taken)
        deliver(peer, pointer.message(*id));
    // The double click follows the message of its second press. Handling that one can destroy the
    // peer, so the guarded pointer is checked again instead of using the reference.
    if (doubleClick && event.button() == Qt::LeftButton && !taken && pressed_)
        deliver(*pressed_, pointer.message(msg::kButton1DoubleClick));
    // Qt still needs the hovering moves for its own highlights.
    return !hovering;
}

bool InputFilter::isDoubleClick(const QMouseEvent& event)
{
    if (event.type() != QEvent::MouseButtonPress)
        return false;
    const QStyleHints& hints = *QGuiApplication::styleHints();
    const QPoint at = event.globalPosition().toPoint();
    // With limits of 400 ms and 5 pixels, left presses at 1000 and 1300 that lie (3, 2) apart make
    // a double click. The record is then blank, and its missing button keeps a press at 1500 from
    // matching.
    const bool second = event.button() == lastPress_.button &&
                        event.timestamp() - lastPress_.time < u64(hints.mouseDoubleClickInterval()) &&
                        (at - lastPress_.at).manhattanLength() <= hints.mouseDoubleClickDistance();
    // A third press starts the next double click.
    lastPress_ = second ? Press{} : Press{event.button(), event.timestamp(), at};
    return second;
}

bool InputFilter::filterWheel(QWidget& top, const QWheelEvent& event)
{
    QWidget& target = widgetAt(top, event);
    const Peer& peer = *Peer::of(&target);
    if (!host::takesInput(peer.window()))
        return true;
    // The child under the pointer in a list is its viewport, whose parent is the scroll area. With
    // a modifier held, the wheel goes to the layer even there.
    if (qobject_cast<QAbstractScrollArea*>(target.parentWidget()) && event.modifiers() == Qt::NoModifier)
        return false;

    const bool sideways = qAbs(event.angleDelta().x()) > qAbs(event.angleDelta().y());
    wheelAngle_ += sideways ? event.angleDelta().x() : event.angleDelta().y();
    // Fine wheels send parts of a notch, which is 120 units. Three steps of 50 add up to 150,
    // which gives one notch and leaves 30. Division and remainder both round towards zero, so -150
    // gives -1 and leaves -30.
    const int notches = wheelAngle_ / QWheelEvent::DefaultDeltasPerStep;
    wheelAngle_ %= QWheelEvent::DefaultDeltasPerStep;
    if (notches != 0) {
        const Point position = peer.toWindow(peer.widget().mapFromGlobal(event.globalPosition().toPoint()));
        const u16 modifiers = fromQt(event.modifiers()) | (sideways ? key::kShift : 0);
        deliver(peer, WheelEvent{position, modifiers, notches}.message());
    }
    return true;
}

} // namespace lumaris::win::qt

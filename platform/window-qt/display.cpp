#include "platform/window-qt/display.h"

#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWindow>

namespace lumaris::win::qt {

namespace {

/// Long enough for a form to hide and place all its fields, too short to be noticed.
constexpr std::chrono::milliseconds kGatherTime{8};

bool isInput(MessageId id)
{
    return id == msg::kKey || id == msg::kShowList || (id >= msg::kButton1Down && id <= msg::kWheel) ||
           id == msg::kQueryItemPosition;
}

} // namespace

void Display::changed(Window window)
{
    const std::lock_guard lock{mutex_};
    if (changed_.empty())
        application_.post([this] { QTimer::singleShot(kGatherTime, [this] { flush(); }); });
    changed_.insert(window);
}

std::shared_ptr<ImageCanvas> Display::canvas(Window window)
{
    const auto repaint = [this, window] {
        // What was drawn for a new size or place must not show in the old one.
        flush();
        if (Peer* shown = peer(window))
            shown->pictureChanged();
    };
    const std::lock_guard lock{mutex_};
    std::shared_ptr<ImageCanvas>& canvas = canvases_[window];
    if (!canvas)
        canvas = std::make_shared<ImageCanvas>([this, repaint] { application_.post(repaint); });
    return canvas;
}

void Display::flush()
{
    std::set<Window> windows;
    {
        const std::lock_guard lock{mutex_};
        windows.swap(changed_);
    }
    const bool focusMoved = windows.erase(Window{}) > 0;
    // The dead go last: a widget takes its children with it, and one of them may just have got another
    // parent.
    std::vector<Window> dead;
    for (const Window window : windows) {
        std::optional<View> view = host::view(window);
        if (!view)
            dead.push_back(window);
        else if (Peer* shown = existingPeer(window))
            update(*shown, std::move(*view));
        else
            makePeer(window, std::move(*view));
    }
    for (const Window window : std::exchange(toRestack_, {})) {
        if (const Peer* parent = peer(window))
            restack(*parent);
    }
    for (const Window window : dead)
        discard(window);
    if (!windows.empty() || focusMoved)
        showFocus();
}

Peer* Display::peer(Window window)
{
    if (Peer* found = existingPeer(window))
        return found;
    std::optional<View> view = host::view(window);
    return view ? makePeer(window, std::move(*view)) : nullptr;
}

Peer* Display::existingPeer(Window window) const
{
    const auto found = peers_.find(window);
    return found != peers_.end() ? found->second.data() : nullptr;
}

Peer* Display::makePeer(Window window, View view)
{
    Peer* made = newPeer(window, view);
    if (made) {
        peers_[window] = made;
        update(*made, std::move(view));
    }
    return made;
}

Peer* Display::newPeer(Window window, const View& view)
{
    switch (view.kind) {
    case Kind::Custom:
        return makeCustomPeer(window, *this);
    case Kind::Frame:
        return makeFramePeer(window, *this);
    case Kind::Box:
        return makeBoxPeer(window, *this);
    case Kind::MenuBar:
        return makeMenuBarPeer(window);
    case Kind::Static:
        return makeStaticPeer(window);
    case Kind::Button:
        return makeButtonPeer(window, view.style);
    case Kind::Entry:
        return makeEntryPeer(window);
    case Kind::MultiLine:
        return makeMultiLinePeer(window);
    case Kind::List:
        return makeListPeer(window);
    case Kind::Combo:
        return makeComboPeer(window);
    case Kind::ScrollBar:
        return makeScrollBarPeer(window);
    case Kind::Table:
        return makeTablePeer(window);
    case Kind::Unseen:
        break;
    }
    return nullptr;
}

void Display::update(Peer& shown, View view)
{
    const Peer* parent = peer(view.parent);
    // Its parent has died since the view was taken; it must not turn up as a window of its own.
    if (!parent && view.parent != kDesktop)
        view.visible = false;
    if (view.children != shown.view().children)
        toRestack_.insert(shown.window());
    shown.update(std::move(view), parent ? &parent->widget() : nullptr);
}

void Display::restack(const Peer& parent)
{
    const std::vector<Window> children = parent.view().children;
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
        if (const Peer* shown = peer(*child))
            shown->widget().raise();
    }
}

void Display::discard(Window window)
{
    if (const auto entry = peers_.extract(window); entry && entry.mapped())
        delete &entry.mapped()->widget();
    const std::lock_guard lock{mutex_};
    canvases_.erase(window);
}

void Display::showFocus()
{
    const Window active = host::activeTopLevel();
    if (!active)
        activeTopLevel_ = {};
    if (const Peer* top = peer(active); top && top->widget().isVisible() && activeTopLevel_ != active) {
        activeTopLevel_ = active;
        ++activationRequests_;
        activationPending_ = !top->widget().isActiveWindow();
        activationHeld_ = true;
        top->widget().raise();
        askActivation(*top);
    }

    const Peer* focused = peer(focusWindow());
    if (!focused || focused->view().kind == Kind::Box || focused->view().kind == Kind::MenuBar)
        return;
    QWidget& widget = focused->widget();

    if (widget.window()->focusWidget() != &widget)
        widget.setFocus(Qt::ActiveWindowFocusReason);
}

Reply Display::handle(const Message& message)
{
    if (isInput(message.id))
        flush();
    Peer* control = peer(message.window);
    if (!control)
        return {};
    // What these answer depends on their size and style. The others are asked in the middle of a form's
    // layout, which must not show.
    const Kind kind = control->view().kind;
    if (kind == Kind::MultiLine || kind == Kind::List || kind == Kind::Table || message.id == msg::kCut ||
        message.id == msg::kCopy || message.id == msg::kPaste || message.id == msg::kClear) {
        if (std::optional<View> view = host::view(message.window))
            update(*control, std::move(*view));
    }
    return control->handle(message);
}

void Display::showTrackingRect(Window window, std::optional<Area> area, int border)
{
    const Peer* over = peer(window);
    if (!area || !over) {
        if (QWindow* top = over ? over->widget().window()->windowHandle() : nullptr)
            top->setMouseGrabEnabled(false);
        delete trackingRect_;
        return;
    }
    if (!trackingRect_) {
        constexpr int kVeil = 36;
        auto* band = new PaintedWidget;
        band->paint = [band, border](QPainter& painter) {
            QColor color = band->palette().highlight().color();
            painter.setPen(QPen{color, 2.0 * border, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin});
            color.setAlpha(kVeil);
            painter.setBrush(color);
            painter.drawRect(band->rect());
        };
        band->setParent(&over->widget());
        band->show();
        trackingRect_ = band;
        if (QWindow* top = band->window()->windowHandle())
            top->setMouseGrabEnabled(true);
    }
    trackingRect_->setGeometry(toQt(*area));
}

void Display::askActivation(const Peer& top)
{
    // The host keeps an activation of a window that it has yet to show, and carries it out when it shows the
    // window, even if another has been asked for meanwhile. So the layer asks only for a shown one.
    const QWindow* handle = top.widget().windowHandle();
    if (!activationHeld_ || !handle || !handle->isExposed())
        return;
    activationHeld_ = false;
    top.widget().activateWindow();
}

void Display::exposed(const QWindow& window)
{
    if (const Peer* top = existingPeer(activeTopLevel_);
        top && top->widget().isVisible() && top->widget().windowHandle() == &window)
        askActivation(*top);
}

void Display::hostActivated(Window frame)
{
    if (frame == activeTopLevel_)
        activationPending_ = false;
}

bool Display::awaitsOtherActivation(Window frame) const
{
    // The layer moves on without waiting for the gathered changes to be shown, and a report from the host
    // that comes in between tells of a frame that the user did not choose.
    return host::activeTopLevel() != activeTopLevel_ || (activationPending_ && activeTopLevel_ != frame);
}

void Display::userActivated(Window frame)
{
    // If a modal dialog blocks the frame, the layer answers with the dialog, which must then be activated
    // anew.
    if (!host::takesInput(frame)) {
        activeTopLevel_ = frame;
        activationHeld_ = false;
    }
    host::activated(frame);
}

void Display::keepAboveOwner(const Peer& shown)
{
    const Peer* owner = peer(shown.view().frame.ownerFrame);
    if (!owner || owner == &shown || !owner->widget().windowHandle())
        return;
    shown.widget().createWinId();
    shown.widget().windowHandle()->setTransientParent(owner->widget().windowHandle());
}

bool Display::hasUser()
{
    return QGuiApplication::platformName() != "offscreen";
}

} // namespace lumaris::win::qt
